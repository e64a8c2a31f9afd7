#pragma once

// The console as the program runs it (windows, board libraries, simulator),
// offscreen, with a recorded message box, scripted file dialogs and a fresh
// data folder per test.

#include "DeviceFixture.h"
#include "program/ConsoleProgram.h"
#include "window_kit/FileDialogs.h"
#include "program/MainWindow.h"
#include "program/StartWindow.h"

#include <QTest>

#include "support/RecordedSyncActions.h"

#include <deque>
#include <memory>

namespace ardyn::test {

class ScriptedFileDialogs : public IFileDialogs {
public:
    QString openFile(QWidget* parent, const QString& folder, const QString& filter) override {
        parents.push_back(parent);
        folders.push_back(folder);
        filters.push_back(filter);
        return next();
    }
    QString saveFile(QWidget* parent, const QString& folder, const QString& filter, const QString&) override {
        parents.push_back(parent);
        folders.push_back(folder);
        filters.push_back(filter);
        return next();
    }
    QString savePictureFile(QWidget* parent, const QString& proposedPath) override {
        parents.push_back(parent);
        folders.push_back(proposedPath);
        filters.push_back(QStringLiteral("PNG (*.png)"));
        return next();
    }
    std::deque<QString> answers; // empty: the dialog is cancelled
    QStringList folders, filters;
    QList<QWidget*> parents; // the window each dialog belonged to

private:
    QString next() {
        if (answers.empty())
            return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

class ConsoleFixture : public DeviceFixture {
protected:
    void TearDown() override;

    // Writes the settings file the main window reads at creation.
    void writeSettings(const QByteArray& body);
    // Parses the launch parameters, creates the windows (the simulator
    // started with `simConfig` unless it runs already) and shows the start
    // window; returns once the start window listed the boards.
    void startConsole(const QStringList& launch = {}, const std::string& simConfig = {});
    // Ends the console of this test as the operator's next start would find
    // things: the program gone, launch and device state fresh; the data
    // folder and the simulator stay.
    void endSession();
    // Waits until the main window finished its first show.
    ::testing::AssertionResult waitForMainWindow(int milliseconds = 5000);

    // Types a text into a main-window field through its key filter and presses Enter.
    void enter(const char* field, const QString& text);
    QString text(const char* field);

    TfmRun& start() { return program->startWindow(); }
    TfmMain& main() { return program->mainWindow(); }
    template <typename T> T* find(QWidget& window, const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

    ScriptedFileDialogs dialogs;
    RecordedSyncActions syncActions;
    std::unique_ptr<TConsoleProgram> program;
};

} // namespace ardyn::test
