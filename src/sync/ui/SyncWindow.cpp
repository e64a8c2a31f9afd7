/*
 * Builds the two-page synchronisation window and connects it to the station's two roles. On the
 * server page each grid row stands for the client of the same index in clientList, so both are
 * added to and removed from together; a run over that list is a TSyncRun, whose stages go to the
 * progress window. On the client page a TSyncClientStation listens on clientPort_ and calls back
 * into setSyncCounter to restart or stop the counter. Code that changes a check box on its own
 * account blocks its signals where the toggled handler would repeat or undo the work.
 */
#include "sync/ui/SyncWindow.h"

#include "app/AppContext.h"
#include "console_logic/ConversionError.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WindowParts.h"
#include "window_kit/WindowTexts.h"
#include "device/ArdynHWClass.h"
#include "sync/SyncActions.h"
#include "sync/ui/SyncProgressWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ardyn {

namespace {

// These indexes must agree with the order of the header labels and of the sample widths in the
// constructor.
constexpr int kColNumber = 0, kColHost = 1, kColPort = 2, kColStatus = 3, kColSyncTime = 4;

// For cells the program fills in. The address and port cells are plain items instead, since the
// user types there and connectRow reads them back.
QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// Widgets come first, then the client station and the signal connections that refer to them, and
// last the grid row of the client that clientList already holds.
TfmSyncHWCounters::TfmSyncHWCounters(Host host, QWidget* parent)
    : QWidget(parent, Qt::Tool), host_(std::move(host)) {
    setObjectName(QStringLiteral("TfmSyncHWCounters"));
    setWindowTitle(QStringLiteral("Синхронизация"));
    setMinimumSize(429, 183);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    pages = new QTabWidget;
    outer->addWidget(pages);
    const auto button = [](const char* name, const QString& text) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };

    auto* server = new QWidget;
    server->setObjectName(QStringLiteral("tsServer"));
    auto* serverLayout = new QVBoxLayout(server);
    auto* rowButtons = new QHBoxLayout;
    btnDel = button("btnDel", QStringLiteral("-"));
    btnAdd = button("btnAdd", QStringLiteral("+"));
    btnConnect = button("btnConnect", QStringLiteral("Connect"));
    for (QPushButton* b : {btnDel, btnAdd})
        b->setMaximumWidth(32);
    rowButtons->addWidget(btnDel);
    rowButtons->addWidget(btnAdd);
    rowButtons->addWidget(btnConnect);
    rowButtons->addStretch();
    serverLayout->addLayout(rowButtons);
    AdvStringGrid1 = new QTableWidget(0, 5);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("IP addr"), QStringLiteral("Port"), QStringLiteral("NW status"), QStringLiteral("Sync time")});
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGrid1->horizontalHeader()->setStretchLastSection(true);
    AdvStringGrid1->setWordWrap(false);
    // Columns as wide as what they show: a row number, an address, a port,
    // "Disconnected" and a reported time.
    const QFontMetrics metrics(AdvStringGrid1->font());
    const int pad = 16;
    // One sample text per column, in column order; a further column needs an entry here as well as
    // a label and a higher count in the grid and the loop.
    const int widths[] = {metrics.horizontalAdvance(QStringLiteral("000")) + pad,
                          metrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + pad,
                          metrics.horizontalAdvance(QStringLiteral("000000")) + pad,
                          metrics.horizontalAdvance(QStringLiteral("Disconnected")) + pad,
                          metrics.horizontalAdvance(QStringLiteral("2026.12.31 23:59:59.999")) + pad};
    int total = 0;
    for (int c = 0; c < 5; ++c) {
        AdvStringGrid1->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    AdvStringGrid1->setMinimumWidth(total + 4);
    serverLayout->addWidget(AdvStringGrid1, 1);
    auto* runButtons = new QHBoxLayout;
    btnSyncAll = button("btnSyncAll", QStringLiteral("Sync all"));
    btnConnectAll = button("btnConnectAll", QStringLiteral("Connect all"));
    btnDisconnectAll = button("btnDisconnectAll", QStringLiteral("Disconnect all"));
    runButtons->addWidget(btnSyncAll);
    runButtons->addStretch();
    runButtons->addWidget(btnConnectAll);
    runButtons->addWidget(btnDisconnectAll);
    serverLayout->addLayout(runButtons);
    pages->addTab(server, QStringLiteral("Сервер"));

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("tsClient"));
    auto* clientLayout = new QVBoxLayout(client);
    gbSyncCounter = new QGroupBox(QStringLiteral("Счетчик синхронизации"));
    gbSyncCounter->setObjectName(QStringLiteral("gbSyncCounter"));
    auto* counterLayout = new QHBoxLayout(gbSyncCounter);
    chbSyncCounter = new QCheckBox(QStringLiteral("Enabled"));
    chbSyncCounter->setObjectName(QStringLiteral("chbSyncCounter"));
    edSyncCounterTime = new QLineEdit;
    edSyncCounterTime->setObjectName(QStringLiteral("edSyncCounterTime"));
    edSyncCounterTime->setReadOnly(true);
    counterLayout->addWidget(chbSyncCounter);
    counterLayout->addWidget(edSyncCounterTime);
    clientLayout->addWidget(gbSyncCounter);
    gbSyncClient = new QGroupBox(QStringLiteral("Сетевые параметры"));
    gbSyncClient->setObjectName(QStringLiteral("gbSyncClient"));
    auto* netLayout = new QGridLayout(gbSyncClient);
    chbClientEnable = new QCheckBox(QStringLiteral("Enable"));
    chbClientEnable->setObjectName(QStringLiteral("chbClientEnable"));
    auto* lblClientPort = new QLabel(QStringLiteral("Port"));
    lblClientPort->setObjectName(QStringLiteral("lblClientPort"));
    edClientPort = new QLineEdit(QStringLiteral("30010"));
    edClientPort->setObjectName(QStringLiteral("edClientPort"));
    auto* lblClientNWStatus = new QLabel(QStringLiteral("Status"));
    lblClientNWStatus->setObjectName(QStringLiteral("lblClientNWStatus"));
    edClientNWStatus = new QLineEdit(QStringLiteral("Disabled"));
    edClientNWStatus->setObjectName(QStringLiteral("edClientNWStatus"));
    edClientNWStatus->setReadOnly(true);
    lblAllowedServers = new QLabel;
    lblAllowedServers->setObjectName(QStringLiteral("lblAllowedServers"));
    lblAllowedServers->setWordWrap(true);
    netLayout->addWidget(chbClientEnable, 0, 0, 1, 2);
    netLayout->addWidget(lblClientPort, 1, 0);
    netLayout->addWidget(edClientPort, 1, 1);
    netLayout->addWidget(lblClientNWStatus, 2, 0);
    netLayout->addWidget(edClientNWStatus, 2, 1);
    netLayout->addWidget(lblAllowedServers, 3, 0, 1, 2);
    lblClientFailure = new QLabel;
    lblClientFailure->setObjectName(QStringLiteral("lblClientFailure"));
    lblClientFailure->setWordWrap(true);
    lblClientFailure->setStyleSheet(QStringLiteral("color: #c00000"));
    lblClientFailure->hide();
    netLayout->addWidget(lblClientFailure, 4, 0, 1, 2);
    clientLayout->addWidget(gbSyncClient);
    clientLayout->addStretch();
    pages->addTab(client, QStringLiteral("Клиент"));
    resize(520, 300);

    // Commands from the network use the same setSyncCounter as the check box, so the board, the
    // box and the shown time change together. The third callback gives the recorded start, which
    // stays available after the counter is stopped.
    clientStation = new TSyncClientStation(
        host_.actions,
        TSyncClientStation::Counter{[this] { setSyncCounter(true); }, [this] { setSyncCounter(false); },
                                    [this] { return syncCounterStartTime; }},
        [this](const QString& line) { log(line); }, this);
    connect(clientStation, &TSyncClientStation::statusChanged, edClientNWStatus, &QLineEdit::setText);
    // What the synchronising station asked of this one and could not be done.
    connect(clientStation, &TSyncClientStation::commandFailed, this, [this](const QString& what) {
        lblClientFailure->setText(texts::syncFailureText(what, host_.ctx.UiLanguage));
        lblClientFailure->show();
    });
    connect(&clientList, &TSyncClients::statusChanged, this, [this](int i, const QString& text) {
        // The row test covers a signal for a client whose row is not in the grid. setItem deletes
        // the item it replaces, so a new item for each status does not pile up.
        if (i < AdvStringGrid1->rowCount())
            AdvStringGrid1->setItem(i, kColStatus, fixedItem(text));
    });
    connect(&clientList, &TSyncClients::syncTimeChanged, this, [this](int i, const QString& text) {
        if (i < AdvStringGrid1->rowCount())
            AdvStringGrid1->setItem(i, kColSyncTime, fixedItem(text));
    });
    connect(btnAdd, &QPushButton::clicked, this, &TfmSyncHWCounters::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfmSyncHWCounters::btnDelClick);
    connect(btnConnect, &QPushButton::clicked, this, &TfmSyncHWCounters::btnConnectClick);
    connect(btnConnectAll, &QPushButton::clicked, this, &TfmSyncHWCounters::btnConnectAllClick);
    connect(btnDisconnectAll, &QPushButton::clicked, &clientList, &TSyncClients::disconnectAll);
    connect(btnSyncAll, &QPushButton::clicked, this, &TfmSyncHWCounters::btnSyncAllClick);
    connect(chbSyncCounter, &QCheckBox::toggled, this, &TfmSyncHWCounters::syncCounterToggled);
    connect(chbClientEnable, &QCheckBox::toggled, this, &TfmSyncHWCounters::clientEnableToggled);
    // A port typed (or restored) in the field is the client's port.
    connect(edClientPort, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool number = false;
        const int port = text.trimmed().toInt(&number);
        if (number && port >= 1 && port <= 65535)
            clientPort_ = port;
    });
    // The list holds its first client from creation: its row.
    AdvStringGrid1->setRowCount(1);
    fillNewRow();
    lblAllowedServers->setText(texts::syncAllowedServersText(host_.allowedServers ? host_.allowedServers() : QString(),
                                                             host_.ctx.UiLanguage));
}

TfmSyncHWCounters::~TfmSyncHWCounters() = default;

void TfmSyncHWCounters::log(const QString& line) {
    host_.ctx.AppLog.Add(QStringLiteral("w"), QStringLiteral("CounterSync"), 255, line);
}

void TfmSyncHWCounters::addClient() {
    // The list decides: when it is full the grid is left as it was, and otherwise it takes the
    // list's new count.
    if (!clientList.add())
        return;
    AdvStringGrid1->setRowCount(clientList.count());
    fillNewRow();
}

// The last client's row: its running number, 127.0.0.1, 30010, "Disabled".
void TfmSyncHWCounters::fillNewRow() {
    const int row = clientList.count() - 1;
    // idx is not lowered when a row is deleted, so the number shown is a running label and can
    // differ from the row index; code must find clients by row.
    AdvStringGrid1->setItem(row, kColNumber, fixedItem(QString::number(idx)));
    AdvStringGrid1->setItem(row, kColHost, new QTableWidgetItem(QStringLiteral("127.0.0.1")));
    AdvStringGrid1->setItem(row, kColPort, new QTableWidgetItem(QStringLiteral("30010")));
    AdvStringGrid1->setItem(row, kColStatus, fixedItem(QStringLiteral("Disabled")));
    ++idx;
}

void TfmSyncHWCounters::btnAddClick() {
    if (clientList.count() < TSyncClients::kMaxClients)
        addClient();
}

void TfmSyncHWCounters::btnDelClick() {
    const int row = AdvStringGrid1->currentRow();
    // currentRow() is -1 when no row is current. The last remaining client is kept, as
    // TSyncClients::remove would refuse it too.
    if (clientList.count() < 2 || row < 0 || row >= clientList.count())
        return;
    // The row goes only after the list has dropped its client, which keeps row and client indexes
    // equal.
    if (clientList.remove(row))
        AdvStringGrid1->removeRow(row);
}

// Reads the row's cells as they stand now, so edits take effect at the next connect. A missing
// item counts as empty text.
void TfmSyncHWCounters::connectRow(int row) {
    const QTableWidgetItem* hostItem = AdvStringGrid1->item(row, kColHost);
    const QTableWidgetItem* portItem = AdvStringGrid1->item(row, kColPort);
    const QString host = hostItem ? hostItem->text().trimmed() : QString();
    try {
        // If StrToInt throws, connectTo is not reached, and the client's present connection and
        // status stay untouched while the message is shown.
        const std::int32_t port = StrToInt(portItem ? portItem->text() : QString());
        clientList.connectTo(row, host, static_cast<quint16>(port));
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
    }
}

void TfmSyncHWCounters::btnConnectClick() {
    const int row = AdvStringGrid1->currentRow();
    if (row >= 0 && row < clientList.count())
        connectRow(row);
}

// connectRow catches a conversion error itself, so a row with a bad port is reported and the rows
// after it are still tried.
void TfmSyncHWCounters::btnConnectAllClick() {
    for (int row = 0; row < clientList.count(); ++row)
        connectRow(row);
}

void TfmSyncHWCounters::btnSyncAllClick() {
    // Two runs at once would reset each other's answer states in the shared clientList.
    if (serverWorker && !serverWorker->isTerminated())
        return; // one run at a time
    // A TSyncRun starts only once, so the finished one is handed to the event loop for deletion
    // and a new one made.
    if (serverWorker)
        serverWorker->deleteLater();
    serverWorker = new TSyncRun(clientList, host_.actions, [this](const QString& line) { log(line); }, this);
    // Connected before start(), which emits stage 0 during the call itself; a later connection
    // would miss it and the bar's timer would not start.
    connect(serverWorker, &TSyncRun::stage, this, [this](int stage) {
        if (!host_.progress)
            return;
        // Tested at every stage, so a progress window closed during the run comes back, beside its
        // parent, with the next stage.
        if (!host_.progress->isVisible()) {
            placeBesideParent(host_.progress);
            host_.progress->show();
        }
        host_.progress->setStage(stage);
    });
    if (host_.progress)
        host_.progress->clearFailures();
    connect(serverWorker, &TSyncRun::stepFailed, this, [this](const QString& what) {
        if (host_.progress)
            host_.progress->addFailure(what);
    });
    serverWorker->start();
}

// The common way to start or stop the counter, for the check box and the client station alike. The
// start time is taken right after the board call. Without a board, when hw() gives null, the time
// and the box are still updated.
void TfmSyncHWCounters::setSyncCounter(bool run) {
    if (TArdynHWClass* hw = host_.hw())
        hw->SyncCounterControl(run);
    // Without the block, setChecked would emit toggled when a network command changes the box, and
    // syncCounterToggled would call this method again and command the board twice.
    const QSignalBlocker block(chbSyncCounter);
    if (run) {
        syncCounterStartTime = QDateTime::currentDateTime();
        edSyncCounterTime->setText(syncCounterTimeText(syncCounterStartTime));
    } else {
        edSyncCounterTime->clear();
    }
    chbSyncCounter->setChecked(run);
}

void TfmSyncHWCounters::syncCounterToggled(bool checked) {
    setSyncCounter(checked);
}

// Records a new start time. If the box is already marked, setChecked changes nothing and no board
// command is sent from here; if it is not, toggled leads to setSyncCounter, which restarts the
// board counter and records the time again.
void TfmSyncHWCounters::resetHWCounter() {
    syncCounterStartTime = QDateTime::currentDateTime();
    edSyncCounterTime->setText(syncCounterTimeText(syncCounterStartTime));
    // A box that was not marked restarts the counter as its click does.
    chbSyncCounter->setChecked(true);
}

void TfmSyncHWCounters::clientEnableToggled(bool checked) {
    if (checked) {
        std::int32_t port = 0;
        try {
            port = StrToInt(edClientPort->text());
        } catch (const TConversionError& e) {
            showConversionError(host_.ctx, e);
            // The box is cleared silently: its toggled signal would run this handler again with
            // false and go on to listenAsClient. The same holds for the range refusal below.
            const QSignalBlocker block(chbClientEnable);
            chbClientEnable->setChecked(false);
            return;
        }
        // A port is 1 ... 65535; another number is refused, not wrapped.
        if (port < 1 || port > 65535) {
            showWarning(host_.ctx.messages(), host_.ctx.Strings.ownText(TOwnText::FieldOutOfRange)
                                                  .arg(QStringLiteral("Port"), edClientPort->text())
                                                  .arg(1)
                                                  .arg(65535));
            const QSignalBlocker block(chbClientEnable);
            chbClientEnable->setChecked(false);
            return;
        }
        clientPort_ = port;
    }
    listenAsClient(checked);
}

// clientPort_ is set directly because setText emits no textChanged when the field already holds
// the same text.
void TfmSyncHWCounters::setClientPort(std::int32_t port) {
    clientPort_ = port;
    edClientPort->setText(QString::number(port));
}

// Also usable without a click: it sets the box itself and listens on clientPort_ rather than on
// the field's text. False means that the port could not be opened; the box then stays marked and
// the status reads "Error".
bool TfmSyncHWCounters::listenAsClient(bool on) {
    {
        // The braces end the block right after the box is set. With signals on, a changed box
        // would call clientEnableToggled and so this method a second time.
        const QSignalBlocker block(chbClientEnable);
        chbClientEnable->setChecked(on);
    }
    if (!on) {
        edClientNWStatus->setText(QStringLiteral("Disabled"));
        clientStation->setListening(false, 0);
        return true;
    }
    // Read afresh at each start, so a changed setting applies from the next time listening is
    // switched on.
    const QString allowed = host_.allowedServers ? host_.allowedServers() : QString();
    // Blanks, commas and semicolons all separate: "a, b;c" gives a, b and c. Empty parts are
    // skipped, so an empty setting gives an empty list, which admits any host.
    clientStation->setAllowedServers(allowed.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts));
    lblAllowedServers->setText(texts::syncAllowedServersText(allowed, host_.ctx.UiLanguage));
    // Written before the call, so that a status the station reports while it starts to listen is
    // not overwritten.
    edClientNWStatus->setText(QStringLiteral("Enabled"));
    if (!clientStation->setListening(true, static_cast<quint16>(clientPort_))) {
        edClientNWStatus->setText(QStringLiteral("Error"));
        log(QStringLiteral("Counter synchronisation: port %1 cannot be listened on").arg(clientPort_));
        return false;
    }
    return true;
}

void TfmSyncHWCounters::Translate() {
    applyWindowTexts(this, texts::syncTexts(), host_.ctx.UiLanguage);
    // This label holds the allowed addresses inside its text, so it is composed again in the new
    // language, as in the constructor.
    lblAllowedServers->setText(texts::syncAllowedServersText(host_.allowedServers ? host_.allowedServers() : QString(),
                                                             host_.ctx.UiLanguage));
    if (host_.progress)
        host_.progress->Translate();
}

} // namespace ardyn
