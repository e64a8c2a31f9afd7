#pragma once

// The counter synchronisation window: on the Server tab this station
// synchronises a list of client stations (host, port, network status, the
// counter start each reported) with "Sync all"; on the Client tab it offers
// itself as a client on its port and shows its own board counter. Closing
// only hides it: connections and the listening port stay.

#include "sync/SyncClientStation.h"
#include "sync/SyncServer.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace ardyn {

class AppContext;
class ISyncActions;
class TArdynHWClass;
class TfmSyncHWCountersProgress;

class TfmSyncHWCounters : public QWidget {
    Q_OBJECT
public:
    struct Host {
        AppContext& ctx;
        std::function<TArdynHWClass*()> hw;
        ISyncActions& actions;
        // The synchronising stations allowed to connect (blank- or comma-separated; empty: any).
        std::function<QString()> allowedServers;
        TfmSyncHWCountersProgress* progress = nullptr;
    };
    TfmSyncHWCounters(Host host, QWidget* parent = nullptr);
    ~TfmSyncHWCounters() override;

    // After every TDMA mode load: the counter's start is now.
    void resetHWCounter();
    void Translate();

    // The buttons (tests press them).
    void btnAddClick();
    void btnDelClick();
    void btnConnectClick();
    void btnConnectAllClick();
    void btnSyncAllClick();

    // The client station's port: the one its field holds (a port typed or
    // set), taken when the client starts listening.
    std::int32_t clientPort() const { return clientPort_; }
    void setClientPort(std::int32_t port);
    bool clientListens() const { return clientStation->isListening(); }
    // Starts or stops listening on the client's port, as the Enable box
    // does (the box shows it); false when the port cannot be listened on.
    bool listenAsClient(bool on);

    int idx = 0;
    TSyncClients clientList;
    QDateTime syncCounterStartTime;
    QPointer<TSyncRun> serverWorker;
    TSyncClientStation* clientStation = nullptr;

    QTabWidget* pages = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnConnect = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QPushButton* btnSyncAll = nullptr;
    QPushButton* btnConnectAll = nullptr;
    QPushButton* btnDisconnectAll = nullptr;
    QGroupBox* gbSyncCounter = nullptr;
    QCheckBox* chbSyncCounter = nullptr;
    QLineEdit* edSyncCounterTime = nullptr;
    QGroupBox* gbSyncClient = nullptr;
    QCheckBox* chbClientEnable = nullptr;
    QLineEdit* edClientPort = nullptr;
    QLineEdit* edClientNWStatus = nullptr;
    QLabel* lblClientFailure = nullptr; // the last command that failed here
    QLabel* lblAllowedServers = nullptr;

private:
    void addClient();
    void fillNewRow();
    void setSyncCounter(bool run);
    void syncCounterToggled(bool checked);
    void clientEnableToggled(bool checked);
    void connectRow(int row);
    void log(const QString& line);

    Host host_;
    std::int32_t clientPort_ = 30010;
};

} // namespace ardyn
