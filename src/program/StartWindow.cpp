/*
 * Builds the start menu and carries it from being shown to a connection request. A show caused by
 * the program itself leads to FormShow, which fills the table through Rescan and picks a row from
 * the launch parameters or, without them, from the saved default. A picked row starts
 * ReadyToConnectTimer, whose click takes the same path through btnConnectClick as the operator's
 * own. One number ties the parts together: it is the index in DevArr, the table row and the
 * button's id in rowButtons_, so Rescan rebuilds all three at once.
 */
#include "program/StartWindow.h"

#include "app/AppContext.h"
#include "app/MessageLog.h"
#include "app/NumberText.h"
#include "console_logic/BoardNames.h"
#include "console_logic/ProgramSettings.h"
#include "window_kit/texts/WindowText.h"
#include "program/DevParamWindow.h"
#include "window_kit/WindowTexts.h"
#include "platform/Privileges.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <QVBoxLayout>

#include <algorithm>

namespace ardyn {

namespace {

// The order matters: rowToggled paints from ColNumber up to, but not including, ColStatus.
// ColSelect holds a cell widget and no item, and ColStatus keeps its ready or busy colour.
enum Column { ColSelect, ColNumber, ColType, ColSerial, ColStatus, ColumnCount };

const QColor kReady(0x00, 0xFF, 0x00); // lime
const QColor kBusy(0xFF, 0x00, 0x00);  // red

struct ModeButton {
    const char* name;
    const char* caption;
    TmTDMA mode;
};
// The mode doubles as the button's id in modeButtons_, which lets checkMode and checkedMode
// convert with a plain lookup.
const ModeButton kModes[] = {
    {"rbCH4", "TDMA-MCH", tmMCH},         {"rbSW", "TDMA-SW", tmSkyWan},  {"rbDW", "TDMA-DW", tmDirectWay},
    {"rbIDirect", "TDMA-IDIR", tmIDirect}, {"rbATdma", "A-TDMA", tmATdma},
};

QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

TfmRun::TfmRun(AppContext& ctx, TBoardLibraries& libs, TProgramSettings& settings, TfmDevParam& devParam,
               QWidget* parent)
    : QWidget(parent), ctx_(ctx), libs_(libs), settings_(settings), devParam_(devParam) {
    setObjectName(QStringLiteral("TfmRun"));
    setWindowTitle(QStringLiteral("TDMA (DW/4CH/SW) start menu"));
    // Set here so that it can be replaced before the first show; FormShow skips the test when the
    // function is empty.
    privilegeTest = [] { return userMayOperateBoards(); };

    auto* column = new QVBoxLayout(this);
    memConnectDev = new QLabel(QStringLiteral("Подключение к устройству..."));
    memConnectDev->setObjectName(QStringLiteral("memConnectDev"));
    memConnectDev->setAlignment(Qt::AlignCenter);
    memConnectDev->hide();
    column->addWidget(memConnectDev);

    asgRunDevGrid = new QTableWidget(0, ColumnCount);
    asgRunDevGrid->setObjectName(QStringLiteral("asgRunDevGrid"));
    asgRunDevGrid->verticalHeader()->hide();
    asgRunDevGrid->setSelectionMode(QAbstractItemView::NoSelection);
    asgRunDevGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    asgRunDevGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    asgRunDevGrid->horizontalHeader()->setStretchLastSection(true);
    asgRunDevGrid->setMinimumSize(480, 160);
    column->addWidget(asgRunDevGrid, 1);
    rowButtons_ = new QButtonGroup(this);
    // Each radio button sits in a cell widget of its own, so Qt's exclusivity among siblings would
    // not link them; the group does.
    rowButtons_->setExclusive(true);
    connect(rowButtons_, &QButtonGroup::idToggled, this, &TfmRun::rowToggled);
    // A double click opens the record without checking the row's radio button, so a later
    // connection still goes to the checked row.
    connect(asgRunDevGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row < 0 || row >= static_cast<int>(DevArr.size()))
            return;
        SelectedDev = row;
        devParam_.setLanguage(0); // opened from here it always reads Russian
        devParam_.showRecord(DevArr[static_cast<std::size_t>(row)], this);
    });

    chbDefaultDev = new QCheckBox(QStringLiteral("Использовать это устройство по умолчанию"));
    chbDefaultDev->setObjectName(QStringLiteral("chbDefaultDev"));
    column->addWidget(chbDefaultDev);

    gbTdmaMode = new QGroupBox(QStringLiteral("Режим"));
    gbTdmaMode->setObjectName(QStringLiteral("gbTdmaMode"));
    auto* modes = new QHBoxLayout(gbTdmaMode);
    modeButtons_ = new QButtonGroup(this);
    for (const ModeButton& m : kModes) {
        auto* button = new QRadioButton(QString::fromLatin1(m.caption));
        button->setObjectName(QString::fromLatin1(m.name));
        modeButtons_->addButton(button, m.mode);
        modes->addWidget(button);
    }
    column->addWidget(gbTdmaMode);

    auto* buttons = new QHBoxLayout;
    btnConnect = new QPushButton(QStringLiteral("Запуск устройства"));
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    // Stays disabled until rowToggled sees a checked row.
    btnConnect->setEnabled(false);
    btnRescan = new QPushButton(QStringLiteral("Поиск устройств"));
    btnRescan->setObjectName(QStringLiteral("btnRescan"));
    btnExit = new QPushButton(QStringLiteral("Выход"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnRescan);
    buttons->addStretch();
    buttons->addWidget(btnExit);
    column->addLayout(buttons);

    ReadyToConnectTimer = new QTimer(this);
    ReadyToConnectTimer->setObjectName(QStringLiteral("ReadyToConnectTimer"));
    ReadyToConnectTimer->setInterval(100);
    connect(ReadyToConnectTimer, &QTimer::timeout, this, [this] {
        // The timer repeats by default, so it is stopped before the click; otherwise it could fire
        // again while a question opened by the click is waiting for its answer.
        ReadyToConnectTimer->stop();
        btnConnect->click();
    });
    connect(btnConnect, &QPushButton::clicked, this, &TfmRun::btnConnectClick);
    connect(btnRescan, &QPushButton::clicked, this, &TfmRun::Rescan);
    connect(btnExit, &QPushButton::clicked, this, &TfmRun::exitRequested);
}

void TfmRun::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window,
    // and must not probe the boards again. The zero timer lets the show finish first, and the
    // visibility test covers a window hidden in the meantime.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                FormShow();
        });
}

// Closing counts as the exit button does. The signal is needed because main turns off quitting on
// the last closed window.
void TfmRun::closeEvent(QCloseEvent* event) {
    event->accept();
    emit exitRequested();
}

void TfmRun::FormShow() {
    const TLaunchState& launch = ctx_.launch;
    // This only warns; the boards are listed and may be chosen all the same.
    if (privilegeTest && !privilegeTest())
        showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(208));
    chbDefaultDev->setChecked(settings_.UseDefaultDev);
    // Kept so that btnConnectClick can tell a box ticked during this show from one that was
    // already on.
    UseDefaultDevParamOldState = settings_.UseDefaultDev;
    checkMode(ctx_.dev.CurrentTdmaMode);
    Rescan();
    const bool automatic = settings_.UseDefaultDev || launch.AutoConnect;
    if (automatic) {
        // btnConnect is not among the controls disabled here, since the timer's click() has no
        // effect on a disabled button.
        setControlsEnabled(false);
        memConnectDev->show();
    }

    int chosen = -1;
    TCmdLineParam& cmd = ctx_.launch.CmdLineParam;
    if (launch.AutoConnect) {
        checkMode(cmd.TdmaMode);
        // The ardyn:: prefix is required: inside the class the plain name finds the member
        // chooseRow(int), which marks a row instead of searching for one.
        chosen = ardyn::chooseRow(DevArr, launch.DemoMode, true, cmd.ConnType, cmd.DevSN, cmd.DevType, cmd.DevIndex,
                                  false, 0);
        // With ConnType 2 the board was named by type and index, so its serial number is filled in
        // from the row found. A serial column that is not a number leaves DevSN as it was.
        if (chosen >= 0 && !launch.DemoMode && cmd.ConnType == 2) {
            if (const auto serial = parseDecimalInt32(DevArr[static_cast<std::size_t>(chosen)].serialColumn))
                cmd.DevSN = *serial;
        }
    } else if (settings_.UseDefaultDev) {
        chosen = ardyn::chooseRow(DevArr, false, false, 0, -1, -1, -1, true, settings_.DefaultDevSerial);
        if (chosen >= 0) {
            cmd.DevSN = settings_.DefaultDevSerial;
            checkMode(settings_.DefaultTdmaMode);
        }
    }
    if (chosen >= 0)
        chooseRow(chosen);

    // The controls stay disabled while the timer runs; btnConnectClick gives them back if it stops
    // short of connecting, and boardRefused does if the board will not open.
    if (automatic && chosen >= 0) {
        ReadyToConnectTimer->start();
    } else {
        setControlsEnabled(true);
        memConnectDev->hide();
    }
    // A board named at launch, or the remembered default, that is not among
    // the boards: said in the window instead of a silent wait.
    const QString missing = automatic && chosen < 0 ? missingBoardText() : QString();
    // This must follow the call of missingBoardText, which still reads UseDefaultDev. Clearing the
    // old state as well makes the next tick of the box count as new, so that the board then
    // connected is saved as the default.
    if (settings_.UseDefaultDev && chosen < 0) {
        settings_.UseDefaultDev = false;
        UseDefaultDevParamOldState = false;
        chbDefaultDev->setChecked(false);
    }
    // Captions are applied before the missing-board text is set, so that they cannot overwrite it.
    TranslateRunUnit();
    memConnectDev->setStyleSheet(missing.isEmpty() ? QString() : QStringLiteral("color: red"));
    if (!missing.isEmpty()) {
        memConnectDev->setText(missing);
        memConnectDev->show();
        if (unattendedRequested()) {
            // Nobody is there to choose another board: the start has failed.
            std::fprintf(stderr, "ardyn-console: %s\n", qUtf8Printable(missing));
            // Deferred to the event loop so that FormShow has completed, showCount_ included,
            // before a receiver starts ending the program.
            QTimer::singleShot(0, this, [this] { emit unattendedStartFailed(); });
        }
    }
    ++showCount_;
}

QString TfmRun::missingBoardText() const {
    const TLaunchState& launch = ctx_.launch;
    const TCmdLineParam& cmd = launch.CmdLineParam;
    const TStringsClass& s = ctx_.Strings;
    if (launch.AutoConnect && !launch.DemoMode) {
        // The text follows the way the board was named: 1 is by serial number, 2 by type and
        // index. Other kinds give an empty text, and so no message.
        if (cmd.ConnType == 1)
            return s.ownText(TOwnText::NoBoardWithSerial).arg(cmd.DevSN);
        if (cmd.ConnType == 2)
            return s.ownText(TOwnText::NoBoardOfTypeAndIndex)
                .arg(boardTypeText(s, static_cast<std::uint8_t>(cmd.DevType)))
                .arg(cmd.DevIndex);
        return {};
    }
    if (!launch.AutoConnect && settings_.UseDefaultDev)
        return s.ownText(TOwnText::NoBoardWithSerial).arg(settings_.DefaultDevSerial);
    return {};
}

void TfmRun::Rescan() {
    btnConnect->setEnabled(false);
    // The column headers in English; the interface language's come with the next show.
    asgRunDevGrid->setHorizontalHeaderLabels(
        windowText(texts::runUnitTexts(), "asgRunDevGrid", texts::TextProperty::HeaderItems, 1).split(QLatin1Char('\n')));
    // The old buttons leave the group first because the new ones reuse their ids; otherwise
    // button(0) could still find the previous list's row 0.
    for (QAbstractButton* button : rowButtons_->buttons())
        rowButtons_->removeButton(button);
    asgRunDevGrid->setRowCount(0);
    // Without this, rowToggled would whiten a row of the new list that was never highlighted.
    highlightedRow_ = -1;

    DevArr = probeDevices(ctx_, libs_);
    const TStringsClass& s = ctx_.Strings;
    asgRunDevGrid->setRowCount(static_cast<int>(DevArr.size()));
    for (int row = 0; row < static_cast<int>(DevArr.size()); ++row) {
        const DevsParams& d = DevArr[static_cast<std::size_t>(row)];
        asgRunDevGrid->setItem(row, ColNumber, readOnlyItem(QString::number(d.DeviceNum)));
        asgRunDevGrid->setItem(row, ColType, readOnlyItem(boardTypeText(s, d.DevType)));
        asgRunDevGrid->setItem(row, ColSerial, readOnlyItem(d.serialColumn));
        QTableWidgetItem* status = readOnlyItem(s.GetStringByNum(d.isReady ? 205 : 204));
        status->setBackground(d.isReady ? kReady : kBusy);
        asgRunDevGrid->setItem(row, ColStatus, status);
        auto* radio = new QRadioButton;
        radio->setObjectName(QStringLiteral("rbRow%1").arg(row));
        auto* cell = new QWidget;
        auto* centre = new QHBoxLayout(cell);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(radio, 0, Qt::AlignCenter);
        asgRunDevGrid->setCellWidget(row, ColSelect, cell);
        // With the row as id, checkedId() can be used directly as an index into DevArr.
        rowButtons_->addButton(radio, row);
    }
}

void TfmRun::TranslateRunUnit() {
    applyWindowTexts(this, texts::runUnitTexts(), ctx_.UiLanguage);
}

// The row must be a valid index into DevArr. Checking the radio button runs rowToggled at once,
// which enables btnConnect before the timer needs it.
void TfmRun::chooseRow(int row) {
    if (QAbstractButton* radio = rowButtons_->button(row))
        radio->setChecked(true);
    ctx_.launch.CmdLineParam.DevNum = DevArr[static_cast<std::size_t>(row)].DeviceNum;
}

// Moving from row 0 to row 2 brings one call for each button, and the unchecked one is ignored.
// The other whitens columns 1 to 3 of row 0, paints the same columns of row 2 and sets
// highlightedRow_ to 2.
void TfmRun::rowToggled(int row, bool checked) {
    if (!checked)
        return;
    const QColor active = palette().color(QPalette::Active, QPalette::Highlight);
    for (int col = ColNumber; col < ColStatus; ++col) {
        if (highlightedRow_ >= 0 && highlightedRow_ < asgRunDevGrid->rowCount())
            asgRunDevGrid->item(highlightedRow_, col)->setBackground(Qt::white);
        asgRunDevGrid->item(row, col)->setBackground(active);
    }
    highlightedRow_ = row;
    btnConnect->setEnabled(true);
}

int TfmRun::checkedRow() const {
    // Gives -1 when no row is checked, which btnConnectClick tests before indexing DevArr.
    return rowButtons_->checkedId();
}

void TfmRun::checkMode(TmTDMA mode) {
    // A mode without a button leaves the present choice as it is.
    if (QAbstractButton* button = modeButtons_->button(mode))
        button->setChecked(true);
}

TmTDMA TfmRun::checkedMode() const {
    const int id = modeButtons_->checkedId();
    // With no button checked the id is -1, and tmMCH is taken instead.
    return id >= 0 ? static_cast<TmTDMA>(id) : tmMCH;
}

void TfmRun::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{asgRunDevGrid, btnRescan, btnExit, chbDefaultDev, gbTdmaMode})
        w->setEnabled(enabled);
}

// The list and the checked row are left alone here, so the operator can try the same board again
// or choose another.
void TfmRun::boardRefused(const QString& reason) {
    setControlsEnabled(true);
    memConnectDev->setStyleSheet(QStringLiteral("color: red"));
    memConnectDev->setText(reason);
    memConnectDev->show();
    show();
    raise();
}

void TfmRun::btnConnectClick() {
    const int r = checkedRow();
    settings_.UseDefaultDev = chbDefaultDev->isChecked();
    if (DevArr.empty() || r < 0) {
        setControlsEnabled(true);
        memConnectDev->hide();
        return;
    }
    const DevsParams& row = DevArr[static_cast<std::size_t>(r)];
    TDeviceState& dev = ctx_.dev;
    // A busy board is most likely in use elsewhere: connecting is not the default.
    if (!row.isReady &&
        !askYesNo(ctx_.messages(), MsgKind::Confirmation, ctx_.Strings.GetStringByNum(206), MsgAnswer::No)) {
        if (ctx_.launch.AutoConnect && unattendedRequested()) {
            // Nobody is there to choose another board.
            std::fprintf(stderr, "ardyn-console: the board named at launch is busy\n");
            emit unattendedStartFailed();
            return;
        }
        // Back to the operator (an automatic connection leaves the window usable).
        setControlsEnabled(true);
        memConnectDev->hide();
        return;
    }
    dev.DeviceTypeCode = row.DevType;
    // Only these type codes may go on to a connection. Type 17, for example, brings the error
    // message and returns the window to the operator.
    static const std::uint8_t kKnown[] = {16, 18, 19, 28, 29, 30, 255};
    if (std::find(std::begin(kKnown), std::end(kKnown), dev.DeviceTypeCode) == std::end(kKnown)) {
        showError(ctx_.messages(), ctx_.Strings.GetStringByNum(207));
        setControlsEnabled(true);
        memConnectDev->hide();
        return;
    }
    dev.CurrentTdmaMode = checkedMode();
    // The default is saved only when the box was newly ticked; with it already on, connecting to
    // another board keeps the saved serial and mode. If the serial is not a number, 0 is stored
    // and the default is switched off again, so it is not looked up at the next show.
    if (!UseDefaultDevParamOldState && settings_.UseDefaultDev) {
        const auto serial = parseDecimalInt32(row.serialColumn);
        settings_.DefaultDevSerial = serial.value_or(0);
        settings_.DefaultTdmaMode = dev.CurrentTdmaMode;
        if (!serial)
            settings_.UseDefaultDev = false;
    }
    SelectedDev = r;
    emit connectRequested(row.DeviceNum);
}

} // namespace ardyn
