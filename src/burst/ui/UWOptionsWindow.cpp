/*
 * Edits the unique words, mask, lengths and SW-7000 settings of the channels in a dialog that
 * works on copies in TmpChannelParam. Each showing reloads the copies and adapts the controls to
 * the current TDMA mode. SetToForm and GetFromForm move one channel between its copy and the
 * fields, and a channel change runs them in the order store, then show. Apply converts the copies
 * into formats and passes them to applyUWFormats. The SkyWAN variant, TmpSwMode, is a single value
 * shared by all channels.
 */
#include "burst/ui/UWOptionsWindow.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "window_kit/WindowParts.h"
#include "burst/ui/BitFieldWindow.h"
#include "burst/UWFormat.h"
#include "console_logic/ConversionError.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowTexts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ardyn {

namespace {

// Lower bounds for the dialog's width in setupSWControls: the narrow one serves SW-7000, where the
// unique word groups are hidden.
constexpr int kWidthStd = 629;
constexpr int kWidth7000 = 367;

QLabel* label(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Sets only the starting text and the width; the caller attaches the decimal key filter.
QLineEdit* decimalEdit(const char* name) {
    auto* e = new QLineEdit(QStringLiteral("0"));
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(90);
    return e;
}

QComboBox* combo(const char* name, const QStringList& items) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

} // namespace

TfmUWOptions::TfmUWOptions(TBurstHost host, QWidget* parent)
    : QDialog(parent), host_(std::move(host)), check_(host_.ctx), bits_(host_.ctx) {
    setObjectName(QStringLiteral("TfmUWOptions"));
    setWindowTitle(QStringLiteral("Параметры уникальных слов"));
    // Must exist before build(), because hexEdit and the decimal fields register with it there.
    keys_ = new TKeyFilter(check_, this);
    bitField_ = new TfmBitField(bits_, this);
    build();
}

TfmUWOptions::~TfmUWOptions() = default;

QLineEdit* TfmUWOptions::hexEdit(const char* name) {
    auto* e = new QLineEdit(QStringLiteral("FFFFFFFF"));
    e->setObjectName(QString::fromLatin1(name));
    // Eight hexadecimal digits are one 32-bit word, the size GetFromForm stores.
    e->setMaxLength(8);
    e->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDD")) + 16);
    keys_->hex(e);
    // Hexadecimal texts are upper case as they are typed.
    connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            // setText moves the cursor to the end, so its place is put back for typing in the
            // middle of a word. The call also emits textChanged again, but that pass finds the
            // text already in upper case and stops.
            const int pos = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(pos);
        }
    });
    return e;
}

void TfmUWOptions::build() {
    auto* outer = new QHBoxLayout(this);

    lbActiveChannel = makeChannelList(this, host_.hw);
    outer->addWidget(lbActiveChannel);

    auto* words = new QGridLayout;
    for (int k = 0; k < 4; ++k) {
        gbUW[k] = new QGroupBox(QStringLiteral("Уникальное слово %1").arg(k + 1));
        // Group and label names count from 1, the field names from 0: gbUW1 holds beUW0_CH0_I.
        // Code that looks widgets up by name depends on both.
        gbUW[k]->setObjectName(QStringLiteral("gbUW%1").arg(k + 1));
        auto* g = new QGridLayout(gbUW[k]);
        const QByteArray nameI = QStringLiteral("beUW%1_CH0_I").arg(k).toLatin1();
        const QByteArray nameQ = QStringLiteral("beUW%1_CH0_Q").arg(k).toLatin1();
        beUW_I[k] = hexEdit(nameI.constData());
        beUW_Q[k] = hexEdit(nameQ.constData());
        lblUW_I[k] = label(QStringLiteral("lblUW%1_I").arg(k + 1).toLatin1().constData(), QStringLiteral("(I)"));
        lblUW_Q[k] = label(QStringLiteral("lblUW%1_Q").arg(k + 1).toLatin1().constData(), QStringLiteral("(Q)"));
        int row = 0;
        for (auto [lbl, edit] : {std::pair{lblUW_I[k], beUW_I[k]}, std::pair{lblUW_Q[k], beUW_Q[k]}}) {
            auto* button = new QToolButton;
            // enableByMode finds some of these buttons by this name, as no member points to them;
            // a changed suffix would make it call setEnabled on a null pointer.
            button->setObjectName(edit->objectName() + QStringLiteral("_bits"));
            button->setText(QStringLiteral("…"));
            connect(button, &QToolButton::clicked, this, [this, edit = edit] { BitFieldOpen(edit); });
            g->addWidget(lbl, row, 0);
            g->addWidget(edit, row, 1);
            g->addWidget(button, row, 2);
            ++row;
        }
        // In SkyWAN each Q word follows its I word.
        connect(beUW_I[k], &QLineEdit::textChanged, this, [this] { SetQWordInSW(); });
        // Two groups to a row: k = 2, the third word, goes to row 1, column 0.
        words->addWidget(gbUW[k], k / 2, k % 2);
    }
    outer->addLayout(words);

    auto* right = new QVBoxLayout;
    auto* form = new QGridLayout;
    beMASK = hexEdit("beMASK");
    auto* maskButton = new QToolButton;
    maskButton->setObjectName(QStringLiteral("beMASK_bits"));
    maskButton->setText(QStringLiteral("…"));
    connect(maskButton, &QToolButton::clicked, this, [this] { BitFieldOpen(beMASK); });
    lblMask = label("lblMask", QStringLiteral("Маска уникального слова"));
    edPackLen = decimalEdit("edPackLen");
    edPreambleLen = decimalEdit("edPreambleLen");
    edCorelThresh = decimalEdit("edCorelThresh");
    edSlotLen = decimalEdit("edSlotLen");
    for (QLineEdit* e : {edPackLen, edPreambleLen, edCorelThresh, edSlotLen})
        keys_->decimal(e);
    cbSpd = combo("cbSpd", uwCodeRates());
    lblPackLen = label("lblPackLen", QStringLiteral("Длина пакета"));
    lblPreambleLen = label("lblPreambleLen", QStringLiteral("Длина преамбулы"));
    lblCorelThresh = label("lblCorelThresh", QStringLiteral("Порог корелятора"));
    lblSlotLen = label("lblSlotLen", QStringLiteral("Длина слота"));
    lblSpd = label("lblSpd", QStringLiteral("Относит. скорость"));
    form->addWidget(lblMask, 0, 0);
    auto* maskRow = new QHBoxLayout;
    maskRow->addWidget(beMASK);
    maskRow->addWidget(maskButton);
    form->addLayout(maskRow, 0, 1);
    const std::pair<QLabel*, QWidget*> rows[] = {{lblPackLen, edPackLen},
                                                 {lblPreambleLen, edPreambleLen},
                                                 {lblCorelThresh, edCorelThresh},
                                                 {lblSlotLen, edSlotLen},
                                                 {lblSpd, cbSpd}};
    int r = 1;
    for (auto [l, w] : rows) {
        form->addWidget(l, r, 0);
        form->addWidget(w, r, 1);
        ++r;
    }
    right->addLayout(form);

    gbSW7000Dec = new QGroupBox(QStringLiteral("SW-7000"));
    gbSW7000Dec->setObjectName(QStringLiteral("gbSW7000Dec"));
    auto* sw = new QGridLayout(gbSW7000Dec);
    cbSW7000_infSize = combo("cbSW7000_infSize", sw7000InfSizes());
    cbSW7000_speed = combo("cbSW7000_speed", sw7000CodeRates());
    edSW7000_pilotCount = decimalEdit("edSW7000_pilotCount");
    edSW7000_codeWordCnt = decimalEdit("edSW7000_codeWordCnt");
    keys_->decimal(edSW7000_pilotCount);
    keys_->decimal(edSW7000_codeWordCnt);
    // The order must match swControls below, which pairs label and control by index. GetFromForm
    // also takes entries 2 and 3 as the field names in its range messages.
    lblSW7000 = {label("lblSW7000_infSize", QStringLiteral("Размер информационной части ")),
                 label("lblSW7000_speed", QStringLiteral("Относительная скорость")),
                 label("lblSW7000_pilotCount", QStringLiteral("Количество пилотов")),
                 label("lblSW7000_codeWordCnt", QStringLiteral("Количество кодовых слов "))};
    const std::array<QWidget*, 4> swControls = {cbSW7000_infSize, cbSW7000_speed, edSW7000_pilotCount,
                                                edSW7000_codeWordCnt};
    for (int i = 0; i < 4; ++i) {
        sw->addWidget(lblSW7000[i], i, 0);
        sw->addWidget(swControls[i], i, 1);
    }
    right->addWidget(gbSW7000Dec);

    gbSwMode = new QGroupBox(QStringLiteral("SkyWAN"));
    gbSwMode->setObjectName(QStringLiteral("gbSwMode"));
    auto* modes = new QHBoxLayout(gbSwMode);
    rbSWStd = new QRadioButton(QStringLiteral("SW-STD"));
    rbSWStd->setObjectName(QStringLiteral("rbSWStd"));
    rbSW7000 = new QRadioButton(QStringLiteral("SW-7000"));
    rbSW7000->setObjectName(QStringLiteral("rbSW7000"));
    modes->addWidget(rbSWStd);
    modes->addWidget(rbSW7000);
    // clicked comes from the operator's action and not from setChecked, so SetToForm can set the
    // radio buttons without running this. That is why showEvent calls setupSWControls itself.
    connect(rbSWStd, &QRadioButton::clicked, this, [this] {
        TmpSwMode = swStd;
        setupSWControls();
    });
    connect(rbSW7000, &QRadioButton::clicked, this, [this] {
        TmpSwMode = sw7000;
        setupSWControls();
    });
    right->addWidget(gbSwMode);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    bApply = new QPushButton(QStringLiteral("Применить"));
    bApply->setObjectName(QStringLiteral("bApply"));
    bApply->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bApply, &QPushButton::clicked, this, &TfmUWOptions::bApplyClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(bApply);
    buttons->addWidget(bCancel);
    right->addLayout(buttons);
    outer->addLayout(right);
    guardWheel(this);
}

// Falls back to 0 without a controller, so TmpChannelParam[current()] stays a valid access.
std::uint8_t TfmUWOptions::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

void TfmUWOptions::UpdateTmpParameters(bool currentChannelOnly) {
    // The variant comes from the application's device state and not from the controller, so it is
    // renewed even when there is none.
    TmpSwMode = host_.ctx.dev.CurrentSWMode;
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    if (currentChannelOnly)
        TmpChannelParam[current()] = hw->ChannelParam[current()];
    else
        TmpChannelParam = hw->ChannelParam;
}

// Replaces one channel's copy, dropping its edits that are not applied yet. TmpSwMode is left
// alone, as it does not belong to a channel.
void TfmUWOptions::refreshChannel(std::uint8_t channel) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw || channel >= TmpChannelParam.size())
        return;
    TmpChannelParam[channel] = hw->ChannelParam[channel];
    if (channel == current())
        SetToForm();
}

void TfmUWOptions::SetToForm() {
    const TChannelParam& p = TmpChannelParam[current()];
    for (int k = 0; k < 4; ++k) {
        beUW_I[k]->setText(hexWordText(p.UWord.IWord[k]));
        beUW_Q[k]->setText(hexWordText(p.UWord.QWord[k]));
    }
    beMASK->setText(hexWordText(p.UWord.Mask));
    edPackLen->setText(QString::number(p.UWord.PacketLength));
    edPreambleLen->setText(QString::number(p.UWord.PreambleLength));
    edCorelThresh->setText(QString::number(p.UWord.CorrelTreshold));
    // A stored value beyond the list selects nothing instead of a wrong entry: with 5 entries, a
    // value of 7 gives index -1. The two SW-7000 lists below follow the same rule.
    cbSpd->setCurrentIndex(p.Speed < cbSpd->count() ? p.Speed : -1);
    cbSW7000_infSize->setCurrentIndex(p.SW7000.infSize < cbSW7000_infSize->count() ? p.SW7000.infSize : -1);
    cbSW7000_speed->setCurrentIndex(p.SW7000.speed < cbSW7000_speed->count() ? p.SW7000.speed : -1);
    edSW7000_pilotCount->setText(QString::number(p.SW7000.pilotCount));
    edSW7000_codeWordCnt->setText(QString::number(p.SW7000.codeWordCount));
    // Any variant other than sw7000 is shown as SW-STD, so one of the two buttons is marked.
    rbSWStd->setChecked(TmpSwMode != sw7000);
    rbSW7000->setChecked(TmpSwMode == sw7000);
}

// Fills the copy field by field and raises TConversionError at the first text it refuses. What was
// read before stays in the copy: a bad packet length leaves the new words, mask, preamble length
// and threshold there, but the numbers and lists after it keep their old values.
void TfmUWOptions::GetFromForm(std::uint8_t chNum) {
    TChannelParam& p = TmpChannelParam[chNum];
    if (rbSWStd->isChecked())
        TmpSwMode = swStd;
    else if (rbSW7000->isChecked())
        TmpSwMode = sw7000;
    const auto hexField = [](const QLineEdit* e) {
        // The $ prefix marks the text as hexadecimal for StrToInt, as in Pascal. The cast keeps
        // the low 32 bits, so a result of -1 becomes 0xFFFFFFFF.
        return static_cast<std::uint32_t>(StrToInt(QStringLiteral("$") + e->text()));
    };
    for (int k = 0; k < 4; ++k) {
        p.UWord.IWord[k] = hexField(beUW_I[k]);
        p.UWord.QWord[k] = hexField(beUW_Q[k]);
    }
    p.UWord.Mask = hexField(beMASK);
    // Each number within its field's width: a value is refused with the
    // field's name and range, never cut to the width.
    const auto number = [](const QLineEdit* e, const QLabel* label, std::int32_t high) {
        // The label's text names the field in the message and is trimmed because some of the
        // labels end with a space. The lower bound of 0 refuses negative numbers before the casts
        // to unsigned types.
        return StrToIntIn(e->text(), label ? label->text().trimmed() : e->objectName(), 0, high);
    };
    p.UWord.PreambleLength = static_cast<std::int16_t>(number(edPreambleLen, lblPreambleLen, kUWPreambleLengthMax));
    p.UWord.CorrelTreshold = static_cast<std::uint32_t>(number(edCorelThresh, lblCorelThresh, kUWThresholdMax));
    p.UWord.PacketLength = static_cast<std::uint32_t>(number(edPackLen, lblPackLen, kUWPacketLengthMax));
    p.SW7000.pilotCount = static_cast<std::uint8_t>(number(edSW7000_pilotCount, lblSW7000[2], kSW7000PilotsMax));
    p.SW7000.codeWordCount =
        static_cast<std::uint8_t>(number(edSW7000_codeWordCnt, lblSW7000[3], kSW7000CodeWordsMax));
    // A list without a selection has index -1, which is stored as 0, the first entry.
    p.Speed = static_cast<std::uint8_t>(std::max(0, cbSpd->currentIndex()));
    p.SW7000.infSize = static_cast<std::uint8_t>(std::max(0, cbSW7000_infSize->currentIndex()));
    p.SW7000.speed = static_cast<std::uint8_t>(std::max(0, cbSW7000_speed->currentIndex()));
}

// Applies TmpSwMode to the dialog: SW-7000 enables its own four settings and hides all unique word
// groups, the standard variant does the reverse. It has to run after each change of TmpSwMode that
// should be visible.
void TfmUWOptions::setupSWControls() {
    const bool is7000 = TmpSwMode == sw7000;
    for (int i = 0; i < 4; ++i)
        lblSW7000[i]->setEnabled(is7000);
    for (QWidget* w : std::initializer_list<QWidget*>{cbSW7000_infSize, cbSW7000_speed, edSW7000_pilotCount,
                                                      edSW7000_codeWordCnt})
        w->setEnabled(is7000);
    for (QGroupBox* g : gbUW)
        g->setVisible(!is7000);
    // Makes the layout take in the groups just hidden or shown; otherwise minimumSizeHint() could
    // still describe the previous arrangement.
    layout()->activate();
    // The constant gives way when the contents need more: with a hint of 400, SW-7000 gets
    // max(367, 400) = 400, while the standard variant stays at 629.
    setFixedWidth(std::max(is7000 ? kWidth7000 : kWidthStd, minimumSizeHint().width()));
}

void TfmUWOptions::SetQWordInSW() {
    if (host_.ctx.dev.CurrentTdmaMode != tmSkyWan)
        return;
    for (int k = 0; k < 4; ++k)
        if (beUW_Q[k]->text() != beUW_I[k]->text())
            beUW_Q[k]->setText(beUW_I[k]->text());
}

// Starting from everything enabled lets the dialog go from one TDMA mode to another without
// leftovers. The SW-7000 box and its contents are passed over, because setupSWControls decides
// their state.
void TfmUWOptions::enableByMode() {
    // Everything enabled first, then what the mode does not use.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != gbSW7000Dec && w->parentWidget() != gbSW7000Dec)
            w->setEnabled(true);
    const auto disable = [](std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws)
            w->setEnabled(false);
    };
    switch (host_.ctx.dev.CurrentTdmaMode) {
    case tmMCH:
        for (int k = 1; k < 4; ++k)
            disable({gbUW[k]});
        disable({lblSlotLen, edSlotLen, lblSpd, cbSpd});
        gbSW7000Dec->hide();
        gbSwMode->show();
        break;
    case tmSkyWan:
        disable({lblUW_Q[0], beUW_Q[0], findChild<QWidget*>(QStringLiteral("beUW0_CH0_Q_bits"))});
        for (int k = 1; k < 4; ++k)
            disable({gbUW[k]});
        disable({lblMask, beMASK, findChild<QWidget*>(QStringLiteral("beMASK_bits")), lblPreambleLen, edPreambleLen,
                 lblSlotLen, edSlotLen});
        gbSW7000Dec->show();
        gbSwMode->show();
        break;
    // All four words stay enabled here, together with the mask, preamble length and slot length.
    case tmDirectWay:
        disable({lblPackLen, edPackLen, lblCorelThresh, edCorelThresh, lblSpd, cbSpd});
        gbSW7000Dec->hide();
        gbSwMode->hide();
        break;
    // In any other mode all these fields stay enabled, and the two SkyWAN boxes keep the
    // visibility they had.
    default:
        break;
    }
}

// The order matters. The copies and TmpSwMode must be fresh before SetToForm reads them, and
// enableByMode must show or hide the SkyWAN boxes before setupSWControls measures the width.
// Reloading here also drops edits left by a cancelled session.
void TfmUWOptions::showEvent(QShowEvent* event) {
    UpdateTmpParameters(false);
    lbActiveChannel->setCurrentRow(current());
    SetToForm();
    enableByMode();
    setupSWControls();
    QDialog::showEvent(event);
}

// Called with the controller already on the new channel, so the fields are stored under lastChNum
// before SetToForm replaces them. A value that is refused is reported without holding up the
// change, and its text gives way to the new channel's.
void TfmUWOptions::currentChannelChanged(std::uint8_t lastChNum) {
    try {
        GetFromForm(lastChNum);
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
    }
    SetToForm();
    lbActiveChannel->setCurrentRow(current());
}

void TfmUWOptions::bApplyClick() {
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    try {
        // The copies of the other channels already hold their edits, stored when each was left;
        // only the current one is still in the fields.
        GetFromForm(current());
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
        return; // nothing reaches the controller; the dialog stays open
    }
    TUWFormats formats{};
    // Takes the format part out of each copied channel, so applyUWFormats receives formats and not
    // whole channel parameters.
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        formats[ch] = uwFormatOf(TmpChannelParam[ch]);
    applyUWFormats(host_.ctx, *hw, *decoder, formats, TmpSwMode, host_.setupDecTab);
    accept();
}

void TfmUWOptions::BitFieldOpen(QLineEdit* edit) {
    // The one bit window serves all hexadecimal fields. While it is open, a click on any of the
    // bits buttons closes it, and a second click is needed to open it for another field.
    if (bitField_->isVisible()) {
        bitField_->hide();
        return;
    }
    // The bit window is opened only for a full 32-bit word; a shorter text such as FFF is refused
    // with a message.
    if (edit->text().size() != 8) {
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(171));
        return;
    }
    // Text and target field are set before show(), so the window appears with the word of the
    // field whose button was clicked.
    bitField_->SenderVar = edit->text();
    bitField_->SetOcupation(edit);
    bitField_->show();
}

void TfmUWOptions::Translate() {
    applyWindowTexts(this, texts::uwOptionsTexts(), host_.ctx.UiLanguage);
}

} // namespace ardyn
