// The control socket driving the console: in this process through the
// windows' own code (what changes on the board, what is refused), and end
// to end with the real executable and ardyn-ctl.

#include "ConsoleFixture.h"
#include "SocketRequests.h"

#include "app/AppContext.h"
#include "capture/RecordingControl.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "program/RemoteConsole.h"
#include "sync/ui/SyncWindow.h"
#include "display/ui/BurstListPanel.h"
#include "display/ui/VectorWindow.h"

#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <QDateTime>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocalSocket>
#include <QTcpServer>
#include <QProcess>

#include <algorithm>
#include <csignal>

namespace ardyn::test {
namespace {

std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

template <typename Condition> bool waitFor(Condition condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

class RemoteControlTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        qputenv("ARDYN_REMOTE_SOCKET", dir.file(QStringLiteral("ctl.sock")).toLocal8Bit());
    }
    void TearDown() override {
        socket.abort();
        ConsoleFixture::TearDown();
        qunsetenv("ARDYN_REMOTE_SOCKET");
    }
    void open(const QString& serial = QStringLiteral("1001"), const QString& mode = QStringLiteral("tdma")) {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), serial, QStringLiteral("-m"), mode, QStringLiteral("--remote")});
        ASSERT_TRUE(waitForMainWindow());
        ASSERT_NE(program->remoteServer(), nullptr);
        socket.connectToServer(dir.file(QStringLiteral("ctl.sock")));
        ASSERT_TRUE(waitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 3000));
        box.clear();
        clearTrace();
    }
    QJsonObject ask(QJsonObject request) { return askOnSocket(socket, reader_, lastId_, std::move(request)); }
    QJsonObject set(int channel, const char* field, const QJsonValue& value) {
        return ask({{"request", "set"}, {"channel", channel}, {"field", field}, {"value", value}});
    }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    // The events of a kind that came so far (and keeps reading for up to ms).
    std::vector<QJsonObject> events(const QString& kind, std::size_t atLeast, int ms) {
        waitFor(
            [&] {
                readObjects(socket, reader_, [&](const QJsonObject& o) {
                    if (o.value(QStringLiteral("event")).toString() == kind)
                        events_.push_back(o);
                });
                return events_.size() >= atLeast;
            },
            ms);
        return events_;
    }

    QLocalSocket socket;

private:
    TRemoteLineReader reader_;
    int lastId_ = 0;
    std::vector<QJsonObject> events_;
};

TEST_F(RemoteControlTest, SetGoesThroughTheWindowAndARefusedValueChangesNothing) {
    open();
    EXPECT_TRUE(set(1, "clock", 2000).value(QStringLiteral("ok")).toBool());
    // Items by their protocol names only: a control's name is no item, for
    // get as for set; a name however long is repeated short.
    EXPECT_FALSE(set(1, "edCarrierFreq", 1005000).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(ask({{"request", "get"}, {"channel", 1}, {"field", "cbSpeed"}}).value(QStringLiteral("ok")).toBool());
    const QString longName(60000, QLatin1Char('n'));
    const QJsonObject unknown = ask({{"request", "set"}, {"channel", 1}, {"field", longName}, {"value", 1}});
    EXPECT_FALSE(unknown.value(QStringLiteral("ok")).toBool());
    EXPECT_LT(unknown.value(QStringLiteral("error")).toString().size(), 4000) << "the name repeated whole";
    const QJsonObject tuned = set(1, "carrier", 1005000);
    EXPECT_TRUE(tuned.value(QStringLiteral("ok")).toBool()) << json(tuned);
    EXPECT_EQ(tuned.value(QStringLiteral("field")).toString(), QStringLiteral("carrier"));
    EXPECT_EQ(tuned.value(QStringLiteral("value")).toDouble(), 1005000);
    const auto clocks = calls(QStringLiteral("setClockFrequency"));
    const auto channel1 = std::find_if(clocks.begin(), clocks.end(),
                                       [](const QJsonObject& c) { return c.value(QStringLiteral("ch")).toInt() == 0; });
    ASSERT_NE(channel1, clocks.end());
    EXPECT_EQ(channel1->value(QStringLiteral("hz")).toDouble(), 2000e3);
    EXPECT_EQ(calls(QStringLiteral("setCarrierFrequency")).back().value(QStringLiteral("hz")).toDouble(), 1005000e3);
    EXPECT_EQ(text("edCarrierFreq"), QStringLiteral("1005000"));
    EXPECT_TRUE(box.shown().empty());

    // What the window would replace by a limit or a default is refused with
    // the window's message; the board hears nothing and no box is shown here.
    struct Refusal {
        const char* field;
        QJsonValue value;
        int message;
    };
    // A value of the wrong JSON type is refused before the window hears of
    // it (message 0: the answer's own error, no box).
    const Refusal refusals[] = {
        {"carrier", 9999999, 72}, {"carrier", 900000, 74},        {"carrier", QStringLiteral("1.2.3"), 0},
        {"carrier", 1100000, 183}, {"clock", QStringLiteral("2k"), 0}, {"clock", 0.001, 74},
        {"packet_length", QStringLiteral(""), 0}, {"carrier", QStringLiteral("1005000"), 0},
    };
    for (const Refusal& r : refusals) {
        clearTrace();
        const QJsonObject answer = set(1, r.field, r.value);
        SCOPED_TRACE(QJsonDocument(answer).toJson().toStdString());
        EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool());
        const QJsonObject message = answer.value(QStringLiteral("message")).toObject();
        EXPECT_EQ(message.value(QStringLiteral("number")).toInt(), r.message);
        if (r.message != 0)
            EXPECT_EQ(answer.value(QStringLiteral("error")).toString(), message.value(QStringLiteral("text")).toString());
        else
            EXPECT_TRUE(answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("is a number")));
        EXPECT_TRUE(calls(QStringLiteral("setCarrierFrequency")).empty());
        EXPECT_TRUE(calls(QStringLiteral("setClockFrequency")).empty());
        EXPECT_EQ(hw().CarrFreq[0], 1005000);
        EXPECT_EQ(hw().ClockFreq[0], 2000);
        EXPECT_TRUE(box.shown().empty());
    }
    EXPECT_TRUE(set(1, "carrier", 9999999).value(QStringLiteral("error")).toString().endsWith(
        ctx->Strings.ownText(TOwnText::ValueAboveFieldRange)));
    EXPECT_EQ(text("edCarrierFreq"), QStringLiteral("1005000"));

    // Lists by their items' ids (the same in both languages; neither an
    // index nor the window's text), check boxes by true/false; another channel
    // becomes the current one as a click on the channel list would make it.
    clearTrace();
    const QString filter2 = find<QComboBox>(main(), "cbFilter")->itemText(2);
    EXPECT_FALSE(set(3, "filter", filter2).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(set(3, "filter", 2).value(QStringLiteral("ok")).toBool());
    const QJsonObject filtered = set(3, "filter", QStringLiteral("nyq-0.25"));
    EXPECT_TRUE(filtered.value(QStringLiteral("ok")).toBool()) << json(filtered);
    EXPECT_EQ(filtered.value(QStringLiteral("value")).toObject().value(QStringLiteral("text")).toString(), filter2);
    EXPECT_EQ(hw().currentChannel(), 2);
    EXPECT_EQ(hw().Filter[2], 2);
    EXPECT_EQ(calls(QStringLiteral("loadFilter")).size(), 1u);
    EXPECT_TRUE(set(3, "carrier_tracking", false).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(hw().CarrierTracking[2], 0);
    EXPECT_FALSE(find<QCheckBox>(main(), "chbCarrierTracking")->isChecked());
    EXPECT_FALSE(set(3, "filter", QStringLiteral("nyq-0.99")).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(set(3, "carrier_tracking", QStringLiteral("true")).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(set(9, "carrier", 1005000).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(set(1, "colour", 1).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(set(1, "carrier", QJsonArray{1}).value(QStringLiteral("ok")).toBool());
    // Every field names a control of the window (a list value is refused after the lookup).
    for (const QString& name : TRemoteConsole::fieldNames()) {
        const QString error = ask({{"request", "set"}, {"channel", 1}, {"field", name}, {"value", QJsonArray{}}})
                                  .value(QStringLiteral("error")).toString();
        EXPECT_FALSE(error.startsWith(QStringLiteral("no field"))) << name.toStdString();
    }
    EXPECT_EQ(hw().Filter[2], 2);

    const QJsonObject got = ask({{"request", "get"}, {"channel", 1}});
    EXPECT_EQ(got.value(QStringLiteral("values")).toObject().value(QStringLiteral("carrier")).toDouble(), 1005000);
    EXPECT_EQ(ask({{"request", "get"}, {"channel", 3}, {"field", "filter"}})
                  .value(QStringLiteral("value")).toObject().value(QStringLiteral("id")).toString(),
              QStringLiteral("nyq-0.25"));

    // Channel 1 sits on the scene's carrier: locked, with a bit error rate; the others not.
    const QJsonObject status = ask({{"request", "status"}});
    const QJsonArray channels = status.value(QStringLiteral("channels")).toArray();
    ASSERT_EQ(channels.size(), 8);
    EXPECT_TRUE(channels[0].toObject().value(QStringLiteral("lock")).toBool()) << json(status);
    EXPECT_LT(channels[0].toObject().value(QStringLiteral("ber")).toDouble(), 1e-3);
    EXPECT_FALSE(channels[1].toObject().value(QStringLiteral("lock")).toBool());
    EXPECT_EQ(status.value(QStringLiteral("board")).toObject().value(QStringLiteral("serial")).toString(),
              QStringLiteral("1001"));
    EXPECT_EQ(status.value(QStringLiteral("mode")).toString(), QStringLiteral("TDMA-MCH")); // as the start window names it
    EXPECT_TRUE(status.value(QStringLiteral("temperatures")).toObject().contains(QStringLiteral("decoder")));
    EXPECT_TRUE(box.shown().empty());

    // Stable board names for scripts, the display name in the interface's language.
    ctx->UiLanguage = 0;
    const QJsonObject russian = ask({{"request", "status"}}).value(QStringLiteral("board")).toObject();
    ctx->UiLanguage = 1;
    EXPECT_EQ(russian.value(QStringLiteral("type")).toString(), QStringLiteral("ARDYN-E3"));
    EXPECT_EQ(russian.value(QStringLiteral("typeCode")).toInt(), 30);
    EXPECT_EQ(russian.value(QStringLiteral("displayName")).toString(), QStringLiteral("АРДИН-Е3"));

    // The operator typing into a field at the station: a remote set leaves it.
    auto* carrier = find<QLineEdit>(main(), "edCarrierFreq");
    main().activateWindow();
    carrier->setFocus();
    QTest::keyClick(carrier, Qt::Key_Backspace);
    EXPECT_TRUE(carrier->hasFocus());
    {
        const QString typed = carrier->text();
        const QJsonObject typing = set(1, "carrier", 1005000);
        EXPECT_FALSE(typing.value(QStringLiteral("ok")).toBool());
        EXPECT_TRUE(typing.value(QStringLiteral("error")).toString().contains(QStringLiteral("editing"))) << json(typing);
        EXPECT_EQ(carrier->text(), typed);
        QTest::keyClick(carrier, Qt::Key_Escape);
        main().UpdateFace();
    }

    // A client that answers the messages: the station's title says so.
    const QString title = main().windowTitle();
    QLocalSocket answering;
    answering.connectToServer(dir.file(QStringLiteral("ctl.sock")));
    ASSERT_TRUE(waitFor([&] { return answering.state() == QLocalSocket::ConnectedState; }, 3000));
    answering.write(remoteLine({{"request", "messages"}, {"mode", "answer"}, {"id", 1}}));
    EXPECT_TRUE(waitFor([&] { return main().windowTitle() != title; }, 3000));
    EXPECT_TRUE(main().windowTitle().endsWith(ctx->Strings.ownText(TOwnText::RemoteAnswersMessages)));
    answering.abort();
    EXPECT_TRUE(waitFor([&] { return main().windowTitle() == title; }, 3000));

    // A value that stands with a warning about other channels is done: ok,
    // the warning listed.
    const QJsonObject high = set(1, "clock", 7600);
    EXPECT_TRUE(high.value(QStringLiteral("ok")).toBool()) << json(high);
    EXPECT_EQ(high.value(QStringLiteral("value")).toDouble(), 7600);
    EXPECT_EQ(hw().ClockFreq[0], 7600);
    ASSERT_FALSE(high.value(QStringLiteral("warnings")).toArray().isEmpty()) << json(high);
    EXPECT_EQ(high.value(QStringLiteral("warnings")).toArray()[0].toObject().value(QStringLiteral("number")).toInt(), 213);
    EXPECT_FALSE(high.contains(QStringLiteral("applied")));
    EXPECT_TRUE(box.shown().empty());
}

// A station whose opening shows a warning waits on that box: the control
// socket is there meanwhile, and a client that answers the messages gets
// the box as a question and answers it; then the board opens.
TEST_F(RemoteControlTest, TheBoxTheOpeningWaitsOnIsAnsweredThroughTheSocket) {
    writeSettings("<Options><Language>1</Language></Options>");
    bool answered = false;
    QString question;
    box.whileShown = [&] {
        if (answered)
            return;
        // The socket exists while the box is open.
        socket.connectToServer(dir.file(QStringLiteral("ctl.sock")));
        ASSERT_TRUE(waitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 3000));
        socket.write(remoteLine({{"request", "messages"}, {"mode", "answer"}, {"id", 1}}));
        TRemoteLineReader reader;
        qint64 number = 0;
        waitFor(
            [&] {
                reader.append(socket.readAll());
                while (const auto line = reader.next()) {
                    const QJsonObject o = QJsonDocument::fromJson(*line).object();
                    if (o.value(QStringLiteral("open")).toBool()) {
                        number = o.value(QStringLiteral("question")).toInteger();
                        question = o.value(QStringLiteral("text")).toString();
                    }
                }
                return number != 0;
            },
            5000);
        ASSERT_NE(number, 0);
        socket.write(remoteLine({{"request", "answer"}, {"question", number}, {"answer", "ok"}, {"id", 2}}));
        // The server answers the answer: the box took it.
        waitFor(
            [&] {
                reader.append(socket.readAll());
                while (const auto line = reader.next()) {
                    const QJsonObject o = QJsonDocument::fromJson(*line).object();
                    if (o.value(QStringLiteral("id")).toInt() == 2)
                        answered = o.value(QStringLiteral("ok")).toBool();
                }
                return answered;
            },
            3000);
    };
    startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma"),
                  QStringLiteral("--remote"), QStringLiteral("-c"), dir.file(QStringLiteral("missing.xml"))});
    ASSERT_TRUE(waitForMainWindow());
    box.whileShown = nullptr;
    EXPECT_TRUE(answered);
    EXPECT_TRUE(question.contains(QStringLiteral("missing.xml"))) << question.toStdString();
    ASSERT_FALSE(box.shown().empty());
    EXPECT_TRUE(box.shown()[0].text.contains(QStringLiteral("missing.xml")));
}

// The station's own settings without a channel: the software test signal
// and the synchronisation's client station, which the settings file keeps.
TEST_F(RemoteControlTest, StationSettingsWithoutAChannel) {
    open();
    const QJsonObject station = ask({{"request", "get"}}).value(QStringLiteral("station")).toObject();
    EXPECT_FALSE(station.value(QStringLiteral("software_test_signal")).toBool());
    EXPECT_FALSE(station.value(QStringLiteral("sync_client")).toBool());
    const QJsonObject signal = ask({{"request", "set"}, {"field", "software_test_signal"}, {"value", true}});
    EXPECT_TRUE(signal.value(QStringLiteral("ok")).toBool()) << json(signal);
    EXPECT_TRUE(main().softwareTestSignal());
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
    const int port = probe.serverPort();
    probe.close();
    for (const QJsonValue& bad : {QJsonValue(99999), QJsonValue(0), QJsonValue(1e300), QJsonValue(QStringLiteral("x"))})
        EXPECT_FALSE(ask({{"request", "set"}, {"field", "sync_port"}, {"value", bad}}).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(ask({{"request", "set"}, {"field", "sync_port"}, {"value", port}}).value(QStringLiteral("ok")).toBool());
    const QJsonObject client = ask({{"request", "set"}, {"field", "sync_client"}, {"value", true}});
    EXPECT_TRUE(client.value(QStringLiteral("ok")).toBool()) << json(client);
    EXPECT_TRUE(program->syncWindow().chbClientEnable->isChecked());
    EXPECT_EQ(ask({{"request", "get"}, {"field", "sync_port"}}).value(QStringLiteral("value")).toInt(), port);
    EXPECT_FALSE(ask({{"request", "set"}, {"field", "colour"}, {"value", 1}}).value(QStringLiteral("ok")).toBool());
    main().close();
    const QByteArray settings = dir.read(QStringLiteral("Config.xml"));
    EXPECT_TRUE(settings.contains("<ClientEnabled>True</ClientEnabled>")) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("<ClientPort>%1</ClientPort>").arg(port).toLatin1()));
}

// "bursts" opens the burst list as its menu item does and follows its rows
// (DirectWay: every burst of the scene's burst carrier, 1600 symbols, 2 ms
// apart); the Viewing menu stays open during a decoder recording (without
// the spectrum and the panorama, which retune channels) and closes during
// an I/Q recording, which holds the I/Q output.
TEST_F(RemoteControlTest, BurstsFollowTheListAndTheViewingMenuFollowsTheRecording) {
    open(QStringLiteral("1002"), QStringLiteral("tdma-dw"));
    ASSERT_TRUE(set(1, "carrier", 990000).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(set(1, "clock", 1000).value(QStringLiteral("ok")).toBool());
    const QJsonObject following = ask({{"request", "bursts"}});
    ASSERT_TRUE(following.value(QStringLiteral("ok")).toBool()) << json(following);
    TfmVectDiag& vect = program->vectorWindow();
    EXPECT_TRUE(vect.isVisible());
    EXPECT_TRUE(vect.chbBurstList->isChecked());
    events(QStringLiteral("burst"), 6, 15000);
    // A busy console: the displays skip buffers while the user-interface thread is held.
    for (int i = 0; i < 3; ++i) {
        QThread::msleep(150);
        QTest::qWait(150);
    }
    const auto rows = events(QStringLiteral("burst"), 100, 15000);
    ASSERT_GE(rows.size(), 100u);
    bool holes = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject& r = rows[i];
        EXPECT_EQ(r.value(QStringLiteral("channel")).toInt(), 1);
        EXPECT_EQ(r.value(QStringLiteral("symbols")).toInt(), 1600) << json(r);
        EXPECT_NEAR(r.value(QStringLiteral("mer_db")).toDouble(), 12, 1) << json(r);
        EXPECT_TRUE(r.value(QStringLiteral("end_marked")).toBool());
        // Bursts keep their places in the stream, a whole number of periods
        // apart, also across buffers the displays did not get; their numbers
        // are their places in the stream's bursts and their starts follow
        // the places (2000 samples a millisecond).
        if (i > 0) {
            const QJsonObject& p = rows[i - 1];
            const qint64 samples = r.value(QStringLiteral("position")).toInteger() - p.value(QStringLiteral("position")).toInteger();
            EXPECT_EQ(samples % 4000, 0) << json(r);
            const qint64 numbers = r.value(QStringLiteral("number")).toInteger() - p.value(QStringLiteral("number")).toInteger();
            EXPECT_EQ(numbers, samples / 4000) << json(r);
            holes = holes || numbers > 1;
            const auto start = [](const QJsonObject& o) {
                return QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
            };
            EXPECT_NEAR(static_cast<double>(start(r) - start(p)), static_cast<double>(samples) / 2000.0, 1.0) << json(r);
        }
    }
    EXPECT_TRUE(holes) << "no buffer was skipped";
    EXPECT_GE(vect.burstList->table().size(), 6u);
    EXPECT_TRUE(ask({{"request", "bursts"}, {"mode", "off"}}).value(QStringLiteral("ok")).toBool());
    vect.close();

    QAction* view = main().findChild<QMenu*>(QStringLiteral("mView"))->menuAction();
    const auto action = [&](const char* name) { return main().findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(set(2, "clock", 500).value(QStringLiteral("ok")).toBool());
    const QJsonObject decoder =
        ask({{"request", "record.start"}, {"format", "decoder"}, {"name", "dec.bin"}, {"channels", QJsonArray{2}}});
    ASSERT_TRUE(decoder.value(QStringLiteral("ok")).toBool()) << json(decoder);
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(action("mVectDiag")->isEnabled());
    EXPECT_TRUE(action("mBurstList")->isEnabled());
    EXPECT_FALSE(action("mSpectr")->isEnabled());
    EXPECT_FALSE(action("mPanorama")->isEnabled());
    ASSERT_TRUE(ask({{"request", "record.stop"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(action("mSpectr")->isEnabled());

    const QJsonObject iq = ask({{"request", "record.start"}, {"format", "iq16"}, {"name", "iq.bin"}, {"channels", QJsonArray{1}}});
    ASSERT_TRUE(iq.value(QStringLiteral("ok")).toBool()) << json(iq);
    EXPECT_FALSE(view->isEnabled());
    const QJsonObject refused = ask({{"request", "bursts"}});
    EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(refused.value(QStringLiteral("error")).toString().contains(QStringLiteral("I/Q recording"))) << json(refused);
    ASSERT_TRUE(ask({{"request", "record.stop"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(view->isEnabled());
}

TEST_F(RemoteControlTest, RecordingAndConfigurationFiles) {
    open();
    const QJsonObject started = ask({{"request", "record.start"},
                                     {"format", "iq16"},
                                     {"to", "file"},
                                     {"name", "rec.bin"},
                                     {"channels", QJsonArray{2}}});
    ASSERT_TRUE(started.value(QStringLiteral("ok")).toBool()) << json(started);
    // The recording page's own rules: a bare name lies in the data folder's
    // Data folder, and with a data channel per channel it is the channel's.
    const QString file =
        TRecordingControl::channelFileName(dir.file(QStringLiteral("Data/rec.bin")), 1, ctx->dev.MultiChannelDmd);
    EXPECT_TRUE(file.endsWith(QStringLiteral("rec_ch2.bin")));
    EXPECT_EQ(started.value(QStringLiteral("files")).toArray(), QJsonArray{file});
    EXPECT_TRUE(main().RecStarted);
    EXPECT_EQ(find<QComboBox>(main(), "cbRecSource")->currentIndex(), 2);
    EXPECT_FALSE(ask({{"request", "record.start"}}).value(QStringLiteral("ok")).toBool());
    QTest::qWait(600);
    const QJsonObject stopped = ask({{"request", "record.stop"}});
    ASSERT_TRUE(stopped.value(QStringLiteral("ok")).toBool()) << json(stopped);
    EXPECT_FALSE(main().RecStarted);
    const QJsonArray channels = stopped.value(QStringLiteral("channels")).toArray();
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].toObject().value(QStringLiteral("channel")).toInt(), 2);
    const qint64 recorded = channels[0].toObject().value(QStringLiteral("recordedBytes")).toInteger();
    EXPECT_GT(recorded, 0);
    EXPECT_EQ(QFileInfo(file).size(), recorded);
    EXPECT_EQ(channels[0].toObject().value(QStringLiteral("lostBuffers")).toInteger(), 0);
    EXPECT_FALSE(ask({{"request", "record.stop"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(ask({{"request", "record.start"}, {"format", "mp3"}}).value(QStringLiteral("ok")).toBool());

    // The same files again: refused unless the request says to replace them.
    const QJsonObject again = ask({{"request", "record.start"}, {"format", "decoder"}});
    EXPECT_FALSE(again.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(again.value(QStringLiteral("error")).toString().contains(QStringLiteral("\"overwrite\": true"))) << json(again);
    EXPECT_FALSE(main().RecStarted);
    EXPECT_EQ(QFileInfo(file).size(), recorded);
    EXPECT_TRUE(box.shown().empty());
    // Decoder output: the stop reports what the file holds.
    ASSERT_TRUE(set(2, "clock", 500).value(QStringLiteral("ok")).toBool());
    const QJsonObject decoder = ask({{"request", "record.start"}, {"format", "decoder"}, {"overwrite", true}});
    ASSERT_TRUE(decoder.value(QStringLiteral("ok")).toBool()) << json(decoder);
    EXPECT_FALSE(decoder.value(QStringLiteral("delayedWrite")).toBool());
    EXPECT_TRUE(waitFor([&] { return main().recording()->recordedSize(1) > 0; }, 8000));
    const QJsonObject decoderStopped = ask({{"request", "record.stop"}});
    const qint64 decoded =
        decoderStopped.value(QStringLiteral("channels")).toArray()[0].toObject().value(QStringLiteral("recordedBytes")).toInteger();
    EXPECT_GT(decoded, 0) << json(decoderStopped);
    EXPECT_EQ(QFileInfo(file).size(), decoded);
    // A delayed write asked for is said in the answer, and its memory reaches
    // the file at the stop.
    const QJsonObject delayed = ask({{"request", "record.start"}, {"format", "iq16"}, {"overwrite", true},
                                     {"delayed", true}, {"delayedMiB", 32}});
    ASSERT_TRUE(delayed.value(QStringLiteral("ok")).toBool()) << json(delayed);
    EXPECT_TRUE(delayed.value(QStringLiteral("delayedWrite")).toBool());
    EXPECT_EQ(delayed.value(QStringLiteral("delayedMiB")).toInt(), 32);
    QTest::qWait(600);
    const QJsonObject delayedStopped = ask({{"request", "record.stop"}});
    const qint64 kept =
        delayedStopped.value(QStringLiteral("channels")).toArray()[0].toObject().value(QStringLiteral("recordedBytes")).toInteger();
    EXPECT_GT(kept, 0) << json(delayedStopped);
    EXPECT_EQ(QFileInfo(file).size(), kept);
    // Numbers out of every range are refused, not converted.
    for (const QJsonObject& bad : {QJsonObject{{"request", "get"}, {"channel", 1e300}},
                                   QJsonObject{{"request", "record.start"}, {"channels", QJsonArray{1e300}}},
                                   QJsonObject{{"request", "record.start"}, {"format", -1e300}},
                                   QJsonObject{{"request", "record.start"}, {"tarvoChannel", 1e300}},
                                   QJsonObject{{"request", "record.start"}, {"delayedMiB", 1e300}},
                                   QJsonObject{{"request", "answer"}, {"answer", "ok"}},
                                   QJsonObject{{"request", "answer"}, {"answer", "ok"}, {"question", 1e300}},
                                   QJsonObject{{"request", "set"}, {"channel", 1}, {"field", "filter"}, {"value", 1e300}}}) {
        const QJsonObject answer = ask(bad);
        EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool()) << json(bad);
        EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty()) << json(bad);
    }

    // Saved into the data folder's Userconfig folder, and loaded back.
    EXPECT_TRUE(set(1, "carrier", 1005000).value(QStringLiteral("ok")).toBool());
    const QJsonObject saved = ask({{"request", "config.save"}, {"file", "remote.xml"}});
    EXPECT_TRUE(saved.value(QStringLiteral("ok")).toBool()) << json(saved);
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Userconfig/remote.xml"))));
    EXPECT_TRUE(set(1, "carrier", 1010000).value(QStringLiteral("ok")).toBool());
    clearTrace();
    EXPECT_TRUE(ask({{"request", "config.load"}, {"file", "remote.xml"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(hw().CarrFreq[0], 1005000);
    EXPECT_FALSE(calls(QStringLiteral("setCarrierFrequency")).empty());
    EXPECT_FALSE(ask({{"request", "config.load"}, {"file", "missing.xml"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(box.shown().empty());

    // A script's files lie in the station's folders: every way out is
    // refused with the rule, and nothing is written or made outside.
    for (const QString& name : {QStringLiteral("../../escape.xml"), dir.file(QStringLiteral("escape.xml")),
                                QStringLiteral("/nonexistent/x.xml"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject refused = ask({{"request", "config.save"}, {"file", name}});
        EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool()) << json(refused);
        EXPECT_FALSE(ask({{"request", "config.load"}, {"file", name}}).value(QStringLiteral("ok")).toBool());
        const QJsonObject outside =
            ask({{"request", "record.start"}, {"format", "decoder"}, {"name", name}, {"channels", QJsonArray{1}}});
        EXPECT_FALSE(outside.value(QStringLiteral("ok")).toBool()) << json(outside);
        EXPECT_FALSE(ask({{"request", "set"}, {"field", "record_file"}, {"value", name}}).value(QStringLiteral("ok")).toBool());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("escape.xml"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("a"))));
    EXPECT_FALSE(main().RecStarted);
    EXPECT_FALSE(ask({{"request", "config.load"}, {"file", "/etc/passwd"}}).value(QStringLiteral("ok")).toBool());

    // A file in the folder that is no configuration is neither loaded (the
    // channels keep their values) nor replaced by one.
    dir.write(QStringLiteral("Userconfig/notes.txt"), "two lines\nof text\n");
    dir.write(QStringLiteral("Userconfig/other.xml"), "<?xml version=\"1.0\"?>\n<other><x>1</x></other>\n");
    for (const char* name : {"notes.txt", "other.xml"}) {
        SCOPED_TRACE(name);
        const QJsonObject loaded = ask({{"request", "config.load"}, {"file", name}});
        EXPECT_FALSE(loaded.value(QStringLiteral("ok")).toBool()) << json(loaded);
        EXPECT_EQ(hw().CarrFreq[0], 1005000);
        const QByteArray before = dir.read(QStringLiteral("Userconfig/") + QString::fromLatin1(name));
        const QJsonObject replaced = ask({{"request", "config.save"}, {"file", name}});
        EXPECT_FALSE(replaced.value(QStringLiteral("ok")).toBool()) << json(replaced);
        EXPECT_EQ(dir.read(QStringLiteral("Userconfig/") + QString::fromLatin1(name)), before);
    }
    box.clear();
}

// The real executable and ardyn-ctl, as a supervising script runs them.
class RemoteEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        socketPath = dir.file(QStringLiteral("ctl.sock"));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ARDYN_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("ARDYN_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("ARDYN_SIM_TRACE"), dir.file(QStringLiteral("trace.jsonl")));
        env.insert(QStringLiteral("ARDYN_DRIVER_CONF"), QStringLiteral(ARDYN_BIN_DIR "kvbus.conf"));
        env.insert(QStringLiteral("ARDYN_REMOTE_SOCKET"), socketPath);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("ARDYN_SIM_CONFIG"));
    }
    void TearDown() override {
        for (QProcess* p : {&watcher, &console}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    // The console on the E3 board with its control socket; true once the socket is there.
    bool startConsole() {
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-console"),
                      {QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma"),
                       QStringLiteral("--remote")});
        return console.waitForStarted(10000) && waitFor([&] { return QFileInfo::exists(socketPath); }, 20000);
    }
    struct Run {
        int code = -1;
        QJsonObject answer;
        QString errors;
    };
    Run ctl(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-ctl"), arguments);
        Run run;
        if (!p.waitForFinished(20000))
            return run;
        run.code = p.exitCode();
        run.answer = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        run.errors = QString::fromUtf8(p.readAllStandardError());
        return run;
    }
    int traceCount(const QString& fn) {
        int n = 0;
        for (const QByteArray& line : dir.read(QStringLiteral("trace.jsonl")).split('\n'))
            n += QJsonDocument::fromJson(line).object().value(QStringLiteral("fn")).toString() == fn ? 1 : 0;
        return n;
    }

    TempDir dir;
    QString socketPath;
    QProcessEnvironment env;
    QProcess console;
    QProcess watcher;
};

TEST_F(RemoteEndToEnd, ScriptTunesRecordsWatchesAndEndsTheConsole) {
    ASSERT_TRUE(startConsole());
    EXPECT_EQ(QFileInfo(socketPath).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                        QFile::WriteUser),
              QFile::Permissions());

    watcher.setProcessEnvironment(env);
    watcher.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-ctl"), {QStringLiteral("watch")});
    ASSERT_TRUE(watcher.waitForStarted(5000));

    // Tuned onto the scene's carrier: locked within two ticks of the lock timer.
    EXPECT_EQ(ctl({QStringLiteral("set"), QStringLiteral("1"), QStringLiteral("clock"), QStringLiteral("2000")}).code, 0);
    const Run tuned = ctl({QStringLiteral("set"), QStringLiteral("1"), QStringLiteral("carrier"), QStringLiteral("1005000")});
    EXPECT_EQ(tuned.code, 0) << tuned.errors.toStdString();
    QTest::qWait(500);
    const Run status = ctl({QStringLiteral("status")});
    ASSERT_EQ(status.code, 0) << status.errors.toStdString();
    EXPECT_TRUE(status.answer.value(QStringLiteral("channels")).toArray()[0].toObject().value(QStringLiteral("lock")).toBool())
        << json(status.answer);

    // A refused value: the window's message, exit code 1, nothing sent to the board.
    const int carrierCalls = traceCount(QStringLiteral("setCarrierFrequency"));
    const Run refused = ctl({QStringLiteral("set"), QStringLiteral("1"), QStringLiteral("carrier"), QStringLiteral("9999999")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("message 72: E72"))) << refused.errors.toStdString();
    EXPECT_EQ(traceCount(QStringLiteral("setCarrierFrequency")), carrierCalls);
    const Run usage = ctl({QStringLiteral("set"), QStringLiteral("1")});
    EXPECT_EQ(usage.code, 2);

    // The registry's commands: a channel's unique word through its window, a display's trace.
    const Run listed = ctl({QStringLiteral("list")});
    ASSERT_EQ(listed.code, 0) << listed.errors.toStdString();
    EXPECT_GT(listed.answer.value(QStringLiteral("items")).toArray().size(), 100);
    const Run word = ctl({QStringLiteral("set"), QStringLiteral("1"), QStringLiteral("uw_threshold"), QStringLiteral("3900")});
    EXPECT_EQ(word.code, 0) << word.errors.toStdString();
    EXPECT_EQ(word.answer.value(QStringLiteral("value")).toInt(), 3900) << json(word.answer);
    EXPECT_EQ(ctl({QStringLiteral("display"), QStringLiteral("open"), QStringLiteral("spectrum")}).code, 0);
    Run trace;
    EXPECT_TRUE(waitFor(
        [&] {
            trace = ctl({QStringLiteral("spectrum")});
            return !trace.answer.value(QStringLiteral("spectrum")).toObject().value(QStringLiteral("levels_db")).toArray().isEmpty();
        },
        10000))
        << trace.errors.toStdString();
    EXPECT_EQ(ctl({QStringLiteral("display"), QStringLiteral("close"), QStringLiteral("spectrum")}).code, 0);
    EXPECT_EQ(ctl({QStringLiteral("display"), QStringLiteral("shut"), QStringLiteral("spectrum")}).code, 2);

    // A recording into the file the recording page would make.
    const Run started = ctl({QStringLiteral("record"), QStringLiteral("start"), QStringLiteral("--format"),
                             QStringLiteral("iq16"), QStringLiteral("--to"), QStringLiteral("file"),
                             QStringLiteral("--name"), QStringLiteral("rec.bin"), QStringLiteral("--channels"),
                             QStringLiteral("1")});
    ASSERT_EQ(started.code, 0) << started.errors.toStdString();
    QTest::qWait(500);
    const Run stopped = ctl({QStringLiteral("record"), QStringLiteral("stop")});
    ASSERT_EQ(stopped.code, 0) << stopped.errors.toStdString();
    const qint64 recorded =
        stopped.answer.value(QStringLiteral("channels")).toArray()[0].toObject().value(QStringLiteral("recordedBytes")).toInteger();
    EXPECT_GT(recorded, 0);
    // The E3 board has a data channel per channel: the page names the file after it.
    EXPECT_EQ(started.answer.value(QStringLiteral("files")).toArray(),
              QJsonArray{dir.file(QStringLiteral("Data/rec_ch1.bin"))});
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("Data/rec_ch1.bin"))).size(), recorded);

    // The watcher saw the refusal's message; SIGTERM with it connected ends both cleanly.
    ASSERT_TRUE(waitFor([&] { return watcher.bytesAvailable() > 0 || watcher.canReadLine(); }, 5000));
    const QByteArray watched = watcher.readAll();
    EXPECT_TRUE(watched.contains("\"number\":72")) << watched.toStdString();
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(10000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    ASSERT_TRUE(watcher.waitForFinished(5000));
    EXPECT_EQ(watcher.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socketPath));
}

// A station without an operator: the box the opening raises (a board call
// failed) waits at the station; a script watching with --answer sees it,
// answers it, and the console goes on to answer requests.
TEST_F(RemoteEndToEnd, AScriptAnswersTheBoxTheOpeningRaises) {
    env.remove(QStringLiteral("ARDYN_UNATTENDED"));
    dir.write(QStringLiteral("sim.toml"),
              "[fault.carrier]\ncall = setCarrierFrequency\nstatus = -113\nnth = 1\n");
    env.insert(QStringLiteral("ARDYN_SIM_CONFIG"), dir.file(QStringLiteral("sim.toml")));
    ASSERT_TRUE(startConsole());

    watcher.setProcessEnvironment(env);
    watcher.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-ctl"), {QStringLiteral("watch"), QStringLiteral("--answer")});
    ASSERT_TRUE(watcher.waitForStarted(5000));
    QByteArray seen;
    ASSERT_TRUE(waitFor(
        [&] {
            seen += watcher.readAllStandardOutput();
            return seen.contains("\"question\"");
        },
        20000))
        << seen.toStdString();
    EXPECT_TRUE(seen.contains("-113")) << seen.toStdString();
    watcher.write("ok\n");
    ASSERT_TRUE(watcher.waitForBytesWritten(5000)); // into the pipe before this thread waits on ardyn-ctl

    const Run status = ctl({QStringLiteral("status")});
    ASSERT_EQ(status.code, 0) << status.errors.toStdString();
    EXPECT_EQ(status.answer.value(QStringLiteral("board")).toObject().value(QStringLiteral("serial")).toString(),
              QStringLiteral("1001"))
        << json(status.answer);
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(10000));
    EXPECT_EQ(console.exitCode(), 0);
}

} // namespace
} // namespace ardyn::test
