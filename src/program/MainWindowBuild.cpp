// The main window's controls, menus, popup, timers and LEDs, with the design
// captions (Russian). The texts of the chosen language replace them when the
// board is opened (TranslateMainForm).

#include "program/MainWindow.h"

#include "window_kit/LedColours.h"
#include "window_kit/MyLedRect.h"
#include "window_kit/SpinButton.h"
#include "window_kit/WheelGuard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ardyn {

namespace {

// Height in pixels shared by the LED rows and the channel list items in buildLeftColumn. Both must
// use the same value, or the LEDs drift away from the channels they stand beside.
constexpr int kChannelRowHeight = 23;
constexpr int kClientWidth = 599;

// Sets the object name and hands the same pointer back with its own type, so a widget, menu,
// action or timer can be created, named and stored in one expression. The name is read as Latin-1,
// so Cyrillic text does not belong here.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The label is created without a parent. It gets one, and with it an owner, when it is added to a
// layout that is installed on a widget; the other small makers below rely on the same rule.
QLabel* label(const char* name, const QString& text) {
    return named(new QLabel(text), name);
}

// A width of 0 means no fixed width: the layout then decides, as for the file name and IP address
// fields.
QLineEdit* edit(const char* name, int width = 0) {
    auto* e = named(new QLineEdit, name);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

// A filled box starts at its first item, so the order of the list also sets the initial choice. An
// empty list gives index -1, no selection.
QComboBox* combo(const char* name, const QStringList& items) {
    auto* c = named(new QComboBox, name);
    c->addItems(items);
    c->setCurrentIndex(items.isEmpty() ? -1 : 0);
    return c;
}

QCheckBox* check(const char* name, const QString& text) {
    return named(new QCheckBox(text), name);
}

QGroupBox* group(const char* name, const QString& title) {
    return named(new QGroupBox(title), name);
}

// A container without a visible border. Its use is to let several controls be placed, shown or
// hidden as one.
QFrame* panel(const char* name) {
    auto* f = named(new QFrame, name);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

// Only an empty square of fixed size. The LED itself is attached later, when createLeds passes the
// label to a TMyLedRect.
QLabel* ledImage(const char* name, int size) {
    auto* l = named(new QLabel, name);
    l->setFixedSize(size, size);
    return l;
}

// The owner is the action's parent and so deletes it; the menu merely lists it. Without a key the
// action is left with no shortcut.
QAction* action(QWidget* owner, QMenu* menu, const char* name, const QString& text,
                const QKeySequence& key = {}) {
    auto* a = named(new QAction(text, owner), name);
    if (!key.isEmpty())
        a->setShortcut(key);
    menu->addAction(a);
    return a;
}

} // namespace

// The order matters. The build methods fill the member pointers, and createLeds and the size
// policy loop at the end use those pointers, so both must come after the left column, the three
// pages and the bottom strip have been built.
void TfmMain::buildControls() {
    auto* central = new QWidget;
    // The designed client width: room for the texts of either language, so
    // the window is as wide in every language and state.
    central->setMinimumWidth(kClientWidth);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(4, 4, 4, 4);
    // Aligned to the top, so that the column keeps its natural height when the pages beside it are
    // taller.
    grid->addWidget(buildLeftColumn(), 0, 0, Qt::AlignTop);
    MainPageControl = named(new QTabWidget, "MainPageControl");
    MainPageControl->addTab(buildDemodulatorPage(), QStringLiteral("Демодулятор"));
    MainPageControl->addTab(buildDecoderPage(), QStringLiteral("Декодер"));
    MainPageControl->addTab(buildRecordPage(), QStringLiteral("Запись"));
    grid->addWidget(MainPageControl, 0, 1);
    // Spans both grid columns and therefore runs under the channel column as well as the pages.
    grid->addWidget(buildBottomStrip(), 1, 0, 1, 2);
    // The window takes ownership of the central widget, and through it of everything placed in its
    // layouts.
    setCentralWidget(central);
    buildMenus();
    buildPopup();
    buildTimers();
    createLeds();
    guardWheel(this);
    // One fixed size in every mode and state: the controls that a mode or a
    // choice shows or hides keep their place when hidden, so the window
    // never grows or shrinks under the operator.
    for (QWidget* w : std::initializer_list<QWidget*>{
             bUWord, pnlUWLeds, sgModCodeStat, stPLL, cbPLL, stModulation, cbModulation, GroupBox1, pnlFilePath,
             pnlShmem, lblShMem, cbShMemCH, pnlNetwork, pnlNetworkStatus, gbDelayedWriteMode, gbBitOrder, sbRRU1,
             sbRRU2, lblDecScrambler, edDecScrambler, chbDwScrEn, lblDecPackLength, edDecPackLength}) {
        // sizePolicy() returns a copy, so the changed policy has to be written back. A new control
        // that is shown and hidden at run time belongs in this list, otherwise the window changes
        // size with it.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // Holds the window at the size its layout asks for and stops the operator from resizing it.
    // The size still follows the contents: a longer caption can widen the window, while the
    // minimum width of the central widget keeps it from becoming narrower.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Builds the channel LEDs and list, the unique-word button and the area below it. Despite its
// name, TabControl1 is a plain frame without tabs.
QWidget* TfmMain::buildLeftColumn() {
    TabControl1 = panel("TabControl1");
    auto* column = new QVBoxLayout(TabControl1);
    column->setContentsMargins(0, 0, 0, 0);

    auto* channels = new QHBoxLayout;
    channels->setSpacing(2);
    auto* leds = new QVBoxLayout;
    leds->setSpacing(0);
    // One pixel above and below matches a list frame one pixel wide, so the first LED row starts
    // level with the first list item.
    leds->setContentsMargins(0, 1, 0, 1);
    for (int ch = 0; ch < 8; ++ch) {
        // The LED is created with an empty name because its number is part of the name, which is
        // set on the next line: imgLedMatrix0 to imgLedMatrix7.
        imgLedMatrix[ch] = ledImage("", 18);
        imgLedMatrix[ch]->setObjectName(QStringLiteral("imgLedMatrix%1").arg(ch));
        // The LED is 18 pixels and the row 23, so a wrapper widget of the full row height centres
        // it and leaves 5 pixels to share above and below.
        auto* row = new QWidget;
        row->setFixedHeight(kChannelRowHeight);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(imgLedMatrix[ch], 0, Qt::AlignCenter);
        leds->addWidget(row);
    }
    channels->addLayout(leds);

    clbSelectChannel = named(new QListWidget, "clbSelectChannel");
    // Counts from 1 for the caption only. The item "1 канал" is list row 0 and stands beside
    // imgLedMatrix[0], so row and LED index agree while the caption is one higher.
    for (int ch = 1; ch <= 8; ++ch) {
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(QStringLiteral("%1 канал").arg(ch), clbSelectChannel);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The check box is drawn only once the item has a check state; the user-checkable flag
        // alone does not show one.
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, kChannelRowHeight));
    }
    clbSelectChannel->setUniformItemSizes(true);
    clbSelectChannel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbSelectChannel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall enough for all eight items plus the frame at top and bottom: 8 * 23 + 2 * 1 = 186
    // pixels with a frame of one pixel. That is why both scroll bars can be switched off without
    // hiding a channel.
    clbSelectChannel->setFixedSize(100, 8 * kChannelRowHeight + 2 * clbSelectChannel->frameWidth());
    // With this policy a right click only emits customContextMenuRequested. No menu opens unless a
    // connected slot opens it; the same holds for tsDem.
    clbSelectChannel->setContextMenuPolicy(Qt::CustomContextMenu);
    channels->addWidget(clbSelectChannel);
    column->addLayout(channels);

    bUWord = named(new QPushButton(QStringLiteral("Уникальное слово")), "bUWord");
    column->addWidget(bUWord);

    pnlUWLeds = panel("pnlUWLeds");
    auto* uw = new QGridLayout(pnlUWLeds);
    uw->setContentsMargins(2, 2, 2, 2);
    uw->setSpacing(4);
    // One grid row per channel: the caption in column 0 and four LEDs in columns 1 to 4. The
    // captions count from 1 and the names from 0, so lblChNum0 reads "CH 1".
    for (int ch = 0; ch < 8; ++ch) {
        lblChNum[ch] = new QLabel(QStringLiteral("CH %1").arg(ch + 1));
        lblChNum[ch]->setObjectName(QStringLiteral("lblChNum%1").arg(ch));
        uw->addWidget(lblChNum[ch], ch, 0);
        for (int word = 0; word < 4; ++word) {
            QLabel* led = ledImage("", 14);
            led->setObjectName(QStringLiteral("imgLedCHUW%1").arg(ch * 4 + word));
            // The LEDs lie in one flat array, channel by channel. Channel index 2 and word 3 give
            // 2 * 4 + 3 = 11. createLeds uses the same numbering.
            imgLedCHUW[ch * 4 + word] = led;
            uw->addWidget(led, ch, 1 + word);
        }
    }

    // The initial single row is only a placeholder; sizeCodeRateGrid sets the real row count and
    // all the sizes.
    sgModCodeStat = named(new QTableWidget(1, 5), "sgModCodeStat");
    sgModCodeStat->horizontalHeader()->hide();
    sgModCodeStat->verticalHeader()->hide();
    sgModCodeStat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgModCodeStat->setSelectionMode(QAbstractItemView::NoSelection);
    sgModCodeStat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgModCodeStat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized before it is hidden. Because buildControls makes the hidden table keep its size, the
    // shared place has room for nine rows from the start, and switching to the table does not move
    // anything.
    sizeCodeRateGrid(9);
    sgModCodeStat->hide();
    // The unique-word LEDs and the DirectWay statistics share one place.
    auto* sharedPlace = new QGridLayout;
    sharedPlace->setContentsMargins(0, 0, 0, 0);
    sharedPlace->addWidget(pnlUWLeds, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    sharedPlace->addWidget(sgModCodeStat, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addLayout(sharedPlace);
    column->addStretch();
    return TabControl1;
}

// Builds the demodulator settings as a form of two columns, caption and field, counted by one
// running row number. Controls that need the full width are added directly and advance the same
// counter.
QWidget* TfmMain::buildDemodulatorPage() {
    tsDem = named(new QWidget, "tsDem");
    tsDem->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* page = new QVBoxLayout(tsDem);
    QGroupBox* gbDEM = group("gbDEM", QStringLiteral(" Настройки демодулятора "));
    auto* form = new QGridLayout(gbDEM);
    int row = 0;
    // Captures the row counter by reference, so each call moves on the counter that the direct
    // addWidget calls further down go on using.
    const auto addRow = [&](QLabel* caption, QWidget* field) {
        form->addWidget(caption, row, 0);
        form->addWidget(field, row, 1);
        ++row;
    };
    edCentralFreq = edit("edCentralFreq", 110);
    addRow(label("StaticText19", QStringLiteral("Центральная частота, мГц")), edCentralFreq);

    edCarrierFreq = edit("edCarrierFreq", 110);
    sbMCarrFreq = new TSpinButton(QStringLiteral("sbMCarrFreq"));
    // A form row takes a single field widget, so the frequency edit and its spin button are packed
    // into one container first.
    auto* carrier = new QWidget;
    auto* carrierRow = new QHBoxLayout(carrier);
    carrierRow->setContentsMargins(0, 0, 0, 0);
    carrierRow->setSpacing(2);
    carrierRow->addWidget(edCarrierFreq);
    carrierRow->addWidget(sbMCarrFreq);
    carrierRow->addStretch();
    addRow(label("StaticText11", QStringLiteral("Несущая, кГц")), carrier);

    edFarawayBand = edit("edFarawayBand", 110);
    addRow(label("StaticText12", QStringLiteral("Тактовая, кГц")), edFarawayBand);
    cbFilter = combo("cbFilter", {QStringLiteral("IBS"), QStringLiteral("Nyq - 0.2"), QStringLiteral("Nyq - 0.25"),
                                  QStringLiteral("Nyq - 0.3"), QStringLiteral("Nyq - 0.4"), QStringLiteral("Nyq - 0.5"),
                                  QStringLiteral("Nyq - 0.6"), QStringLiteral("Nyq - 0.4 н.ф."),
                                  QStringLiteral("Nyq - 0.6 н.ф."), QStringLiteral("Широкий")});
    addRow(label("StaticText13", QStringLiteral("Фильтр")), cbFilter);
    // This caption is kept in a member, unlike most others on the page, because it is in the list
    // of controls that come and go: it has to disappear together with cbPLL. The same goes for
    // stModulation.
    stPLL = label("stPLL", QStringLiteral("Полоса ФАПЧ"));
    cbPLL = combo("cbPLL", {QStringLiteral("1/12"), QStringLiteral("1/25"), QStringLiteral("1/50"), QStringLiteral("1/100")});
    addRow(stPLL, cbPLL);
    edTuneStep = edit("edTuneStep", 110);
    addRow(label("StaticText15", QStringLiteral("Шаг перестройки, кГц")), edTuneStep);
    stModulation = label("stModulation", QStringLiteral("Модуляция"));
    cbModulation = combo("cbModulation", {QStringLiteral("ФМ2"), QStringLiteral("pi/2-ФМ2"), QStringLiteral("ФМ4"),
                                          QStringLiteral("ФМ8"), QStringLiteral("КАМ16")});
    addRow(stModulation, cbModulation);

    pnlDemOpt0 = panel("pnlDemOpt0");
    auto* options = new QGridLayout(pnlDemOpt0);
    options->setContentsMargins(0, 0, 0, 0);
    chbCarrierTracking = check("chbCarrierTracking", QStringLiteral("Слежение за несущей"));
    chbClockTracking = check("chbClockTracking", QStringLiteral("Слежение за тактовой"));
    options->addWidget(chbCarrierTracking, 0, 0, 1, 2);
    options->addWidget(chbClockTracking, 1, 0, 1, 2);
    // The item order fixes the indexes: 0 is "Нормальный", 1 "Импульсный" and 2
    // "Пользовательский", the last being also the title of GroupBox1.
    cbRegARU2 = combo("cbRegARU2", {QStringLiteral("Нормальный"), QStringLiteral("Импульсный"),
                                    QStringLiteral("Пользовательский")});
    options->addWidget(label("StaticText1", QStringLiteral("Режим АРУ 2")), 2, 0);
    options->addWidget(cbRegARU2, 2, 1);
    GroupBox1 = group("GroupBox1", QStringLiteral("Пользовательский"));
    auto* user = new QGridLayout(GroupBox1);
    edTHi = edit("edTHi", 50);
    edTLo = edit("edTLo", 50);
    edARUCoef = edit("edARUCoef", 50);
    // Two rows: the time constants side by side, then the coefficient.
    user->addWidget(label("Label15", QStringLiteral("Пост. вр. 1")), 0, 0);
    user->addWidget(edTHi, 0, 1);
    user->addWidget(label("Label14", QStringLiteral("Пост. вр. 2")), 0, 2);
    user->addWidget(edTLo, 0, 3);
    user->addWidget(label("Label13", QStringLiteral("Коэфф. АРУ2")), 1, 0);
    user->addWidget(edARUCoef, 1, 1);
    // Starts hidden, in step with cbRegARU2, which starts at "Нормальный". Its space stays
    // reserved, because buildControls sets its policy to keep the size.
    GroupBox1->hide();
    options->addWidget(GroupBox1, 3, 0, 1, 2);
    form->addWidget(pnlDemOpt0, row++, 0, 1, 2);

    cbDECInv = check("cbDECInv", QStringLiteral("Инверсия спектра"));
    form->addWidget(cbDECInv, row++, 0, 1, 2);
    CheckBox2 = check("CheckBox2", QStringLiteral("Перестановка подканалов"));
    // This box is not among the controls that keep their size when hidden, so its row takes no
    // height.
    CheckBox2->hide(); // hidden in the designed window
    form->addWidget(CheckBox2, row++, 0, 1, 2);

    page->addWidget(gbDEM);
    page->addStretch();
    return tsDem;
}

// Places the scrambler in row 0, the packet length in row 1 and the header box in row 2. The grid
// itself is kept in the member decGrid, so its layout can still be reached after this method
// returns.
QWidget* TfmMain::buildDecoderPage() {
    tsDec = named(new QWidget, "tsDec");
    auto* page = new QVBoxLayout(tsDec);
    QGroupBox* gbDec = group("gbDec", QStringLiteral(" Настройки декодера "));
    decGrid = new QGridLayout(gbDec);
    lblDecScrambler = label("lblDecScrambler", QStringLiteral("Установка скремблера"));
    edDecScrambler = edit("edDecScrambler", 70);
    // Longer text is cut to four characters, whether it is typed, pasted or set by the program.
    edDecScrambler->setMaxLength(4);
    // Has no caption of its own; it stands in the scrambler row, right after the edit field.
    chbDwScrEn = check("chbDwScrEn", QString());
    lblDecPackLength = label("lblDecPackLength", QStringLiteral("Общая длина пакета"));
    edDecPackLength = edit("edDecPackLength", 70);
    chbHeader = check("chbHeader", QStringLiteral("Header"));
    decGrid->addWidget(lblDecScrambler, 0, 0);
    decGrid->addWidget(edDecScrambler, 0, 1);
    decGrid->addWidget(chbDwScrEn, 0, 2);
    decGrid->addWidget(lblDecPackLength, 1, 0);
    decGrid->addWidget(edDecPackLength, 1, 1);
    decGrid->addWidget(chbHeader, 2, 0, 1, 3);
    // The empty fourth column takes the spare width, so the fields stay next to their captions.
    decGrid->setColumnStretch(3, 1);
    page->addWidget(gbDec);
    page->addStretch();
    return tsDec;
}

// The running row counter gives the source, destination, buffer size and amount recorded rows 0 to
// 3. The destination panels use 4 and 5, the delayed-write and bit order groups share 6, the
// viewer buttons take 7, and start and stop 8.
QWidget* TfmMain::buildRecordPage() {
    tsRec = named(new QWidget, "tsRec");
    auto* page = new QVBoxLayout(tsRec);
    QGroupBox* gbRec = group("gbRec", QStringLiteral("Запись сигнала"));
    auto* form = new QGridLayout(gbRec);
    int row = 0;
    // As in the other boxes, the position in the list is the index: "АЦП - 16 бит" is 0 and
    // "Декодер" is 3.
    cbRecSource = combo("cbRecSource", {QStringLiteral("АЦП - 16 бит"), QStringLiteral("I/Q - 8 бит"),
                                        QStringLiteral("I/Q - 16 бит"), QStringLiteral("Декодер")});
    form->addWidget(label("StaticText28", QStringLiteral("Формат")), row, 0);
    form->addWidget(cbRecSource, row++, 1);
    cbRecDest = combo("cbRecDest", {QStringLiteral("Файл"), QStringLiteral("Общая память"), QStringLiteral("Удаленный хост")});
    form->addWidget(label("StaticText30", QStringLiteral("Назначение")), row, 0);
    form->addWidget(cbRecDest, row++, 1);
    StaticText2 = label("StaticText2", QStringLiteral("Размер буфера"));
    // Each size is half the one before it, so index i stands for 131072 >> i; index 3, for
    // example, gives 16384. The largest size is the initial choice.
    cbRecBufSize = combo("cbRecBufSize", {QStringLiteral("131072"), QStringLiteral("65536"), QStringLiteral("32768"),
                                          QStringLiteral("16384"), QStringLiteral("8192")});
    form->addWidget(StaticText2, row, 0);
    form->addWidget(cbRecBufSize, row++, 1);
    edRec = edit("edRec");
    edRec->setReadOnly(true);
    form->addWidget(label("StaticText3", QStringLiteral("Записано")), row, 0);
    form->addWidget(edRec, row++, 1);

    // The file and shared-memory panels and the network panels take turns in
    // the same two rows, as the destination says.
    const int destinationRow = row;
    // Shares row 4 with pnlNetwork, while pnlShmem shares row 5 with pnlNetworkStatus. Widgets in
    // one cell lie on top of each other, so only one of each pair may be visible at a time. This
    // method hides none of them.
    pnlFilePath = panel("pnlFilePath");
    auto* file = new QHBoxLayout(pnlFilePath);
    file->setContentsMargins(0, 0, 0, 0);
    edRecFileName = edit("edRecFileName");
    sbRecFileName = named(new QToolButton, "sbRecFileName");
    sbRecFileName->setText(QStringLiteral("..."));
    file->addWidget(label("StaticText31", QStringLiteral("Имя файла")));
    file->addWidget(edRecFileName, 1);
    file->addWidget(sbRecFileName);
    form->addWidget(pnlFilePath, destinationRow, 0, 1, 2);

    pnlShmem = panel("pnlShmem");
    auto* shmem = new QHBoxLayout(pnlShmem);
    shmem->setContentsMargins(0, 0, 0, 0);
    lblShMem = label("lblShMem", QStringLiteral("Канал libtarvo"));
    // The texts run from "0" to "15", so the selected index and the channel number shown are the
    // same.
    QStringList channels;
    for (int i = 0; i < 16; ++i)
        channels << QString::number(i);
    cbShMemCH = combo("cbShMemCH", channels);
    shmem->addWidget(lblShMem);
    shmem->addWidget(cbShMemCH);
    shmem->addStretch();
    form->addWidget(pnlShmem, destinationRow + 1, 0, 1, 2);

    pnlNetwork = panel("pnlNetwork");
    auto* network = new QHBoxLayout(pnlNetwork);
    network->setContentsMargins(0, 0, 0, 0);
    lblNWIP = label("lblNWIP", QStringLiteral("IP адрес"));
    edIPAddr = edit("edIPAddr");
    // The limited broadcast address of IPv4, which stands for all hosts on the local network
    // rather than for one receiver.
    edIPAddr->setText(QStringLiteral("255.255.255.255"));
    network->addWidget(lblNWIP);
    network->addWidget(edIPAddr, 1);
    form->addWidget(pnlNetwork, destinationRow, 0, 1, 2);

    pnlNetworkStatus = panel("pnlNetworkStatus");
    auto* status = new QGridLayout(pnlNetworkStatus);
    status->setContentsMargins(0, 0, 0, 0);
    ednwMode = edit("ednwMode");
    ednwMode->setReadOnly(true);
    edNWStatus = edit("edNWStatus");
    edNWStatus->setReadOnly(true);
    status->addWidget(label("lblNetMode", QStringLiteral("Режим")), 0, 0);
    status->addWidget(ednwMode, 0, 1);
    status->addWidget(label("lblNWStatus", QStringLiteral("Статус")), 1, 0);
    status->addWidget(edNWStatus, 1, 1);
    form->addWidget(pnlNetworkStatus, destinationRow + 1, 0, 1, 2);
    // Steps past both shared rows. The panels were placed relative to destinationRow and did not
    // advance the counter themselves.
    row = destinationRow + 2;

    gbDelayedWriteMode = group("gbDelayedWriteMode", QString());
    auto* delayed = new QGridLayout(gbDelayedWriteMode);
    CheckBox1 = check("CheckBox1", QStringLiteral("Режим отложенной записи"));
    ComboBox3 = combo("ComboBox3", {QStringLiteral("1 Mb"), QStringLiteral("32 Mb"), QStringLiteral("128 Mb"),
                                    QStringLiteral("256 Mb"), QStringLiteral("512 Mb")});
    delayed->addWidget(CheckBox1, 0, 0, 1, 2);
    delayed->addWidget(label("Label11", QStringLiteral("Размер пересылки")), 1, 0);
    delayed->addWidget(ComboBox3, 1, 1);
    // The delayed-write group (one demodulated-data channel) and the bit
    // order group (iDirect, A-TDMA: one per channel) never show together.
    form->addWidget(gbDelayedWriteMode, row, 0, 1, 2, Qt::AlignTop);

    gbBitOrder = group("gbBitOrder", QStringLiteral("Порядок упаковки"));
    auto* bits = new QVBoxLayout(gbBitOrder);
    chbReverseBits = check("chbReverseBits", QStringLiteral("Разворот байта"));
    bits->addWidget(chbReverseBits);
    // The row advances only here. The delayed-write group above was added without the increment so
    // that both land in the same cell; both are aligned to the top, so the shorter one is not
    // stretched to the height of the other.
    form->addWidget(gbBitOrder, row++, 0, 1, 2, Qt::AlignTop);

    QGroupBox* gbMLookup = group("gbMLookup", QStringLiteral("Прсмотр"));
    auto* viewers = new QHBoxLayout(gbMLookup);
    bMSignal = named(new QPushButton(QStringLiteral("Сигнал")), "bMSignal");
    bMBitFlow = named(new QPushButton(QStringLiteral("Бит. поток")), "bMBitFlow");
    viewers->addWidget(bMSignal);
    viewers->addWidget(bMBitFlow);
    form->addWidget(gbMLookup, row++, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    bRecStart = named(new QPushButton(QStringLiteral("Пуск")), "bRecStart");
    bRecStop = named(new QPushButton(QStringLiteral("Стоп")), "bRecStop");
    buttons->addWidget(bRecStart);
    buttons->addWidget(bRecStop);
    form->addLayout(buttons, row++, 0, 1, 2);

    page->addWidget(gbRec);
    page->addStretch();
    return tsRec;
}

// Builds the gain readings and the decoder measurements side by side. The frame is not kept in a
// member: the caller places it, and afterwards it can be found by its object name.
QWidget* TfmMain::buildBottomStrip() {
    QFrame* strip = panel("TabControl2");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);

    gbAru = group("gbAru", QStringLiteral("Режимы АРУ"));
    auto* gain = new QGridLayout(gbAru);
    Label2 = label("Label2", QString());
    chbRru1 = check("chbRru1", QStringLiteral("РРУ1"));
    edAru1Hard = edit("edAru1Hard", 120);
    // The gain and error readings are read-only: the operator can select and copy them, but only
    // the program changes them.
    edAru1Hard->setReadOnly(true);
    edAru1Soft = edit("edAru1Soft", 60);
    edAru1Soft->setReadOnly(true);
    sbRRU1 = new TSpinButton(QStringLiteral("sbRRU1"));
    // An explicit hide() survives being added to a layout and the showing of the window, so the
    // spin button stays away until it is shown by a call. The same applies to sbRRU2.
    sbRRU1->hide();
    chbRru2 = check("chbRru2", QStringLiteral("РРУ2"));
    edAru2 = edit("edAru2", 120);
    edAru2->setReadOnly(true);
    sbRRU2 = new TSpinButton(QStringLiteral("sbRRU2"));
    sbRRU2->hide();
    pbiLedRectangle1 = ledImage("pbiLedRectangle1", 18);
    gain->addWidget(Label2, 0, 0, 1, 4);
    gain->addWidget(chbRru1, 1, 0);
    gain->addWidget(edAru1Hard, 1, 1);
    gain->addWidget(edAru1Soft, 1, 2);
    gain->addWidget(sbRRU1, 1, 3);
    gain->addWidget(pbiLedRectangle1, 1, 4);
    gain->addWidget(chbRru2, 2, 0);
    gain->addWidget(edAru2, 2, 1);
    // Column 2 stays empty in this row, so that the two spin buttons stand one above the other in
    // column 3.
    gain->addWidget(sbRRU2, 2, 3);
    // Sets a lower limit of 22 pixels for the spin button column, whether or not the buttons are
    // visible, so the LED in column 4 keeps its place.
    gain->setColumnMinimumWidth(3, 22);
    gain->setColumnStretch(5, 1); // the readings stay together at the left
    row->addWidget(gbAru);

    gbMeasure = group("gbMeasure", QStringLiteral("Измерения декодера"));
    auto* measure = new QGridLayout(gbMeasure);
    edDecErrors = edit("edDecErrors", 90);
    edDecErrors->setReadOnly(true);
    pbiLedDECSync = ledImage("pbiLedDECSync", 18);
    measure->addWidget(label("StaticText18", QStringLiteral("BER")), 0, 0);
    measure->addWidget(edDecErrors, 0, 1);
    measure->addWidget(pbiLedDECSync, 0, 2);
    measure->setColumnStretch(3, 1);
    row->addWidget(gbMeasure);
    return strip;
}

// Entries appear in the order in which they are added, so moving a line here moves the entry in
// the menu. The menus belong to the menu bar or to their parent menu, the actions to the window.
void TfmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    mFile = named(bar->addMenu(QStringLiteral("Файл")), "mFile");
    mOpenConf = action(this, mFile, "mOpenConf", QStringLiteral("Загрузить конфигурацию"), QKeySequence(Qt::CTRL | Qt::Key_O));
    mSaveConf = action(this, mFile, "mSaveConf", QStringLiteral("Сохранить конфигурацию"), QKeySequence(Qt::CTRL | Qt::Key_S));
    // A submenu, inserted between saving the configuration and synchronisation. The four entries
    // that follow are added to it and not to mFile.
    miUniqWord = named(mFile->addMenu(QStringLiteral("Уникальное слово")), "miUniqWord");
    miUwLoadAll = action(this, miUniqWord, "miUwLoadAll", QStringLiteral("Загрузить все"));
    miUwSaveAll = action(this, miUniqWord, "miUwSaveAll", QStringLiteral("Сохранить все"));
    miUwLoadCh = action(this, miUniqWord, "miUwLoadCh", QStringLiteral("Загрузить выбранный канал"));
    miUwSaveCh = action(this, miUniqWord, "miUwSaveCh", QStringLiteral("Сохранить выбранный канал"));
    nSyncHWCounters = action(this, mFile, "nSyncHWCounters", QStringLiteral("Синхронизация"));
    mConfig = action(this, mFile, "mConfig", QStringLiteral("Настройки"));
    mFile->addSeparator();
    mExit = action(this, mFile, "mExit", QStringLiteral("Выход"));

    mView = named(bar->addMenu(QStringLiteral("Просмотр")), "mView");
    mVectDiag = action(this, mView, "mVectDiag", QStringLiteral("Векторная диаграмма"), QKeySequence(Qt::Key_F5));
    mPanorama = action(this, mView, "mPanorama", QStringLiteral("Панорама"), QKeySequence(Qt::Key_F6));
    mSpectr = action(this, mView, "mSpectr", QStringLiteral("Спектр"), QKeySequence(Qt::Key_F7));
    mHistogram = action(this, mView, "mHistogram", QStringLiteral("Гистограмма"), QKeySequence(Qt::Key_F8));
    mBurstList = action(this, mView, "mBurstList", QStringLiteral("Список пакетов"), QKeySequence(Qt::Key_F9));

    mInf = named(bar->addMenu(QStringLiteral("Справка")), "mInf");
    mHelp = action(this, mInf, "mHelp", QStringLiteral("Помощь"), QKeySequence(Qt::Key_F1));
    mAbout = action(this, mInf, "mAbout", QStringLiteral("О программе"));

    // Windows that later parts of the console bring.
    for (QAction* later : {nSyncHWCounters, mConfig, mPanorama})
        later->setEnabled(false);
}

// The DirectWay code-rate grid: the designed widths (27, then 25 per code
// rate), wider when the font needs it, so that a count of 100 fits.
void TfmMain::sizeCodeRateGrid(int rows) {
    // Can be called again with another row count, since every size is recalculated from it. The
    // five columns are one for the channel and four for the code rates.
    sgModCodeStat->setRowCount(rows);
    sgModCodeStat->setColumnCount(5);
    // Measured with the font the table has at this moment. After a later change of font the sizes
    // no longer match until the method is called again.
    const QFontMetrics metrics(sgModCodeStat->font());
    const int padding = 8;
    const int numberWidth = std::max(27, metrics.horizontalAdvance(QStringLiteral("Кан")) + padding);
    // The widest of three values wins. If "100" needs 21 pixels, 21 + 8 = 29 replaces the designed
    // 25; if it needs 15, the sum is 23 and the column stays at 25.
    const int rateWidth = std::max({25, metrics.horizontalAdvance(QStringLiteral("4/5")) + padding,
                                    metrics.horizontalAdvance(QStringLiteral("100")) + padding});
    // At least 20 pixels, or the font height with 4 to spare: a font 18 pixels high gives rows of
    // 22.
    const int rowHeight = std::max(20, metrics.height() + 4);
    sgModCodeStat->setColumnWidth(0, numberWidth);
    for (int col = 1; col < 5; ++col)
        sgModCodeStat->setColumnWidth(col, rateWidth);
    // The vertical header governs the row heights even though it is hidden. The minimum is set to
    // the same value so that it neither overrides this height nor lets a row become smaller.
    sgModCodeStat->verticalHeader()->setDefaultSectionSize(rowHeight);
    sgModCodeStat->verticalHeader()->setMinimumSectionSize(rowHeight);
    const int frame = 2 * sgModCodeStat->frameWidth();
    // The table is exactly as large as its cells, which it must be because its scroll bars are
    // off. With the designed widths, nine rows of 20 pixels and a frame of one pixel this gives 27
    // + 4 * 25 + 2 = 129 by 9 * 20 + 2 = 182.
    sgModCodeStat->setFixedSize(numberWidth + 4 * rateWidth + frame, rows * rowHeight + frame);
}

// The returned action pointers are not stored, so the object names are what tells these entries
// apart later. Renaming one breaks any lookup by name.
void TfmMain::buildPopup() {
    // The window as parent only settles who deletes the menu. It is not part of the menu bar and
    // appears only when it is popped up.
    pmApplForAll = named(new QMenu(this), "pmApplForAll");
    action(this, pmApplForAll, "pmCarrFreq", QStringLiteral("Несущая частота"));
    action(this, pmApplForAll, "pmClockFreq", QStringLiteral("Тактовая частота"));
    action(this, pmApplForAll, "pmFilter", QStringLiteral("Фильтр"));
    action(this, pmApplForAll, "pmFapch", QStringLiteral("Полоса ФАПЧ"));
    action(this, pmApplForAll, "pmPerStep", QStringLiteral("Шаг перестройки"));
    action(this, pmApplForAll, "pmClockMon", QStringLiteral("Слежение за тактовой"));
    action(this, pmApplForAll, "pmCarrMon", QStringLiteral("Слежение за несущей"));
    pmApplForAll->addSeparator();
    action(this, pmApplForAll, "N3", QStringLiteral("Выделить все"));
    action(this, pmApplForAll, "N4", QStringLiteral("Убрать выделенные"));
}

// Creates the timers and sets their intervals in milliseconds, but starts none of them. Once
// started they repeat, since none is made single-shot: SyncTimer1 at 50 ms aims at 20 ticks a
// second, SyncTimer6 at one.
void TfmMain::buildTimers() {
    const auto timer = [this](const char* name, int interval) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(interval);
        return t;
    };
    SyncTimer1 = timer("SyncTimer1", 50);
    SyncTimer2 = timer("SyncTimer2", 100);
    SyncTimer4 = timer("SyncTimer4", 500);
    SyncTimer6 = timer("SyncTimer6", 1000);
    SyncTimer7 = timer("SyncTimer7", 250);
}

// Each LED object is given a label that must already exist, hence the late call in buildControls.
// The objects belong to the window's unique_ptr members and the labels to Qt; on destruction the
// members go first, before the base class deletes the child widgets, so the labels outlive the LED
// objects.
void TfmMain::createLeds() {
    for (int ch = 0; ch < 8; ++ch)
        iLedMatrix1[ch] = std::make_unique<TMyLedRect>(imgLedMatrix[ch], led::kLime, led::kDarkGreen, false);
    // 32 is 8 channels times 4 words, in the order ch * 4 + word that buildLeftColumn used to fill
    // imgLedCHUW. A change in the number of words has to be made in both places.
    for (int i = 0; i < 32; ++i)
        iLedCHUW[i] = std::make_unique<TMyLedRect>(imgLedCHUW[i], led::kLime, led::kDarkGreen, false);
    // Grey until the first gain reading says whether the ADC is overloaded.
    iLedRectangle1 = std::make_unique<TMyLedRect>(pbiLedRectangle1, led::kLime, led::kGrey, false);
    iLedDECSync = std::make_unique<TMyLedRect>(pbiLedDECSync, led::kLime, led::kDarkGreen, false);
}

} // namespace ardyn
