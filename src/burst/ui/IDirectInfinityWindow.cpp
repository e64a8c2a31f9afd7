// The Infinity window: the Infinity mode and correlator threshold of
// channels 1 to 4.

#include "burst/ui/IDirectWindows.h"

#include "burst/ui/IDirectParts.h"

#include "app/AppContext.h"
#include "window_kit/WindowParts.h"
#include "app/NumberText.h"
#include "burst/IDirectFormat.h"
#include "console_logic/ConversionError.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/WindowTexts.h"
#include "device/DecoderLibrary.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>


namespace ardyn {

// Keeps a working copy of the Infinity settings of eight channels and edits it through one set of
// fields that shows the current channel. Opening the window fills the copies from the controller.
// A channel change first stores the fields in the copy of the channel being left, then shows the
// new one. Load stores the current fields too and hands the copies to applyInfinityFormats. Until
// then edited modes and thresholds live only in the copies.
TfmIDirectInfParam::TfmIDirectInfParam(TBurstHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(std::move(host)), check_(host_.ctx) {
    setObjectName(QStringLiteral("TfmIDirectInfParam"));
    setWindowTitle(QStringLiteral("Параметры TDMA-ID-Inf"));
    closeOnEscape(this);
    keys_ = new TKeyFilter(check_, this);
    build();
}

TfmIDirectInfParam::~TfmIDirectInfParam() = default;

void TfmIDirectInfParam::build() {
    auto* outer = new QHBoxLayout(this);
    lbActiveChannel = makeChannelList(this, host_.hw);
    outer->addWidget(lbActiveChannel);
    auto* right = new QVBoxLayout;
    auto* group = new QGroupBox(QStringLiteral("Режим"));
    group->setObjectName(QStringLiteral("rgInfinityMode"));
    auto* g = new QVBoxLayout(group);
    modeGroup = new QButtonGroup(this);
    const char* const modes[] = {"32,21x32,21", "32,21x32,26", "32,26x32,26", "64,57x64,57"};
    for (int i = 0; i < 4; ++i) {
        rgInfinityMode[i] = namedRadio(QStringLiteral("rbInfinityMode%1").arg(i).toLatin1().constData(),
                                  QString::fromLatin1(modes[i]));
        // The button id is the mode number itself: getFromForm stores checkedId() as infinityMode,
        // and setToForm uses infinityMode as the index. The order of the texts in modes therefore
        // fixes the stored values.
        modeGroup->addButton(rgInfinityMode[i], i);
        g->addWidget(rgInfinityMode[i]);
    }
    rgInfinityMode[0]->setChecked(true);
    right->addWidget(group);
    auto* threshold = new QHBoxLayout;
    lblCorellatorThreshold = new QLabel(QStringLiteral("CorellatorThreshold"));
    lblCorellatorThreshold->setObjectName(QStringLiteral("lblCorellatorThreshold"));
    edCorellatorThreshold = new QLineEdit(QStringLiteral("0"));
    edCorellatorThreshold->setObjectName(QStringLiteral("edCorellatorThreshold"));
    keys_->decimal(edCorellatorThreshold);
    threshold->addWidget(lblCorellatorThreshold);
    threshold->addWidget(edCorellatorThreshold);
    right->addLayout(threshold);
    const TIDirectFormatRow row = addIDirectFormatRow(right, TIDirectFormatRow::Infinity);
    rbEvolution = row.evolution;
    rbInfinity = row.infinity;
    bForAllChannels = row.forAllChannels;
    btnLoad = row.load;
    btnCancel = row.cancel;
    right->addStretch();
    outer->addLayout(right);

    connect(rbEvolution, &QRadioButton::clicked, this, [this] {
        // The click has just moved the mark to Evolution, so it is put back for this window to
        // show its own format the next time it appears.
        rbInfinity->setChecked(true);
        if (evolution_)
            evolution_->open();
        hide();
    });
    connect(bForAllChannels, &QPushButton::clicked, this, &TfmIDirectInfParam::bForAllChannelsClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfmIDirectInfParam::btnLoadClick);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

// Zero-based index of the current channel. Without a controller it is 0, which keeps the indexing
// of tmpIdrInfDemParam valid.
std::uint8_t TfmIDirectInfParam::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

// With currentChannelOnly the other channels keep their edits that are not loaded yet; otherwise
// all eight copies are overwritten. Without a controller the copies stay as they are.
void TfmIDirectInfParam::UpdateTmpParameters(bool currentChannelOnly) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    for (std::uint8_t ch = 0; ch < 8; ++ch)
        if (!currentChannelOnly || ch == current())
            tmpIdrInfDemParam[ch] = {hw->ChannelParam[ch].iDir.infinityMode,
                                     hw->ChannelParam[ch].iDir.infinityCorrelatorThreshold};
}

// Writes the copies of all eight channels to the controller's ChannelParam and nothing else;
// btnLoadClick goes through applyInfinityFormats instead.
void TfmIDirectInfParam::saveTmpParameters() {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    for (std::uint8_t ch = 0; ch < 8; ++ch) {
        hw->ChannelParam[ch].iDir.infinityMode = tmpIdrInfDemParam[ch].infinityMode;
        hw->ChannelParam[ch].iDir.infinityCorrelatorThreshold = tmpIdrInfDemParam[ch].infinityCorrelatorThreshold;
    }
}

void TfmIDirectInfParam::refreshChannel(std::uint8_t channel) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw || channel >= tmpIdrInfDemParam.size())
        return;
    tmpIdrInfDemParam[channel] = {hw->ChannelParam[channel].iDir.infinityMode,
                                  hw->ChannelParam[channel].iDir.infinityCorrelatorThreshold};
    // Another channel's copy is renewed silently; the fields belong to the current channel and
    // must not show it.
    if (channel == current())
        setToForm();
}

void TfmIDirectInfParam::setToForm() {
    const TInfBlock& b = tmpIdrInfDemParam[current()];
    edCorellatorThreshold->setText(QString::number(b.infinityCorrelatorThreshold));
    if (b.infinityMode < 4)
        rgInfinityMode[b.infinityMode]->setChecked(true);
    else if (QAbstractButton* checked = modeGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. A stored mode of 5, for example, then shows no button, checkedId()
        // gives -1, and getFromForm leaves the 5 in the copy.
        modeGroup->setExclusive(false);
        checked->setChecked(false);
        modeGroup->setExclusive(true);
    }
}

void TfmIDirectInfParam::getFromForm(std::uint8_t channel) {
    TInfBlock& b = tmpIdrInfDemParam[channel];
    const int mode = modeGroup->checkedId();
    if (mode >= 0)
        b.infinityMode = static_cast<std::uint8_t>(mode);
    // The conversion comes after the mode is stored, so a threshold that raises TConversionError
    // leaves the new mode beside the old threshold in the copy.
    b.infinityCorrelatorThreshold = StrToInt(edCorellatorThreshold->text());
}

void TfmIDirectInfParam::enableForChannel() {
    // The decoder takes the Infinity modes of channels 1 to 4 only.
    const bool editable = current() < 4;
    for (QRadioButton* r : rgInfinityMode)
        r->setEnabled(editable);
    lblCorellatorThreshold->setEnabled(editable);
    edCorellatorThreshold->setEnabled(editable);
}

// The controller has already moved on when this runs: lastChNum names the channel whose values are
// still in the fields. They must be stored before setToForm overwrites them. A threshold that does
// not convert is reported, but the change of channel still goes through.
void TfmIDirectInfParam::currentChannelChanged(std::uint8_t lastChNum) {
    try {
        getFromForm(lastChNum);
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
    }
    setToForm();
    lbActiveChannel->setCurrentRow(current());
    enableForChannel();
}

void TfmIDirectInfParam::open() {
    lbActiveChannel->setCurrentRow(current());
    rbInfinity->setChecked(true);
    // Takes all copies afresh, so edits left from an earlier opening without Load are dropped. It
    // has to precede setToForm, which reads the copies.
    UpdateTmpParameters(false);
    setToForm();
    enableForChannel();
    showBesideParent(this);
}

void TfmIDirectInfParam::bForAllChannelsClick() {
    const std::uint8_t ch = current();
    try {
        getFromForm(ch);
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
        // Leaves before the loop, so a bad threshold is spread to no other channel.
        return;
    }
    TArdynHWClass* hw = host_.hw();
    for (std::uint8_t other = 0; other < 8; ++other) {
        // Only the copies change here and wait for Load, while ModKind below is written to the
        // controller at once.
        tmpIdrInfDemParam[other] = tmpIdrInfDemParam[ch];
        if (hw)
            hw->ModKind[other] = hw->ModKind[ch];
    }
    if (host_.updateFace)
        host_.updateFace();
}

void TfmIDirectInfParam::btnLoadClick() {
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    try {
        // Only the current channel can have values that are not in its copy yet; the others were
        // stored when they were left.
        getFromForm(current());
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
        return;
    }
    TInfinityFormats formats{};
    // The size of formats decides how many copies are handed over, counted from the first channel.
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        formats[ch] = {tmpIdrInfDemParam[ch].infinityMode, tmpIdrInfDemParam[ch].infinityCorrelatorThreshold};
    applyInfinityFormats(host_.ctx, *hw, *decoder, formats);
    close();
}

void TfmIDirectInfParam::Translate() {
    applyWindowTexts(this, texts::idrOptionsTexts(), host_.ctx.UiLanguage);
}

} // namespace ardyn
