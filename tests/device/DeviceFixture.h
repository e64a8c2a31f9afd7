#pragma once

// The hardware controller, decoder control and board opening against the
// simulated board, with a recorded message box and the simulator's trace.

#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "config/StorClassUnit.h"
#include "config/WindowSettings.h"
#include "core/Simulator.h"
#include "device/BoardLibraries.h"
#include "device/BoardOpening.h"
#include "platform/SystemActions.h"
#include "support/TempDir.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ardyn::test {

class FakeSystemActions : public ISystemActions {
public:
    bool restartComputer(QString&) override {
        ++restarts;
        return true;
    }
    bool openDocument(const QString& path, QString& error) override {
        documents.push_back(path);
        error = openError;
        return openError.isEmpty();
    }
    int restarts = 0;
    QString openError; // non-empty: opening a document fails with this reason
    QStringList documents;
};

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator with a configuration text (empty: built-in boards).
    void startSimulator(const std::string& config = {});
    // Before startSimulator: a driver parameter file of its own (kvbus.conf in
    // the test's folder) with the DMA channels, buffers per channel and the
    // size of every buffer, for the console and the simulated driver alike.
    void useDriverParameters(int channels, int perChannel, std::uint32_t bufferBytes = 1u << 20);
    // The start window's choice, then the board opening up to the controller.
    BoardOpenResult open(std::uint8_t device, std::uint8_t type, TmTDMA mode,
                         TiDirMode idMode = idirEvo, TSWMode swMode = swStd);
    // open() and the initialisation that follows the threads.
    void openAndInitialise(std::uint8_t device, std::uint8_t type, TmTDMA mode,
                           TiDirMode idMode = idirEvo, TSWMode swMode = swStd);

    // Trace lines of the decoder or driver libraries since the last clearTrace()
    // (of every call when fn is empty).
    std::vector<QJsonObject> calls(const QString& fn) const;
    // The hex record of the last call of fn (on channel ch, when given).
    QString lastRecord(const QString& fn, int ch = -1, const char* field = "rec") const;
    void clearTrace();

    TArdynHWClass& hw() { return *opening->ArdynHW; }
    TDECClass& dec() { return *opening->DecControl; }

    TempDir dir;
    MessageRecorder box;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<TBoardLibraries> libs;
    FakeSystemActions system;
    TWindowSettings windows;
    std::unique_ptr<TStoregeClass> store;
    std::unique_ptr<TBoardOpening> opening;
    bool withStore = true;
};

} // namespace ardyn::test
