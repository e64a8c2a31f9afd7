// The command-line tools as scripts call them: help is not an error, wrong
// arguments exit 2, a tool that found nothing to talk to says so with its
// own exit code, a tool that waits says what it waits for, and the receiving
// side keeps the IQ stream it took as a SigMF recording, as the console
// keeps its own.

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/IqBursts.h"
#include "support/SigmfCheck.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun run(const QString& tool, const QStringList& args, int ms = 10000) {
    QProcess p;
    p.start(QStringLiteral(ARDYN_BIN_DIR) + tool, args);
    ToolRun r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << tool.toStdString() << " did not end";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A port nothing listens on, with eight free ports after it.
int unusedBasePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    return port > 65535 - 8 ? 20000 : port;
}

TEST(Tools, ExitCodesScriptsCanRelyOn) {
    QTemporaryDir dir;
    const QString noSocket = dir.filePath(QStringLiteral("none.sock"));
    const QString base = QString::number(unusedBasePort());
    struct Row {
        const char* tool;
        QStringList args;
        int exitCode;
        const char* says; // on standard output (exit 0) or standard error
    };
    const Row rows[] = {
        {"ardyn-ctl", {QStringLiteral("--help")}, 0, "Usage: ardyn-ctl"},
        // Options after the command are the program's too.
        {"ardyn-ctl", {QStringLiteral("status"), QStringLiteral("--pretty"), QStringLiteral("--socket"), noSocket}, 3, ""},
        {"ardyn-ctl", {QStringLiteral("status"), QStringLiteral("--colour")}, 2, "status"},
        {"ardyn-ctl", {QStringLiteral("record"), QStringLiteral("start"), QStringLiteral("--delayed"), QStringLiteral("x")}, 2, "--delayed"},
        {"ardyn-receive", {QStringLiteral("--help")}, 0, "usage: ardyn-receive"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--port"), QStringLiteral("2147483647")}, 2, "--port"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--port"), QStringLiteral("65530")}, 2, "--port"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--port"), QStringLiteral("12x")}, 2, "--port"},
        {"ardyn-receive",
         {QStringLiteral("--connect"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), base, QStringLiteral("--seconds"),
          QStringLiteral("0.3"), QStringLiteral("--out"), dir.path()},
         3, "no stream was connected"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--sample-rate"), QStringLiteral("4e6x")}, 2, "--sample-rate"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--frequency"), QStringLiteral("-5")}, 2, "--frequency"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--sample-rate"), QStringLiteral("4e6")}, 2, "go together"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--modulation"), QStringLiteral("64QAM")}, 2, "--modulation"},
        {"ardyn-receive", {QStringLiteral("--listen"), QStringLiteral("--modulation"), QStringLiteral("QPSK")}, 2, "--sample-rate"},
        {"ardyn-receive",
         {QStringLiteral("--listen"), QStringLiteral("--sample-rate"), QStringLiteral("4e6"), QStringLiteral("--frequency"),
          QStringLiteral("1e9"), QStringLiteral("--iq8"), QStringLiteral("--modulation"), QStringLiteral("QPSK")},
         2, "--iq8"},
        {"tarvo-cat", {QStringLiteral("--help")}, 0, "usage: tarvo-cat"},
        {"tarvo-cat", {QStringLiteral("16")}, 2, "usage"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.tool) + " " + r.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun got = run(QString::fromLatin1(r.tool), r.args);
        EXPECT_EQ(got.exitCode, r.exitCode) << got.err.toStdString();
        EXPECT_TRUE((r.exitCode == 0 ? got.out : got.err).contains(r.says)) << got.out.toStdString() << got.err.toStdString();
    }
    if (QFile::exists(QStringLiteral(ARDYN_BIN_DIR "bench_no_loss"))) {
        const ToolRun bench = run(QStringLiteral("bench_no_loss"), {QStringLiteral("--help")}, 3000);
        EXPECT_EQ(bench.exitCode, 0);
        EXPECT_TRUE(bench.out.contains("usage: bench_no_loss"));
    }
}

// Told the IQ stream's rate, carrier and modulation, the receiving side
// keeps stream 8 as the console keeps its own IQ files: the SigMF pair
// stream8.sigmf-data and stream8.sigmf-meta, valid SigMF, each burst of the
// named marks annotated with its band, the whole one measured, the one the
// end cut flagged, the data's hash; and it says what the wire cannot tell.
TEST(Tools, ReceiveKeepsTheIqStreamAsASigmfRecording) {
    QTemporaryDir dir;
    const int base = unusedBasePort();
    QFile old(dir.filePath(QStringLiteral("stream8.sigmf-meta")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly)); // an earlier run's: it must not stay
    old.close();
    QProcess receive;
    receive.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-receive"),
                  {QStringLiteral("--listen"), QStringLiteral("--port"), QString::number(base), QStringLiteral("--streams"),
                   QStringLiteral("8"), QStringLiteral("--sample-rate"), QStringLiteral("4000000"), QStringLiteral("--frequency"),
                   QStringLiteral("1005000000"), QStringLiteral("--marks"), QStringLiteral("directway"),
                   QStringLiteral("--modulation"), QStringLiteral("QPSK"), QStringLiteral("--out"), dir.path(),
                   QStringLiteral("--until-closed"), QStringLiteral("--seconds"), QStringLiteral("20")});
    ASSERT_TRUE(receive.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receive.canReadLine(); }, 5000)); // listening
    EXPECT_FALSE(QFile::exists(old.fileName()));
    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(base + 8));
    ASSERT_TRUE(console.waitForConnected(5000));
    // A whole burst of 800 symbols at sample 10, one the end of the stream cuts.
    const auto words = ardyn::test::qpskStream(4000, {{10, 800}, {3000, 800}});
    const QByteArray iq(reinterpret_cast<const char*>(words.data()), static_cast<qsizetype>(4 * words.size()));
    console.write(iq);
    ASSERT_TRUE(console.waitForBytesWritten(5000));
    console.disconnectFromHost();
    ASSERT_TRUE(receive.waitForFinished(10000));
    EXPECT_EQ(receive.exitCode(), 0) << receive.readAllStandardError().toStdString();

    QFile data(dir.filePath(QStringLiteral("stream8.sigmf-data")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), iq);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("stream8.bin"))));
    const QString metaName = dir.filePath(QStringLiteral("stream8.sigmf-meta"));
    EXPECT_EQ(ardyn::test::sigmfRecordingProblems(metaName).join(QLatin1Char('\n')).toStdString(), "");
    QFile metaFile(metaName);
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
    const QJsonObject global = meta.value(QStringLiteral("global")).toObject();
    EXPECT_FALSE(global.contains(QStringLiteral("core:dataset"))); // the pair's own name
    EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QStringLiteral("ci16_le"));
    EXPECT_EQ(global.value(QStringLiteral("core:sample_rate")).toDouble(), 4e6);
    EXPECT_EQ(global.value(QStringLiteral("core:recorder")).toString(), QStringLiteral("ardyn-receive"));
    EXPECT_TRUE(global.value(QStringLiteral("core:description")).toString().contains(QStringLiteral("leave no trace")));
    const QJsonArray captures = meta.value(QStringLiteral("captures")).toArray();
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.at(0).toObject().value(QStringLiteral("core:frequency")).toDouble(), 1.005e9);
    EXPECT_TRUE(captures.at(0).toObject().value(QStringLiteral("core:datetime")).toString().endsWith(QLatin1Char('Z')));
    const QJsonArray annotations = meta.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(annotations.size(), 2);
    const QJsonObject whole = annotations.at(0).toObject();
    const QJsonObject cut = annotations.at(1).toObject();
    EXPECT_EQ(whole.value(QStringLiteral("core:sample_start")).toInteger(), 10);
    EXPECT_EQ(whole.value(QStringLiteral("core:sample_count")).toInteger(), 1600);
    // Two samples a symbol: 2 MBd, a band of 1.35 x 2 MHz about the carrier.
    EXPECT_EQ(whole.value(QStringLiteral("core:freq_lower_edge")).toDouble(), 1.005e9 - 1.35e6);
    EXPECT_EQ(whole.value(QStringLiteral("core:freq_upper_edge")).toDouble(), 1.005e9 + 1.35e6);
    EXPECT_EQ(whole.value(QStringLiteral("ardyn:symbols")).toInt(), 800);
    EXPECT_GT(whole.value(QStringLiteral("ardyn:mer_db")).toDouble(), 30);
    EXPECT_TRUE(whole.contains(QStringLiteral("ardyn:evm_percent")));
    EXPECT_TRUE(whole.contains(QStringLiteral("ardyn:offset_hz")));
    EXPECT_EQ(cut.value(QStringLiteral("ardyn:cut")).toString(), QStringLiteral("end"));
    EXPECT_FALSE(cut.contains(QStringLiteral("ardyn:symbols")));
    EXPECT_EQ(global.value(QStringLiteral("core:sha512")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(iq, QCryptographicHash::Sha512).toHex()));
}

TEST(Tools, TarvoCatSaysItWaitsForAWriter) {
    qputenv("ARDYN_TARVO_PREFIX", QByteArray("toolstest") + QByteArray::number(::getpid()));
    QProcess cat;
    cat.start(QStringLiteral(ARDYN_BIN_DIR "tarvo-cat"), {QStringLiteral("3")});
    ASSERT_TRUE(cat.waitForStarted());
    QByteArray err;
    const bool said = QTest::qWaitFor([&] {
        err += cat.readAllStandardError();
        return err.contains("waiting");
    }, 5000);
    cat.terminate();
    cat.waitForFinished();
    qunsetenv("ARDYN_TARVO_PREFIX");
    EXPECT_TRUE(said);
    EXPECT_TRUE(err.contains("no writer on channel 3")) << err.toStdString();
}

} // namespace
