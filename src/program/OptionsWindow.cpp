#include "program/OptionsWindow.h"

#include "remote/NatsSubjects.h"

#include "app/AppContext.h"
#include "app/Logger.h"
#include "app/MessageBox.h"
#include "app/NumberText.h"
#include "device/BitClass.h"
#include "capture/NetworkManager.h"
#include "console_logic/CheckClass.h"
#include "console_logic/DeviceProbe.h"
#include "window_kit/texts/WindowText.h"
#include "program/DevParamWindow.h"
#include "window_kit/FileDialogs.h"
#include "window_kit/KeyFilter.h"
#include "program/MainWindow.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowParts.h"
#include "window_kit/WindowTexts.h"
#include "device/ArdynHWClass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace ardyn {

namespace {

constexpr std::uint16_t kMaxAgc2Limit = 4032;

// The standard colours of the list: Russian and English names, the colour
// as stored (blue, green, red bytes).
struct NamedColour {
    const char* russian;
    const char* english;
    int bgr;
};
const NamedColour kColours[] = {
    {"Чёрный", "Black", 0x000000},        {"Бордовый", "Maroon", 0x000080},
    {"Зелёный", "Green", 0x008000},       {"Оливковый", "Olive", 0x008080},
    {"Тёмно-синий", "Navy", 0x800000},    {"Пурпурный", "Purple", 0x800080},
    {"Сине-зелёный", "Teal", 0x808000},   {"Серый", "Gray", 0x808080},
    {"Серебристый", "Silver", 0xC0C0C0},  {"Красный", "Red", 0x0000FF},
    {"Салатовый", "Lime", 0x00FF00},      {"Жёлтый", "Yellow", 0x00FFFF},
    {"Синий", "Blue", 0xFF0000},          {"Фуксия", "Fuchsia", 0xFF00FF},
    {"Голубой", "Aqua", 0xFFFF00},        {"Белый", "White", 0xFFFFFF},
};
constexpr int kColourCount = static_cast<int>(sizeof kColours / sizeof kColours[0]);

QColor fromStored(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QIcon swatch(int bgr) {
    QPixmap p(16, 12);
    p.fill(fromStored(bgr));
    QPainter(&p).drawRect(0, 0, 15, 11);
    return QIcon(p);
}

bool isHexKey(const QKeyEvent& key) {
    const QString t = key.text();
    if (t.isEmpty() || key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
        (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    return t.size() == 1 && QStringLiteral("0123456789abcdefABCDEF").contains(t[0]);
}

std::uint32_t hexOf(const QString& text) {
    bool ok = false;
    const std::uint32_t v = text.trimmed().toUInt(&ok, 16);
    return ok ? v : 0;
}

} // namespace

QComboBox* makeColourBox(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    for (const NamedColour& c : kColours)
        box->addItem(swatch(c.bgr), QString::fromUtf8(c.russian), c.bgr);
    return box;
}

// The standard colours' names in the interface's language (a kept custom colour keeps its #code).
void translateColours(QComboBox* box, int language) {
    for (int i = 0; i < kColourCount && i < box->count(); ++i)
        box->setItemText(i, QString::fromUtf8(language == 1 ? kColours[i].english : kColours[i].russian));
}

void selectColour(QComboBox* box, int storedColour) {
    int i = box->findData(storedColour);
    if (i < 0) {
        // A colour of the file that the list lacks: kept as a custom item.
        box->addItem(swatch(storedColour), QStringLiteral("#%1").arg(storedColour, 6, 16, QLatin1Char('0')), storedColour);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

int colourOf(const QComboBox* box) {
    return box->currentData().toInt();
}

TfmOptions::TfmOptions(Host host, QWidget* parent) : QWidget(parent, Qt::Dialog), host_(std::move(host)) {
    setObjectName(QStringLiteral("TfmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    // Every tab stays in sight (the engineering page adds one): the window
    // widens rather than scroll its tabs.
    pages->setUsesScrollButtons(false);
    outer->addWidget(pages);
    const auto page = [this](const char* name, const char* caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        pages->addTab(w, QString::fromUtf8(caption));
        return w;
    };
    const auto label = [](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto field = [](const char* name, const QString& text = {}) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto button = [](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };

    tbFace = page("tbFace", "Вид");
    auto* face = new QFormLayout(tbFace);
    ColorBox1 = makeColourBox("ColorBox1");
    ColorBox2 = makeColourBox("ColorBox2");
    cbLang = new QComboBox;
    cbLang->setObjectName(QStringLiteral("cbLang"));
    cbLang->addItems({QStringLiteral("Russian"), QStringLiteral("English")});
    face->addRow(label("lblColorBox1", "Фон графиков сигнала"), ColorBox1);
    face->addRow(label("lblColorBox2", "Цвет отображения сигнала"), ColorBox2);
    face->addRow(label("lblLang", "Язык интерфейса"), cbLang);

    tbDem = page("tbDem", "Демодулятор");
    auto* dem = new QFormLayout(tbDem);
    edMaxARU2 = field("edMaxARU2");
    cbDemMode = new QComboBox;
    cbDemMode->setObjectName(QStringLiteral("cbDemMode"));
    cbDemMode->addItems({QStringLiteral("L-конвертер"), QStringLiteral("ПЧ-140"), QStringLiteral("ПЧ-70")});
    dem->addRow(label("lblMaxARU2", "Ограничение макс. усиления АРУ2"), edMaxARU2);
    dem->addRow(label("lblDemMode", "Режим работы"), cbDemMode);

    tbHW = page("tbHW", "Плата");
    auto* board = new QVBoxLayout(tbHW);
    deviceFrame = new TfmDevParam(tbHW, true);
    board->addWidget(deviceFrame);
    auto* temps = new QFormLayout;
    edDemTemp = field("edDemTemp");
    edDecTemp = field("edDecTemp");
    edHWSN = field("edHWSN");
    edMSN = field("edMSN");
    for (QLineEdit* e : {edDemTemp, edDecTemp, edHWSN, edMSN})
        e->setReadOnly(true);
    temps->addRow(label("lblDemTemp", "Температура ПЛИС DEM"), edDemTemp);
    temps->addRow(label("lblDecTemp", "Температура ПЛИС DEC"), edDecTemp);
    // The serial numbers are kept but not shown: the page owns them.
    edHWSN->setParent(tbHW);
    edMSN->setParent(tbHW);
    edHWSN->hide();
    edMSN->hide();
    board->addLayout(temps);
    board->addStretch();

    tbOther = page("tbOther", "Разное");
    auto* other = new QVBoxLayout(tbOther);
    auto* snr = new QFormLayout;
    cbSNRKind = new QComboBox;
    cbSNRKind->setObjectName(QStringLiteral("cbSNRKind"));
    cbSNRKind->addItems({QStringLiteral("Ps/Pn"), QStringLiteral("Eb/No")});
    snr->addRow(label("lblSNRKind", "Способ отображения ОСШ"), cbSNRKind);
    other->addLayout(snr);
    chbDefaultDev = new QCheckBox(QStringLiteral("Запуск с устройством по-умолчанию"));
    chbDefaultDev->setObjectName(QStringLiteral("chbDefaultDev"));
    chbShowClkWarnings = new QCheckBox(QStringLiteral("Показывать предупреждения об ограничнии тактовой"));
    chbShowClkWarnings->setObjectName(QStringLiteral("chbShowClkWarnings"));
    other->addWidget(chbDefaultDev);
    other->addWidget(chbShowClkWarnings);
    gbNetwork = new QGroupBox(QStringLiteral("Сеть"));
    gbNetwork->setObjectName(QStringLiteral("gbNetwork"));
    auto* net = new QGridLayout(gbNetwork);
    rbTCP = new QRadioButton(QStringLiteral("TCP"));
    rbTCP->setObjectName(QStringLiteral("rbTCP"));
    rbUDP = new QRadioButton(QStringLiteral("UDP"));
    rbUDP->setObjectName(QStringLiteral("rbUDP"));
    rbUDP->setEnabled(false);
    rbServer = new QRadioButton(QStringLiteral("Сервер"));
    rbServer->setObjectName(QStringLiteral("rbServer"));
    rbClient = new QRadioButton(QStringLiteral("Клиент"));
    rbClient->setObjectName(QStringLiteral("rbClient"));
    auto* transport = new QWidget; // the two pairs choose apart
    auto* transportLayout = new QVBoxLayout(transport);
    transportLayout->setContentsMargins(0, 0, 0, 0);
    transportLayout->addWidget(rbTCP);
    transportLayout->addWidget(rbUDP);
    auto* role = new QWidget;
    auto* roleLayout = new QVBoxLayout(role);
    roleLayout->setContentsMargins(0, 0, 0, 0);
    roleLayout->addWidget(rbServer);
    roleLayout->addWidget(rbClient);
    rbTCP->setChecked(true);
    rbClient->setChecked(true);
    edBasePort = field("edBasePort", QStringLiteral("30000"));
    edConnectionTimeout = field("edConnectionTimeout", QStringLiteral("1"));
    net->addWidget(transport, 0, 0, 2, 1);
    net->addWidget(role, 0, 1, 2, 1);
    net->addWidget(label("lblBasePort", "Базовый порт"), 0, 2);
    net->addWidget(edBasePort, 0, 3);
    net->addWidget(label("lblConnectionTimeout", "Таймаут подключения, с"), 1, 2);
    net->addWidget(edConnectionTimeout, 1, 3);
    edBindAddress = field("edBindAddress", QStringLiteral("0.0.0.0"));
    edAllowedHosts = field("edAllowedHosts");
    lblAllowedHostsInfo = new QLabel;
    lblAllowedHostsInfo->setObjectName(QStringLiteral("lblAllowedHostsInfo"));
    lblAllowedHostsInfo->setWordWrap(true);
    net->addWidget(label("lblBindAddress", "Адрес сервера"), 2, 0, 1, 2);
    net->addWidget(edBindAddress, 2, 2, 1, 2);
    net->addWidget(label("lblAllowedHosts", "Разрешённые получатели"), 3, 0, 1, 2);
    net->addWidget(edAllowedHosts, 3, 2, 1, 2);
    net->addWidget(lblAllowedHostsInfo, 4, 0, 1, 4);
    other->addWidget(gbNetwork);
    gbFleet = new QGroupBox(QStringLiteral("Группа станций (NATS)"));
    gbFleet->setObjectName(QStringLiteral("gbFleet"));
    auto* fleet = new QFormLayout(gbFleet);
    edFleetServers = field("edFleetServers");
    edFleetServers->setPlaceholderText(QStringLiteral("nats://host:4222"));
    edFleetStation = field("edFleetStation");
    edFleetCredentials = field("edFleetCredentials");
    edFleetNKey = field("edFleetNKey");
    fleet->addRow(label("lblFleetServers", "Серверы"), edFleetServers);
    fleet->addRow(label("lblFleetStation", "Имя станции"), edFleetStation);
    fleet->addRow(label("lblFleetCredentials", "Файл учётных данных"), edFleetCredentials);
    fleet->addRow(label("lblFleetNKey", "Открытый ключ NKey"), edFleetNKey);
    other->addWidget(gbFleet);
    other->addStretch();

    tbRegs = page("tbRegs", "Регистры");
    auto* regs = new QVBoxLayout(tbRegs);
    auto* write = new QGroupBox(QStringLiteral("Запись в регистр"));
    write->setObjectName(QStringLiteral("gbWriteReg"));
    auto* writeLayout = new QHBoxLayout(write);
    edWriteAdr = field("edWriteAdr");
    edWriteVal = field("edWriteVal");
    bWriteReg = button("bWriteReg", "Запись");
    writeLayout->addWidget(label("lblWriteAdr", "Адрес(HEX)"));
    writeLayout->addWidget(edWriteAdr);
    writeLayout->addWidget(label("lblWriteVal", "Значение(HEX)"));
    writeLayout->addWidget(edWriteVal);
    writeLayout->addWidget(bWriteReg);
    regs->addWidget(write);
    auto* read = new QGroupBox(QStringLiteral("Чтение из регистра"));
    read->setObjectName(QStringLiteral("gbReadReg"));
    auto* readLayout = new QGridLayout(read);
    edReadAdr = field("edReadAdr");
    bReadReg = button("bReadReg", "Чтение");
    cbTimerReg = new QCheckBox(QStringLiteral("Таймер"));
    cbTimerReg->setObjectName(QStringLiteral("cbTimerReg"));
    mReadReg = new QPlainTextEdit;
    mReadReg->setObjectName(QStringLiteral("mReadReg"));
    mReadReg->setReadOnly(true);
    mReadReg->setMaximumHeight(90);
    readLayout->addWidget(label("lblReadAdr", "Адрес(HEX)"), 0, 0);
    readLayout->addWidget(edReadAdr, 0, 1);
    readLayout->addWidget(bReadReg, 0, 2);
    readLayout->addWidget(cbTimerReg, 0, 3);
    readLayout->addWidget(mReadReg, 1, 0, 1, 4);
    regs->addWidget(read);
    chbSwTestSignal = new QCheckBox(QStringLiteral("Software test signal (counter)"));
    chbSwTestSignal->setObjectName(QStringLiteral("chbSwTestSignal"));
    regs->addWidget(chbSwTestSignal);
    gbDwDt = new QGroupBox(QStringLiteral("Время запаздывания сигналов"));
    gbDwDt->setObjectName(QStringLiteral("gbDwDt"));
    auto* dwdt = new QHBoxLayout(gbDwDt);
    cbDwDtChNum = new QComboBox;
    cbDwDtChNum->setObjectName(QStringLiteral("cbDwDtChNum"));
    for (int i = 1; i <= 8; ++i)
        cbDwDtChNum->addItem(QString::number(i));
    edDwDt = field("edDwDt");
    btnSetDwDt = button("btnSetDwDt", "Установить");
    btnSetDwDtAll = button("btnSetDwDtAll", "Установить  для всех каналов");
    dwdt->addWidget(label("lblDwDtChNum", "Канал"));
    dwdt->addWidget(cbDwDtChNum);
    dwdt->addWidget(edDwDt);
    dwdt->addWidget(label("lblDwDtUnit", "мс"));
    dwdt->addWidget(btnSetDwDt);
    dwdt->addWidget(btnSetDwDtAll);
    regs->addWidget(gbDwDt);
    regs->addStretch();

    tbPath = page("tbPath", "Пути");
    auto* paths = new QVBoxLayout(tbPath);
    const auto pathRow = [&](const char* labelName, const char* text, QLineEdit*& edit, const char* editName,
                             const char* browseName) {
        paths->addWidget(label(labelName, text));
        auto* row = new QHBoxLayout;
        edit = field(editName);
        auto* browse = button(browseName, "…");
        browse->setMaximumWidth(32);
        row->addWidget(edit);
        row->addWidget(browse);
        paths->addLayout(row);
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target] {
            const QString file = host_.dialogs.openFile(this, QFileInfo(target->text()).path(), QStringLiteral("*"));
            if (!file.isEmpty())
                target->setText(file);
        });
    };
    pathRow("lblPath", "Путь к программе просмотра сигнала :", edPath, "edPath", "btnPath");
    pathRow("lblPath2", "Путь к программе просмотра битового потока :", edPath2, "edPath2", "btnPath2");
    paths->addStretch();

    auto* buttons = new QHBoxLayout;
    BitBtn2 = button("BitBtn2", "Применить");
    BitBtn3 = button("BitBtn3", "Отмена");
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    outer->addLayout(buttons);
    pages->setTabVisible(pages->indexOf(tbRegs), false);
    guardWheel(this);

    TempTimer = new QTimer(this);
    TempTimer->setInterval(1000);
    connect(TempTimer, &QTimer::timeout, this, &TfmOptions::TempTimerTimer);
    TimerReg = new QTimer(this);
    TimerReg->setInterval(100);
    connect(TimerReg, &QTimer::timeout, this, [this] {
        TArdynHWClass* hw = host_.main.ArdynHW();
        if (hw && !edReadAdr->text().trimmed().isEmpty())
            mReadReg->appendPlainText(QStringLiteral("%1").arg(hw->ReadPort(hexOf(edReadAdr->text())), 8, 16, QLatin1Char('0')).toUpper());
    });
    for (QLineEdit* e : {edMaxARU2, edWriteAdr, edWriteVal, edReadAdr})
        e->installEventFilter(this);
    connect(cbLang, &QComboBox::activated, this, [this](int i) {
        host_.ctx.UiLanguage = static_cast<std::uint8_t>(i);
        host_.main.SetLang();
    });
    connect(bWriteReg, &QPushButton::clicked, this, &TfmOptions::bWriteRegClick);
    connect(bReadReg, &QPushButton::clicked, this, &TfmOptions::bReadRegClick);
    connect(cbDwDtChNum, &QComboBox::activated, this, &TfmOptions::showChannelDelay);
    connect(btnSetDwDt, &QPushButton::clicked, this, [this] { btnSetDwDtClick(false); });
    connect(btnSetDwDtAll, &QPushButton::clicked, this, [this] { btnSetDwDtClick(true); });
    connect(BitBtn2, &QPushButton::clicked, this, &TfmOptions::BitBtn2Click);
    connect(edAllowedHosts, &QLineEdit::textChanged, this, &TfmOptions::showAllowedHostsInfo);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
}

TfmOptions::~TfmOptions() = default;

bool TfmOptions::registersShown() const {
    return pages->isTabVisible(pages->indexOf(tbRegs));
}

void TfmOptions::showRegisters() {
    pages->setTabVisible(pages->indexOf(tbRegs), true);
}

void TfmOptions::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AppContext& ctx = host_.ctx;
    TfmMain& main = host_.main;
    {
        const QSignalBlocker block(cbLang);
        cbLang->setCurrentIndex(ctx.UiLanguage == 1 ? 1 : 0);
    }
    pages->setCurrentIndex(0);
    TArdynHWClass* hw = main.ArdynHW();
    if (hw) {
        edHWSN->setText(hw->GetHardwareSN());
        QThread::msleep(100); // the board answers the module version after a pause
        edMSN->setText(hw->GetModuleVerHardware());
        edMaxARU2->setText(QString::number(hw->ARU2.Limit));
        cbDemMode->setCurrentIndex(std::min<int>(hw->DemMode, 2));
        cbSNRKind->setCurrentIndex(std::min<int>(hw->SNRKind, 1));
    }
    edPath->setText(main.settings().SignalPath);
    edPath2->setText(main.settings().BitFlowPath);
    TimerReg->stop();
    timerReading_ = false;
    bReadReg->setText(ctx.UiLanguage == 1 ? QStringLiteral("Read") : QStringLiteral("Чтение"));
    TempTimer->start();
    selectColour(ColorBox2, main.windowSettings().PointColor);
    selectColour(ColorBox1, main.windowSettings().BGColor);
    if (host_.chosenBoard) {
        if (const DevsParams* board = host_.chosenBoard())
            deviceFrame->setRecord(*board);
    }
    deviceFrame->setLanguage(ctx.UiLanguage);
    chbDefaultDev->setChecked(main.settings().UseDefaultDev);
    const bool dw = ctx.dev.CurrentTdmaMode == tmDirectWay;
    gbDwDt->setVisible(dw);
    if (dw) {
        cbDwDtChNum->setCurrentIndex(0);
        showChannelDelay();
    }
    setupNetworkCtrl();
    TNetworkManager& network = main.NetworkManager();
    rbTCP->setChecked(network.getMode() != TNetworkManager::Udp);
    rbServer->setChecked(network.getMode() == TNetworkManager::Server);
    rbClient->setChecked(network.getMode() != TNetworkManager::Server);
    edBasePort->setText(QString::number(network.Getport()));
    edConnectionTimeout->setText(QString::number(network.GetconnectionTimeout()));
    edBindAddress->setText(main.settings().BindAddress);
    edAllowedHosts->setText(main.settings().AllowedHosts);
    showAllowedHostsInfo();
    chbSwTestSignal->setChecked(main.softwareTestSignal());
    chbShowClkWarnings->setChecked(ctx.ShowClkWarnings);
    edFleetServers->setText(main.settings().FleetServers);
    edFleetStation->setText(main.settings().FleetStation);
    edFleetCredentials->setText(main.settings().FleetCredentials);
    edFleetNKey->setText(main.settings().FleetNKey);
}

void TfmOptions::closeEvent(QCloseEvent* event) {
    TempTimer->stop();
    TimerReg->stop();
    timerReading_ = false;
    QWidget::closeEvent(event);
}

void TfmOptions::setupNetworkCtrl() {
    const bool sending = host_.main.NetworkManager().isDataTxStarted();
    for (QWidget* w : std::initializer_list<QWidget*>{gbNetwork, rbTCP, rbServer, rbClient, edBasePort, edBindAddress,
                                                      edAllowedHosts})
        w->setEnabled(!sending);
    if (QWidget* l = findChild<QWidget*>(QStringLiteral("lblBasePort")))
        l->setEnabled(!sending);
}

void TfmOptions::BitBtn2Click() {
    // Nothing is applied while a field is out of its range.
    if (!networkFieldsValid())
        return;
    AppContext& ctx = host_.ctx;
    TfmMain& main = host_.main;
    ctx.ShowClkWarnings = chbShowClkWarnings->isChecked();
    main.setSoftwareTestSignal(chbSwTestSignal->isChecked());
    TNetworkManager& network = main.NetworkManager();
    const int port = edBasePort->text().trimmed().toInt();
    const int netMode = rbTCP->isChecked() && rbServer->isChecked()   ? TNetworkManager::Server
                     : rbTCP->isChecked() && rbClient->isChecked() ? TNetworkManager::Client
                                                                    : TNetworkManager::Udp;
    const QString bind = edBindAddress->text().trimmed();
    const QString allowed = edAllowedHosts->text().trimmed();
    // Open ports move to the new base port and access at once: the streams
    // stop and, in server mode, listen again.
    const bool reopen = network.isEnable() && (port != network.Getport() || netMode != network.getMode() ||
                                               bind != main.settings().BindAddress ||
                                               allowed != main.settings().AllowedHosts);
    main.settings().BindAddress = bind;
    main.settings().AllowedHosts = allowed;
    main.applyServerAccess();
    network.Setport(port);
    if (reopen)
        network.setEnable(false);
    network.setMode(netMode);
    if (reopen)
        network.setEnable(true);
    network.SetconnectionTimeout(edConnectionTimeout->text().trimmed().toInt());
    TArdynHWClass* hw = main.ArdynHW();
    if (hw)
        hw->SNRKind = static_cast<std::uint8_t>(cbSNRKind->currentIndex());
    main.settings().UseDefaultDev = chbDefaultDev->isChecked();
    main.windowSettings().PointColor = colourOf(ColorBox2);
    main.windowSettings().BGColor = colourOf(ColorBox1);
    if (hw) {
        const auto mode = static_cast<std::uint8_t>(cbDemMode->currentIndex());
        if (mode != hw->DemMode) {
            hw->DemMode = mode;
            static constexpr double kCentre[] = {1000000, 140000, 70000};
            const double f = kCentre[std::min<int>(mode, 2)];
            // The central frequency first: a carrier is held within the
            // receive band around it, so carriers set before it moved would
            // fall back to the old centre.
            hw->CentralFreq = f;
            hw->SetCentralFreq(hw->CentralFreq);
            for (std::uint8_t ch = 0; ch < ctx.dev.ChannelCount && ch < 8; ++ch) {
                hw->CarrFreq[ch] = f;
                hw->SetCarrierFreq(ch);
            }
        }
    }
    main.settings().SignalPath = edPath->text();
    main.settings().BitFlowPath = edPath2->text();
    // The fleet's link starts again with settings that changed.
    TProgramSettings& p = main.settings();
    const QString servers = edFleetServers->text().trimmed();
    const QString station = edFleetStation->text().trimmed();
    const QString credentials = edFleetCredentials->text().trimmed();
    const QString nkey = edFleetNKey->text().trimmed();
    const bool fleetChanged =
        servers != p.FleetServers || station != p.FleetStation || credentials != p.FleetCredentials || nkey != p.FleetNKey;
    p.FleetServers = servers;
    p.FleetStation = station;
    p.FleetCredentials = credentials;
    p.FleetNKey = nkey;
    main.UpdateFace();
    close();
    if (fleetChanged && host_.fleetChanged)
        host_.fleetChanged();
}

bool TfmOptions::networkFieldsValid() {
    const TStringsClass& strings = host_.ctx.Strings;
    const auto name = [&](const char* labelName) {
        const QLabel* l = findChild<QLabel*>(QString::fromLatin1(labelName));
        return l ? l->text() : QString::fromLatin1(labelName);
    };
    const auto refuse = [&](QLineEdit* field, const QString& text) {
        showWarning(host_.ctx.messages(), text);
        pages->setCurrentWidget(tbOther);
        field->setFocus();
        field->selectAll();
        return false;
    };
    struct Range {
        QLineEdit* field;
        const char* label;
        int low, high;
    };
    // The nine streams take base port + 0 ... 8.
    const Range ranges[] = {{edBasePort, "lblBasePort", 1, 65535 - 8},
                            {edConnectionTimeout, "lblConnectionTimeout", 1, 600}};
    for (const Range& r : ranges) {
        const auto value = parseDecimalInt64(r.field->text().trimmed());
        if (!value || *value < r.low || *value > r.high)
            return refuse(r.field, strings.ownText(TOwnText::FieldOutOfRange)
                                       .arg(name(r.label), r.field->text().trimmed())
                                       .arg(r.low)
                                       .arg(r.high));
    }
    std::vector<std::uint32_t> addresses;
    std::string wrong;
    const QString bind = edBindAddress->text().trimmed();
    if (!parseHostList(bind.toStdString(), addresses, &wrong) || addresses.size() != 1)
        return refuse(edBindAddress, strings.ownText(TOwnText::FieldNotAnAddress).arg(name("lblBindAddress"), bind));
    if (!parseHostList(edAllowedHosts->text().toStdString(), addresses, &wrong))
        return refuse(edAllowedHosts,
                      strings.ownText(TOwnText::FieldNotAnAddress).arg(name("lblAllowedHosts"), QString::fromStdString(wrong)));
    // The fleet's servers and the station's name, as the link takes them.
    if (!parseFleetServers(edFleetServers->text(), nullptr))
    {
        // A password in a URL is not repeated in the message.
        QString shown = edFleetServers->text().trimmed();
        if (const qsizetype at = shown.lastIndexOf(QLatin1Char('@')); at >= 0)
            shown = QStringLiteral("…") + shown.mid(at);
        return refuse(edFleetServers, strings.ownText(TOwnText::FieldNotServers).arg(name("lblFleetServers"), shown));
    }
    if (const QString station = edFleetStation->text().trimmed(); !station.isEmpty() && !validSubjectToken(station))
        return refuse(edFleetStation, strings.ownText(TOwnText::FieldNotAName).arg(name("lblFleetStation"), station));
    return true;
}

void TfmOptions::showAllowedHostsInfo() {
    lblAllowedHostsInfo->setText(texts::allowedReceiversText(edAllowedHosts->text(), host_.ctx.UiLanguage));
}

void TfmOptions::edMaxARU2Enter() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    const auto value = parseDecimalInt64(edMaxARU2->text().trimmed());
    std::int64_t limit = 0;
    if (!value || *value < 0) {
        showWarning(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(12));
        limit = kMaxAgc2Limit;
    } else {
        limit = std::min<std::int64_t>(*value, kMaxAgc2Limit);
    }
    hw->ARU2.Limit = static_cast<std::uint16_t>(limit);
    edMaxARU2->setText(QString::number(limit));
    for (std::uint8_t ch = 0; ch < host_.ctx.dev.ChannelCount && ch < 8; ++ch)
        hw->SetARU2(ch);
}

void TfmOptions::bWriteRegClick() {
    if (TArdynHWClass* hw = host_.main.ArdynHW())
        hw->WritePort(hexOf(edWriteAdr->text()), hexOf(edWriteVal->text()));
}

void TfmOptions::readRegisterOnce() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw || edReadAdr->text().trimmed().isEmpty())
        return;
    const QString hex = QStringLiteral("%1").arg(hw->ReadPort(hexOf(edReadAdr->text())), 8, 16, QLatin1Char('0')).toUpper();
    mReadReg->clear();
    mReadReg->appendPlainText(QStringLiteral("HEX : ") + hex);
    mReadReg->appendPlainText(QStringLiteral("BIN : ") + TBitClass(host_.ctx).MyHexToBin(hex));
}

void TfmOptions::bReadRegClick() {
    const bool english = host_.ctx.UiLanguage == 1;
    if (!cbTimerReg->isChecked()) {
        readRegisterOnce();
        return;
    }
    if (!timerReading_) {
        mReadReg->clear();
        TimerReg->start();
        timerReading_ = true;
        bReadReg->setText(english ? QStringLiteral("Stop") : QStringLiteral("Стоп"));
    } else {
        TimerReg->stop();
        timerReading_ = false;
        bReadReg->setText(english ? QStringLiteral("Read") : QStringLiteral("Чтение"));
    }
}

void TfmOptions::showChannelDelay() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    const int ch = std::clamp(cbDwDtChNum->currentIndex(), 0, 7);
    edDwDt->setText(formatGeneral(hw->ChannelParam[static_cast<std::size_t>(ch)].dt, 7));
}

void TfmOptions::btnSetDwDtClick(bool allChannels) {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    TCheckClass check(host_.ctx);
    const double dt = check.CheckRangeDouble(true, edDwDt->text(), 0.07, 0.0001, 999.0);
    const int first = allChannels ? 0 : std::clamp(cbDwDtChNum->currentIndex(), 0, 7);
    const int last = allChannels ? 7 : first;
    for (int ch = first; ch <= last; ++ch) {
        TChannelParam& p = hw->ChannelParam[static_cast<std::size_t>(ch)];
        p.dt = dt;
        hw->LoadCorrelator(static_cast<std::uint8_t>(ch), p.Speed);
    }
}

void TfmOptions::TempTimerTimer() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    if (hw->GetFPGATemp())
        edDemTemp->setText(formatGeneral(hw->FPGATemp, 2) + QStringLiteral(" °C"));
    else
        TempTimer->stop();
    std::int32_t celsius = 0;
    const std::int32_t status = hw->ReadDECTemperature(celsius);
    switch (decTemperatureReport_.next(status)) {
    case TStatusReadReport::Outcome::Report:
        ReportLibError(host_.ctx, status, QStringLiteral("_ReadDECTemperature"));
        [[fallthrough]];
    case TStatusReadReport::Outcome::Repeat:
        edDecTemp->setText(host_.ctx.Strings.ownText(TOwnText::StatusReadFails).arg(status));
        break;
    case TStatusReadReport::Outcome::Ok:
    case TStatusReadReport::Outcome::Recovered:
        edDecTemp->setText(QString::number(celsius) + QStringLiteral(" °C"));
        break;
    }
}

void TfmOptions::keyPressEvent(QKeyEvent* event) {
    if (isServiceKey(event)) {
        showRegisters();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (isServiceKey(key)) {
        showRegisters();
        return true;
    }
    if (watched == edMaxARU2) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edMaxARU2Enter();
            return true;
        }
        const QString t = key->text();
        const bool passes = t.isEmpty() || key->key() == Qt::Key_Backspace ||
                            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
                            (t.size() == 1 && (t[0].isDigit() || t[0] == QLatin1Char('.')));
        if (!passes) {
            showInformation(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(10));
            return true;
        }
    } else if (watched == edWriteAdr || watched == edWriteVal || watched == edReadAdr) {
        if (!isHexKey(*key))
            return true; // dropped
    }
    return QWidget::eventFilter(watched, event);
}

void TfmOptions::Translate() {
    applyWindowTexts(this, texts::optionsTexts(), host_.ctx.UiLanguage);
    translateColours(ColorBox1, host_.ctx.UiLanguage);
    translateColours(ColorBox2, host_.ctx.UiLanguage);
    showAllowedHostsInfo();
    deviceFrame->setLanguage(host_.ctx.UiLanguage);
    const QSignalBlocker block(cbLang);
    cbLang->setCurrentIndex(host_.ctx.UiLanguage == 1 ? 1 : 0);
}

} // namespace ardyn
