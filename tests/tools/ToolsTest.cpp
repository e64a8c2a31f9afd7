// The command-line tools as scripts call them: help is not an error, wrong
// arguments exit 2, a tool that found nothing to talk to says so with its
// own exit code, and a tool that waits says what it waits for.

#include <QProcess>
#include <QTcpServer>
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
