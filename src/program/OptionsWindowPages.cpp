// The options window's pages, each built on its own: the controls with
// their names and Russian captions (the window texts translate them), the
// fields' lengths as the station's options take them.

#include "program/OptionsWindow.h"

#include "console_logic/StationColours.h"
#include "program/DevParamWindow.h"
#include "window_kit/FileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ardyn {

namespace {

// Builds the widgets of the options window page by page: small factories make a named control, and
// each build method creates its page, stores the controls in the window's members and hands them
// to layouts, which give them a parent. Pages appear as tabs in the order their build methods run,
// and the tab widget must exist before the first of them. Colour boxes carry the stored colour
// number as item data, so selecting and reading a colour go by number and not by caption. Apart
// from the browse buttons of the paths page, no control is connected to an action here.
QColor fromStored(int bgr) {
    // The lowest byte is red and the third is blue, the reverse of the usual 0xRRGGBB. For
    // example, 0xFF8000 gives red 0, green 128, blue 255. Bits above the third byte are ignored.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QIcon swatch(int bgr) {
    QPixmap p(16, 12);
    p.fill(fromStored(bgr));
    // The default pen is one pixel wide and extends the outline one pixel past the given size, so
    // 15 by 11 frames the whole 16 by 12 pixmap. The painter is a temporary that ends with this
    // statement, so painting is finished before the pixmap is copied into the icon.
    QPainter(&p).drawRect(0, 0, 15, 11);
    return QIcon(p);
}

// Like the other factories here, it returns a widget without a parent: the caller has to put it in
// a layout or set a parent, or nobody deletes it. Captions are read as UTF-8 because they are
// Cyrillic; object names are plain ASCII.
QLabel* label(const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* field(const char* name, const QString& text = {}, int maxLength = 0) {
    auto* e = new QLineEdit(text);
    e->setObjectName(QString::fromLatin1(name));
    // A limit of 0 means none was asked for and leaves Qt's own default in place. With a limit
    // set, longer text is cut, whether typed or set by code.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton* button(const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QRadioButton* radio(const char* name, const char* text) {
    auto* b = new QRadioButton(QString::fromUtf8(text));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QComboBox* list(const char* name, const QStringList& items) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    // Adding items to an empty box makes the first one current, so a list starts at index 0 and
    // not without a choice.
    box->addItems(items);
    return box;
}

QCheckBox* check(const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text));
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

// The stored number goes in as each item's data; selectColour searches by it and colourOf returns
// it, so the captions may change freely.
QComboBox* makeColourBox(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    for (const TStationColour& c : stationColours())
        box->addItem(swatch(c.bgr), QString::fromUtf8(c.russian), c.bgr);
    return box;
}

// Makes the item with this stored number current and adds one when there is none, so reading the
// box afterwards gives back exactly the number passed in. A custom colour selected twice is found
// the second time and not added again.
void selectColour(QComboBox* box, int storedColour) {
    int i = box->findData(storedColour);
    if (i < 0) {
        // A colour of the file that the list lacks: kept as a custom item.
        box->addItem(swatch(storedColour), stationColourId(storedColour), storedColour);
        // New items go to the end, so the last index is the one just added.
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

int colourOf(const QComboBox* box) {
    // With no current item the data is invalid and converts to 0, which is also the number for
    // black.
    return box->currentData().toInt();
}

QWidget* TfmOptions::addPage(const char* name, const char* caption) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    // The tab widget takes ownership of the page here, so the page needs no parent when it is
    // created.
    pages->addTab(w, QString::fromUtf8(caption));
    return w;
}

void TfmOptions::buildFacePage() {
    tbFace = addPage("tbFace", "Вид");
    auto* face = new QFormLayout(tbFace);
    ColorBox1 = makeColourBox("ColorBox1");
    ColorBox2 = makeColourBox("ColorBox2");
    cbLang = list("cbLang", languageTexts());
    face->addRow(label("lblColorBox1", "Фон графиков сигнала"), ColorBox1);
    face->addRow(label("lblColorBox2", "Цвет отображения сигнала"), ColorBox2);
    face->addRow(label("lblLang", "Язык интерфейса"), cbLang);
}

void TfmOptions::buildDemodulatorPage() {
    tbDem = addPage("tbDem", "Демодулятор");
    auto* dem = new QFormLayout(tbDem);
    edMaxARU2 = field("edMaxARU2");
    // The items carry no data, so a choice is known only by its position (0, 1, 2 in this order)
    // or its text. Reordering them changes what each index means.
    cbDemMode = list("cbDemMode", {QStringLiteral("L-конвертер"), QStringLiteral("ПЧ-140"), QStringLiteral("ПЧ-70")});
    dem->addRow(label("lblMaxARU2", "Ограничение макс. усиления АРУ2"), edMaxARU2);
    dem->addRow(label("lblDemMode", "Режим работы"), cbDemMode);
}

void TfmOptions::buildBoardPage() {
    tbHW = addPage("tbHW", "Плата");
    auto* board = new QVBoxLayout(tbHW);
    deviceFrame = new TfmDevParam(tbHW, true);
    board->addWidget(deviceFrame);
    auto* temps = new QFormLayout;
    edDemTemp = field("edDemTemp");
    edDecTemp = field("edDecTemp");
    edHWSN = field("edHWSN");
    edMSN = field("edMSN");
    // These four only display values; code can still set their text.
    for (QLineEdit* e : {edDemTemp, edDecTemp, edHWSN, edMSN})
        e->setReadOnly(true);
    temps->addRow(label("lblDemTemp", "Температура ПЛИС DEM"), edDemTemp);
    temps->addRow(label("lblDecTemp", "Температура ПЛИС DEC"), edDecTemp);
    // The serial numbers are kept but not shown: the page owns them.
    edHWSN->setParent(tbHW);
    edMSN->setParent(tbHW);
    // Both fields are children of the page but in none of its layouts. Without an explicit hide
    // they would appear together with the page, lying over its top left corner.
    edHWSN->hide();
    edMSN->hide();
    board->addLayout(temps);
    board->addStretch();
}

void TfmOptions::buildOtherPage() {
    tbOther = addPage("tbOther", "Разное");
    auto* other = new QVBoxLayout(tbOther);
    auto* snr = new QFormLayout;
    cbSNRKind = list("cbSNRKind", snrKindTexts());
    snr->addRow(label("lblSNRKind", "Способ отображения ОСШ"), cbSNRKind);
    other->addLayout(snr);
    chbDefaultDev = check("chbDefaultDev", "Запуск с устройством по-умолчанию");
    chbShowClkWarnings = check("chbShowClkWarnings", "Показывать предупреждения об ограничнии тактовой");
    other->addWidget(chbDefaultDev);
    other->addWidget(chbShowClkWarnings);
    // Both groups go into this page's own column, below the check boxes; the stretch added after
    // them keeps everything at the top when the window is taller.
    buildNetworkGroup(other);
    buildFleetGroup(other);
    other->addStretch();
}

void TfmOptions::buildNetworkGroup(QVBoxLayout* page) {
    gbNetwork = new QGroupBox(QStringLiteral("Сеть"));
    gbNetwork->setObjectName(QStringLiteral("gbNetwork"));
    auto* net = new QGridLayout(gbNetwork);
    rbTCP = radio("rbTCP", "TCP");
    rbUDP = radio("rbUDP", "UDP");
    // The user cannot pick UDP, but the button still holds its place in the pair and code can
    // check it.
    rbUDP->setEnabled(false);
    rbServer = radio("rbServer", "Сервер");
    rbClient = radio("rbClient", "Клиент");
    // Radio buttons exclude one another among children of the same parent. Each pair therefore
    // gets a widget of its own; placed directly in the group box, all four would form one set and
    // checking the client would clear TCP.
    const auto pair = [](QRadioButton* a, QRadioButton* b) { // the two pairs choose apart
        auto* w = new QWidget;
        auto* layout = new QVBoxLayout(w);
        // Without this the helper widgets would add their own margins inside the group and push
        // the pairs out of line with the fields beside them.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(a);
        layout->addWidget(b);
        return w;
    };
    QWidget* transport = pair(rbTCP, rbUDP);
    QWidget* role = pair(rbServer, rbClient);
    rbTCP->setChecked(true);
    rbClient->setChecked(true);
    edBasePort = field("edBasePort", QStringLiteral("30000"));
    edConnectionTimeout = field("edConnectionTimeout", QStringLiteral("1"));
    // Each pair spans rows 0 and 1 in its own column, leaving columns 2 and 3 for the port and
    // timeout labels and fields. The rows below divide the same four columns into two halves.
    net->addWidget(transport, 0, 0, 2, 1);
    net->addWidget(role, 0, 1, 2, 1);
    net->addWidget(label("lblBasePort", "Базовый порт"), 0, 2);
    net->addWidget(edBasePort, 0, 3);
    net->addWidget(label("lblConnectionTimeout", "Таймаут подключения, с"), 1, 2);
    net->addWidget(edConnectionTimeout, 1, 3);
    edBindAddress = field("edBindAddress", QStringLiteral("0.0.0.0"), kOptionsAddressLength);
    edAllowedHosts = field("edAllowedHosts", {}, kOptionsTextLength);
    lblAllowedHostsInfo = new QLabel;
    lblAllowedHostsInfo->setObjectName(QStringLiteral("lblAllowedHostsInfo"));
    // Wrapping lets a long text grow downwards and not widen the window.
    lblAllowedHostsInfo->setWordWrap(true);
    net->addWidget(label("lblBindAddress", "Адрес сервера"), 2, 0, 1, 2);
    net->addWidget(edBindAddress, 2, 2, 1, 2);
    net->addWidget(label("lblAllowedHosts", "Разрешённые получатели"), 3, 0, 1, 2);
    net->addWidget(edAllowedHosts, 3, 2, 1, 2);
    net->addWidget(lblAllowedHostsInfo, 4, 0, 1, 4);
    page->addWidget(gbNetwork);
}

void TfmOptions::buildFleetGroup(QVBoxLayout* page) {
    gbFleet = new QGroupBox(QStringLiteral("Группа станций (NATS)"));
    gbFleet->setObjectName(QStringLiteral("gbFleet"));
    auto* fleet = new QFormLayout(gbFleet);
    edFleetServers = field("edFleetServers", {}, kOptionsTextLength);
    // A placeholder is only a hint: the field's text stays empty, so an untouched field still
    // reads as no servers.
    edFleetServers->setPlaceholderText(QStringLiteral("nats://host:4222"));
    edFleetStation = field("edFleetStation", {}, kOptionsStationLength);
    edFleetCredentials = field("edFleetCredentials", {}, kOptionsTextLength);
    edFleetNKey = field("edFleetNKey", {}, kOptionsNKeyLength);
    fleet->addRow(label("lblFleetServers", "Серверы"), edFleetServers);
    fleet->addRow(label("lblFleetStation", "Имя станции"), edFleetStation);
    fleet->addRow(label("lblFleetCredentials", "Файл учётных данных"), edFleetCredentials);
    fleet->addRow(label("lblFleetNKey", "Открытый ключ NKey"), edFleetNKey);
    page->addWidget(gbFleet);
}

void TfmOptions::buildRegistersPage() {
    tbRegs = addPage("tbRegs", "Регистры");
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
    cbTimerReg = check("cbTimerReg", "Таймер");
    mReadReg = new QPlainTextEdit;
    mReadReg->setObjectName(QStringLiteral("mReadReg"));
    // The user can select and copy the text but not edit it.
    mReadReg->setReadOnly(true);
    mReadReg->setMaximumHeight(90);
    readLayout->addWidget(label("lblReadAdr", "Адрес(HEX)"), 0, 0);
    readLayout->addWidget(edReadAdr, 0, 1);
    readLayout->addWidget(bReadReg, 0, 2);
    readLayout->addWidget(cbTimerReg, 0, 3);
    readLayout->addWidget(mReadReg, 1, 0, 1, 4);
    regs->addWidget(read);
    chbSwTestSignal = check("chbSwTestSignal", "Software test signal (counter)");
    regs->addWidget(chbSwTestSignal);
    gbDwDt = new QGroupBox(QStringLiteral("Время запаздывания сигналов"));
    gbDwDt->setObjectName(QStringLiteral("gbDwDt"));
    auto* dwdt = new QHBoxLayout(gbDwDt);
    cbDwDtChNum = new QComboBox;
    cbDwDtChNum->setObjectName(QStringLiteral("cbDwDtChNum"));
    // The captions run from 1 to 8 while the indexes run from 0 to 7, so the channel number is the
    // index plus one.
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
}

void TfmOptions::buildPathsPage() {
    tbPath = addPage("tbPath", "Пути");
    auto* paths = new QVBoxLayout(tbPath);
    // Builds one caption, field and browse button. The field is passed as a reference to the
    // member pointer, because the member is still null and is filled in here.
    const auto pathRow = [&](const char* labelName, const char* text, QLineEdit*& edit, const char* editName,
                             const char* browseName) {
        paths->addWidget(label(labelName, text));
        auto* row = new QHBoxLayout;
        edit = field(editName, {}, kOptionsTextLength);
        auto* browse = button(browseName, "…");
        browse->setMaximumWidth(32);
        row->addWidget(edit);
        row->addWidget(browse);
        paths->addLayout(row);
        // The click handler runs long after this call has returned, so it keeps a copy of the
        // pointer and not a reference to the parameter.
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target] {
            // The dialog starts in the folder of the present path: "/opt/tools/viewer" opens
            // "/opt/tools", and a bare file name opens the current folder.
            const QString file = host_.dialogs.openFile(this, QFileInfo(target->text()).path(), QStringLiteral("*"));
            // An empty result means no file was chosen, and the path already in the field stays.
            if (!file.isEmpty())
                target->setText(file);
        });
    };
    pathRow("lblPath", "Путь к программе просмотра сигнала :", edPath, "edPath", "btnPath");
    pathRow("lblPath2", "Путь к программе просмотра битового потока :", edPath2, "edPath2", "btnPath2");
    paths->addStretch();
}

void TfmOptions::buildButtons(QVBoxLayout* outer) {
    auto* buttons = new QHBoxLayout;
    BitBtn2 = button("BitBtn2", "Применить");
    BitBtn3 = button("BitBtn3", "Отмена");
    // The stretch comes before the buttons and so pushes them to the right edge.
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    outer->addLayout(buttons);
}

} // namespace ardyn
