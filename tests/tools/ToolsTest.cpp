// The command-line tools as scripts call them: help is not an error, wrong
// arguments exit 2, a tool that found nothing to talk to says so with its
// own exit code, a tool that waits says what it waits for, and the receiving
// side describes the IQ stream it took.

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

// Told the IQ stream's rate and carrier, the receiving side describes
// stream 8 for SigMF readers as the console does its own IQ files: each
// burst of the named marks annotated, the data's hash at the end.
TEST(Tools, ReceiveDescribesTheIqStreamForSigmfReaders) {
    QTemporaryDir dir;
    const int base = unusedBasePort();
    QProcess receive;
    receive.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-receive"),
                  {QStringLiteral("--listen"), QStringLiteral("--port"), QString::number(base), QStringLiteral("--streams"),
                   QStringLiteral("8"), QStringLiteral("--sample-rate"), QStringLiteral("4000000"), QStringLiteral("--frequency"),
                   QStringLiteral("1005000000"), QStringLiteral("--marks"), QStringLiteral("directway"),
                   QStringLiteral("--out"), dir.path(), QStringLiteral("--until-closed"),
                   QStringLiteral("--seconds"), QStringLiteral("20")});
    ASSERT_TRUE(receive.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receive.canReadLine(); }, 5000)); // listening
    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(base + 8));
    ASSERT_TRUE(console.waitForConnected(5000));
    QByteArray iq(8192, '\x00');
    iq[10 * 4 + 2] = 0x10; // Q bit 4 of sample 10: a DirectWay burst start
    iq[110 * 4 + 2] = 0x01; // Q bit 0 of sample 110: its end
    console.write(iq);
    ASSERT_TRUE(console.waitForBytesWritten(5000));
    console.disconnectFromHost();
    ASSERT_TRUE(receive.waitForFinished(10000));
    EXPECT_EQ(receive.exitCode(), 0) << receive.readAllStandardError().toStdString();

    QFile data(dir.filePath(QStringLiteral("stream8.bin")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), iq);
    QFile metaFile(dir.filePath(QStringLiteral("stream8.bin.sigmf-meta")));
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
    const QJsonObject global = meta.value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:dataset")).toString(), QStringLiteral("stream8.bin"));
    EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QStringLiteral("ci16_le"));
    EXPECT_EQ(global.value(QStringLiteral("core:sample_rate")).toDouble(), 4e6);
    EXPECT_EQ(global.value(QStringLiteral("core:recorder")).toString(), QStringLiteral("ardyn-receive"));
    const QJsonObject capture = meta.value(QStringLiteral("captures")).toArray().at(0).toObject();
    EXPECT_EQ(capture.value(QStringLiteral("core:frequency")).toDouble(), 1.005e9);
    EXPECT_TRUE(capture.value(QStringLiteral("core:datetime")).toString().endsWith(QLatin1Char('Z')));
    const QJsonArray annotations = meta.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(annotations.size(), 1);
    EXPECT_EQ(annotations.at(0).toObject().value(QStringLiteral("core:sample_start")).toInteger(), 10);
    EXPECT_EQ(annotations.at(0).toObject().value(QStringLiteral("core:sample_count")).toInteger(), 100);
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
