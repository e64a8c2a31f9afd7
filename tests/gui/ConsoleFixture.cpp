/*
 * Runs a whole console inside the test process. startConsole builds the program on the inherited
 * context, and the field helpers and waitForMainWindow reach its windows through it, so they need
 * it alive. endSession drops it so that a test can start another.
 */
#include "ConsoleFixture.h"

#include "app/Startup.h"

#include <QLineEdit>


namespace ardyn::test {

void ConsoleFixture::TearDown() {
    // The program was built on the base fixture's ctx and system, so it goes first.
    program.reset();
    DeviceFixture::TearDown();
}

void ConsoleFixture::writeSettings(const QByteArray& body) {
    dir.write(QStringLiteral("Config.xml"), "<?xml version=\"1.0\"?>\n<ARDYN>" + body + "</ARDYN>\n");
}

void ConsoleFixture::startConsole(const QStringList& launch, const std::string& simConfig) {
    // On a second start with the simulator still running, simConfig has no effect.
    if (!libs)
        startSimulator(simConfig);
    readLaunchParameters(*ctx, QStringList{QStringLiteral("ardyn-console")} + launch);
    program = std::make_unique<TConsoleProgram>(*ctx, system, dialogs, &syncActions);
    program->startWindow().privilegeTest = [] { return true; };
    program->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start().showCount() > 0; }, 5000));
}

void ConsoleFixture::endSession() {
    program.reset();
    ctx->launch = TLaunchState{};
    // Saved first, as replacing dev would lose it.
    const QString folder = ctx->dev.ProgramFolder;
    ctx->dev = TDeviceState{};
    ctx->dev.ProgramFolder = folder;
}

void ConsoleFixture::enter(const char* field, const QString& text) {
    auto* edit = find<QLineEdit>(main(), field);
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString ConsoleFixture::text(const char* field) {
    return find<QLineEdit>(main(), field)->text();
}

::testing::AssertionResult ConsoleFixture::waitForMainWindow(int milliseconds) {
    // An ended program also stops the wait, so a failed start needn't use up the timeout; the
    // second check tells the two apart.
    if (QTest::qWaitFor([&] { return main().firstShowDone() || program->ended(); }, milliseconds) &&
        main().firstShowDone())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no first show; messages: " << box.texts().join('\n').toStdString();
}

} // namespace ardyn::test
