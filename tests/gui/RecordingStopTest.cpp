// Ending a recording whatever its destinations do, and what the page and
// scripts are told: a destination that fails while Stop writes the queues
// out, one whose write never returns, names that are not regular files, the
// name the page shows, and what scripts may ask for.

#include "ConsoleFixture.h"
#include "CounterContent.h"
#include "SocketRequests.h"

#include "capture/DMDRWThreadUnit.h"
#include "capture/RecordingControl.h"
#include "support/FaultFs.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace ardyn::test {
namespace {

constexpr int kDecoderBuffer = 16384;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RecordingStopTest : public ConsoleFixture {
protected:
    void TearDown() override {
        socket.abort();
        ConsoleFixture::TearDown();
        qunsetenv("ARDYN_REMOTE_SOCKET");
    }
    // The test's folder (and another one given) is where a script's files
    // may lie, as the station's settings allow further folders.
    void open(const QString& serial = QStringLiteral("1001"), bool remote = false, const QString& further = {}) {
        writeSettings("<Options><Language>1</Language></Options><Remote><Folders>" + dir.path().toUtf8() + ";" +
                      further.toUtf8() + "</Folders></Remote>");
        QStringList launch{QStringLiteral("-sn"), serial, QStringLiteral("-m"), QStringLiteral("tdma")};
        if (remote) {
            qputenv("ARDYN_REMOTE_SOCKET", dir.file(QStringLiteral("ctl.sock")).toLocal8Bit());
            launch.append(QStringLiteral("--remote"));
        }
        startConsole(launch, "content = counter\nmax_buffers_per_second = 400\n");
        ASSERT_TRUE(waitForMainWindow());
        if (remote) {
            socket.connectToServer(dir.file(QStringLiteral("ctl.sock")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 3000));
        }
        box.clear();
    }
    QJsonObject ask(QJsonObject request) { return askOnSocket(socket, reader_, lastId_, std::move(request)); }
    QComboBox* combo(const char* name) { return find<QComboBox>(main(), name); }
    void check(int channel, bool on) {
        find<QListWidget>(main(), "clbSelectChannel")->item(channel)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    void current(int channel) { find<QListWidget>(main(), "clbSelectChannel")->setCurrentRow(channel); }
    // Channel ch records its decoder output in 16384-byte buffers.
    void decoder(int ch) {
        current(ch);
        enter("edFarawayBand", QStringLiteral("2000"));
        check(ch, true);
        combo("cbRecSource")->setCurrentIndex(3);
        combo("cbRecBufSize")->setCurrentIndex(3); // 16384
    }
    void fileName(const QString& name) {
        auto* edit = find<QLineEdit>(main(), "edRecFileName");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void press(const char* button) { find<QPushButton>(main(), button)->click(); }
    QStringList textsWith(const QString& part) const {
        QStringList found;
        for (const QString& t : box.texts())
            if (t.contains(part))
                found.append(t);
        return found;
    }

    QLocalSocket socket;

private:
    TRemoteLineReader reader_;
    int lastId_ = 0;
};

// Two decoder channels onto a slow disk; while Stop writes channel 1's
// backlog, channel 2's writes start failing. The failure is not acted on
// inside Stop (no second Stop from the progress dialog's loop): Stop ends
// once, within its bound, channel 2's failure is said once after it, every
// file holds whole buffers of its stream, and the event log gives the
// figures the files and the page give.
TEST_F(RecordingStopTest, AFailureWhileStoppingIsSaidOnceAfterTheOneStop) {
    FaultFs fs;
    if (!fs.available())
        GTEST_SKIP() << fs.reason().toStdString();
    open();
    ctx->AppLog.Enable(dir.path());
    decoder(0);
    decoder(1);
    fileName(fs.file(QStringLiteral("dec.bin")));
    const QString ch1 = QStringLiteral("dec_ch1.bin"), ch2 = QStringLiteral("dec_ch2.bin");
    fs.delay(ch1, 150);
    fs.delay(ch2, 150);
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    // Both queues fall behind the slow disk.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return main().DMDRWThreadObj[0]->recorder().queuedBytes() >= 8 * kDecoderBuffer &&
                   main().DMDRWThreadObj[1]->recorder().queuedBytes() >= 8 * kDecoderBuffer;
        },
        15000));
    // Channel 2's next writes fail while Stop drains.
    fs.failAfter(ch2, static_cast<int>(fs.writesOf(ch2)) + 2);
    QElapsedTimer stopping;
    stopping.start();
    press("bRecStop");
    EXPECT_LT(stopping.elapsed(), (TRecordingControl::kStopLimit + std::chrono::seconds(5)).count() * 1000);
    EXPECT_FALSE(main().RecStarted);
    EXPECT_TRUE(find<QPushButton>(main(), "bRecStart")->isEnabled());
    // Said once, after the stop: channel 2's file and the system's reason.
    const QStringList failed = textsWith(ch2);
    ASSERT_EQ(failed.size(), 1) << box.texts().join('\n').toStdString();
    EXPECT_TRUE(failed.front().contains(QString::fromLocal8Bit(std::strerror(EIO)))) << failed.front().toStdString();
    EXPECT_TRUE(textsWith(ch1).isEmpty()) << box.texts().join('\n').toStdString();
    // The whole backlog of channel 1 reached its file; channel 2 ends on a whole buffer.
    const TRecordingControl& recording = *main().recording();
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        const QByteArray data = readFile(fs.backingFile(ch == 0 ? ch1 : ch2));
        EXPECT_EQ(data.size(), recording.stoppedSize(static_cast<std::uint8_t>(ch)));
        wholeBuffersWithCountedGaps(data, 2 * ch, kDecoderBuffer, recording.lostBuffers(static_cast<std::uint8_t>(ch)));
    }
    EXPECT_GT(recording.lostBuffers(1), 0u); // what waited behind the failure
    // The event log's figures are the final ones.
    QString log;
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList({QStringLiteral("Debug_*.log")}, QDir::Files))
        log += QString::fromUtf8(readFile(f.filePath()));
    const QRegularExpression stopLine(QStringLiteral("RecordStop.* (\\d+) bytes recorded, (\\d+) buffers? lost"));
    for (int ch : {0, 1}) {
        bool found = false;
        for (const QString& l : log.split(QStringLiteral("\r\n"))) {
            const auto m = stopLine.match(l);
            found = found || (m.hasMatch() &&
                              m.captured(1).toLongLong() == recording.stoppedSize(static_cast<std::uint8_t>(ch)) &&
                              m.captured(2).toULongLong() == recording.lostBuffers(static_cast<std::uint8_t>(ch)));
        }
        EXPECT_TRUE(found) << "channel " << ch + 1 << " in the event log:\n" << log.toStdString();
    }
}

// A file whose write never returns (a hung mount): a script's Stop is
// answered within the stop's bound, well inside ardyn-ctl's default
// time-out; the answer says the file was given up and counts its buffers
// lost; the console then exits without waiting for it, and the write that
// returns at last leaves the file as the answer described it.
TEST_F(RecordingStopTest, AFileWhoseWriteNeverReturnsIsGivenUpWithinTheBound) {
    FaultFs fs;
    if (!fs.available())
        GTEST_SKIP() << fs.reason().toStdString();
    open(QStringLiteral("1001"), true, fs.path());
    decoder(0);
    const QString name = fs.file(QStringLiteral("hung.bin"));
    const QJsonObject started = ask({{"request", "record.start"}, {"format", "decoder"}, {"to", "file"},
                                     {"name", name}, {"channels", QJsonArray{1}}});
    ASSERT_TRUE(started.value(QStringLiteral("ok")).toBool()) << QJsonDocument(started).toJson().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().recording()->recordedSize(0) >= 4 * kDecoderBuffer; }, 10000));
    fs.hang(QStringLiteral("hung_ch1.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs.hungOf(QStringLiteral("hung_ch1.bin")) > 0; }, 5000));
    QElapsedTimer stopping;
    stopping.start();
    const QJsonObject stopped = [&] {
        QJsonObject answer;
        QJsonObject request{{"request", "record.stop"}};
        request.insert(QStringLiteral("id"), 900);
        socket.write(remoteLine(request));
        TRemoteLineReader reader;
        (void)QTest::qWaitFor(
            [&] {
                readObjects(socket, reader, [&](const QJsonObject& o) {
                    if (o.value(QStringLiteral("id")).toInt() == 900)
                        answer = o;
                });
                return !answer.isEmpty();
            },
            40000);
        return answer;
    }();
    const qint64 took = stopping.elapsed();
    ASSERT_FALSE(stopped.isEmpty());
    EXPECT_LT(took, 25000); // ardyn-ctl waits 30 s by default
    EXPECT_GE(took, TRecordingControl::kStopLimit.count() * 1000 - 500);
    EXPECT_FALSE(stopped.value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(stopped.value(QStringLiteral("error")).toString().contains(QStringLiteral("hung_ch1.bin")))
        << QJsonDocument(stopped).toJson().toStdString();
    const QJsonObject channel = stopped.value(QStringLiteral("channels")).toArray().at(0).toObject();
    EXPECT_GT(channel.value(QStringLiteral("lostBuffers")).toInteger(), 0);
    const qint64 recorded = channel.value(QStringLiteral("recordedBytes")).toInteger();
    EXPECT_FALSE(main().RecStarted);
    // The console ends without waiting for the hung write.
    QElapsedTimer closing;
    closing.start();
    main().close();
    EXPECT_LT(closing.elapsed(), 8000);
    // The write returns: it is taken back, the file is what the answer said.
    fs.release(QStringLiteral("hung_ch1.bin"));
    QTest::qWait(300);
    EXPECT_EQ(QFileInfo(fs.backingFile(QStringLiteral("hung_ch1.bin"))).size(), recorded);
}

// A FIFO, a socket or a device where a recording's file would go is refused
// at Start, without blocking, on the page and for scripts alike.
TEST_F(RecordingStopTest, NamesThatAreNotRegularFilesAreRefusedAtStart) {
    open(QStringLiteral("1001"), true);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("fifo_ch1.bin"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.file(QStringLiteral("dev_ch1.bin"))));
    QLocalServer listening;
    ASSERT_TRUE(listening.listen(dir.file(QStringLiteral("sock_ch1.bin"))));
    decoder(0);
    for (const char* base : {"fifo", "dev", "sock"}) {
        SCOPED_TRACE(base);
        box.clear();
        fileName(dir.file(QStringLiteral("%1.bin").arg(QLatin1String(base))));
        QElapsedTimer started;
        started.start();
        press("bRecStart");
        EXPECT_LT(started.elapsed(), 3000);
        EXPECT_FALSE(main().RecStarted);
        ASSERT_EQ(box.texts().size(), 1);
        EXPECT_TRUE(box.texts().front().contains(QStringLiteral("not a regular file"))) << box.texts().front().toStdString();
        const QJsonObject answer = ask({{"request", "record.start"}, {"format", "decoder"}, {"to", "file"},
                                        {"name", dir.file(QStringLiteral("%1.bin").arg(QLatin1String(base)))},
                                        {"channels", QJsonArray{1}}, {"overwrite", true}});
        EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool(true));
        EXPECT_TRUE(answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("not a regular file")))
            << QJsonDocument(answer).toJson().toStdString();
        EXPECT_FALSE(main().RecStarted);
    }
    // A script's name with a NUL would record into (and replace) the file
    // named by the part before it.
    {
        QFile victim(dir.file(QStringLiteral("victim")));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("kept");
        victim.close();
        const QJsonObject answer = ask({{"request", "record.start"}, {"format", "decoder"}, {"to", "file"},
                                        {"name", dir.file(QStringLiteral("victim")) + QChar(0) + QStringLiteral(".bin")},
                                        {"channels", QJsonArray{1}}});
        EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool(true)) << QJsonDocument(answer).toJson().toStdString();
        EXPECT_FALSE(main().RecStarted);
        EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("victim"))).size(), 4);
    }
    EXPECT_TRUE(find<QPushButton>(main(), "bRecStart")->isEnabled());
}

// Start records under the name the page shows, Enter pressed or not; a
// question about replacing files names those files and defaults to No.
TEST_F(RecordingStopTest, StartTakesTheNameShownAndAsksBeforeReplacingWithNoAsDefault) {
    open();
    decoder(0);
    fileName(dir.file(QStringLiteral("old.bin")));
    auto* edit = find<QLineEdit>(main(), "edRecFileName");
    edit->setText(dir.file(QStringLiteral("typed.bin"))); // no Enter
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().recording()->recordedSize(0) >= kDecoderBuffer; }, 8000));
    press("bRecStop");
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("typed_ch1.bin"))).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("old_ch1.bin"))));
    // The next Start asks about the file the page names, No being the default.
    box.clear();
    box.script(MsgAnswer::No);
    press("bRecStart");
    EXPECT_FALSE(main().RecStarted);
    ASSERT_EQ(box.shown().size(), 1u);
    const MessageRequest& asked = box.shown().front();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("typed_ch1.bin"))) << asked.text.toStdString();
    ASSERT_TRUE(asked.defaultAnswer.has_value());
    EXPECT_EQ(*asked.defaultAnswer, MsgAnswer::No);
}

// An I/Q recording is a SigMF pair: the console's default name takes the
// standard's data extension with an I/Q format (and back); an operator's own
// name stays as typed.
TEST_F(RecordingStopTest, TheNameFollowsTheFormatWhereItHasTheConsolesExtension) {
    struct Row {
        const char* name;
        int format;
        const char* named;
    };
    const Row rows[] = {
        {"data.bit", 2, "data.sigmf-data"}, {"data.bit", 1, "data.sigmf-data"}, {"data.bit", 3, "data.bit"},
        {"data.bit", 0, "data.bit"},        {"r.sigmf-data", 3, "r.bit"},       {"r.sigmf-data", 2, "r.sigmf-data"},
        {"r.iq", 2, "r.iq"},                {"r.iq", 3, "r.iq"},                {"/a.bit/r", 2, "/a.bit/r"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TRecordingControl::fileNameForFormat(QString::fromLatin1(r.name), static_cast<std::uint8_t>(r.format)),
                  QString::fromLatin1(r.named))
            << r.name << " " << r.format;
    open();
    fileName(QStringLiteral("data.bit"));
    combo("cbRecSource")->setCurrentIndex(2);
    EXPECT_EQ(text("edRecFileName"), QStringLiteral("data.sigmf-data"));
    combo("cbRecSource")->setCurrentIndex(3);
    EXPECT_EQ(text("edRecFileName"), QStringLiteral("data.bit"));
    fileName(QStringLiteral("mine.iq"));
    combo("cbRecSource")->setCurrentIndex(2);
    EXPECT_EQ(text("edRecFileName"), QStringLiteral("mine.iq"));
}

// What scripts ask for is done as asked or refused with the rule: an I/Q
// recording takes one channel, and a board with one data channel records
// one channel at a time, the one asked for.
TEST_F(RecordingStopTest, ScriptsAreRefusedMoreChannelsThanTheRecordingTakes) {
    open(QStringLiteral("1001"), true); // eight data channels
    const QJsonObject iq = ask({{"request", "record.start"}, {"format", "iq16"}, {"to", "file"},
                                {"name", dir.file(QStringLiteral("iq.bin"))}, {"channels", QJsonArray{1, 2}}});
    EXPECT_FALSE(iq.value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(iq.value(QStringLiteral("error")).toString().contains(QStringLiteral("one channel at a time")))
        << QJsonDocument(iq).toJson().toStdString();
    EXPECT_FALSE(main().RecStarted);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("iq_ch1.bin"))));
    // Decoder output of two channels is fine.
    const QJsonObject two = ask({{"request", "record.start"}, {"format", "decoder"}, {"to", "file"},
                                 {"name", dir.file(QStringLiteral("two.bin"))}, {"channels", QJsonArray{1, 2}}});
    EXPECT_TRUE(two.value(QStringLiteral("ok")).toBool()) << QJsonDocument(two).toJson().toStdString();
    ask({{"request", "record.stop"}});
}

TEST_F(RecordingStopTest, ABoardWithOneDataChannelRecordsTheChannelAskedFor) {
    open(QStringLiteral("1002"), true); // one data channel
    const QJsonObject two = ask({{"request", "record.start"}, {"format", "decoder"}, {"to", "file"},
                                 {"name", dir.file(QStringLiteral("one.bin"))}, {"channels", QJsonArray{1, 2}}});
    EXPECT_FALSE(two.value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(two.value(QStringLiteral("error")).toString().contains(QStringLiteral("one channel at a time")))
        << QJsonDocument(two).toJson().toStdString();
    EXPECT_FALSE(main().RecStarted);
    const QJsonObject second = ask({{"request", "record.start"}, {"format", "iq16"}, {"to", "file"},
                                    {"name", dir.file(QStringLiteral("one.bin"))}, {"channels", QJsonArray{2}}});
    ASSERT_TRUE(second.value(QStringLiteral("ok")).toBool()) << QJsonDocument(second).toJson().toStdString();
    EXPECT_EQ(second.value(QStringLiteral("files")).toArray(), QJsonArray{dir.file(QStringLiteral("one.bin"))});
    EXPECT_EQ(main().ArdynHW()->currentChannel(), 1); // the channel asked for is the one recorded
    const QJsonObject stopped = ask({{"request", "record.stop"}});
    EXPECT_EQ(stopped.value(QStringLiteral("channels")).toArray().at(0).toObject().value(QStringLiteral("channel")).toInt(),
              2)
        << QJsonDocument(stopped).toJson().toStdString();
}

} // namespace
} // namespace ardyn::test
