/*
 * Edits the A-TDMA burst parameters of eight channels on private copies and hands them on for
 * loading. The copies in tmpFormParams are the state the methods share: UpdateTmpParameters and
 * refreshChannel fill them from the controller, setToForm shows the current channel's copy, and
 * getFromForm reads the fields back into a copy. Typed text is not in a copy until getFromForm has
 * run, so the button handlers call it first and stop if it refuses. The controller pointer is
 * fetched anew through host_.hw() and may be null.
 */
#include "burst/ui/ATdmaWindow.h"

#include "app/AppContext.h"
#include "window_kit/WindowParts.h"
#include "app/NumberText.h"
#include "burst/ATdmaFormat.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowTexts.h"
#include "device/DecoderLibrary.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ardyn {

namespace {

// Text that does not parse as a 32-bit decimal number gives the fallback, without a message.
std::int32_t valueOr(const QString& text, std::int32_t fallback) {
    return parseDecimalInt32(text.trimmed()).value_or(fallback);
}

} // namespace

// host has been moved from by the time check_ is built, so check_ takes its context from host_;
// this relies on host_ being declared before check_.
TfmATdmaOptions::TfmATdmaOptions(TBurstHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(std::move(host)), check_(host_.ctx) {
    setObjectName(QStringLiteral("TfmATdmaOptions"));
    setWindowTitle(QStringLiteral("Параметры A-TDMA"));
    closeOnEscape(this);
    // Needed before build(), whose edit helper registers the number fields with keys_.
    keys_ = new TKeyFilter(check_, this);
    build();
}

TfmATdmaOptions::~TfmATdmaOptions() = default;

void TfmATdmaOptions::build() {
    auto* outer = new QHBoxLayout(this);
    lbActiveChannel = makeChannelList(this, host_.hw);
    outer->addWidget(lbActiveChannel);

    auto* right = new QVBoxLayout;
    auto* g = new QGridLayout;
    const auto combo = [](const char* name, const QStringList& items) {
        auto* c = new QComboBox;
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        return c;
    };
    const auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QString::fromLatin1(name));
        keys_->decimal(e);
        return e;
    };
    cbInfLen = combo("cbInfLen", aTdmaInfLengths());
    cbSpeed = combo("cbSpeed", aTdmaCodeRates());
    cbPilotSize = combo("cbPilotSize", aTdmaPilotSizes());
    edPilotPeriod = edit("edPilotPeriod", QStringLiteral("30"));
    edCorrelatorThreshold = edit("edCorrelatorThreshold", QStringLiteral("30"));
    edCorPackLen = edit("edCorPackLen", QString());
    btnGetCorPackLen = new QPushButton(QStringLiteral("Calc"));
    btnGetCorPackLen->setObjectName(QStringLiteral("btnGetCorPackLen"));
    const std::tuple<const char*, const char*, QWidget*> rows[] = {
        {"lblInfLen", "Информационная длина", cbInfLen},
        {"lblSpeed", "Относительная скорость", cbSpeed},
        {"lblPilotSize", "Размер пилотов", cbPilotSize},
        {"lblPilotPeriod", "Период повторения пилотов", edPilotPeriod},
        {"lblCorrelatorThreshold", "Порог коррелятора", edCorrelatorThreshold},
        {"lblCorPackLen", "Длина пакета коррелятора", edCorPackLen},
    };
    int r = 0;
    for (const auto& [name, text, w] : rows) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setObjectName(QString::fromLatin1(name));
        g->addWidget(l, r, 0);
        g->addWidget(w, r, 1);
        ++r;
    }
    // After the loop r is 6, so r - 1 is row 5, beside the correlator packet length; a row added
    // at the end of the list would take the button with it.
    g->addWidget(btnGetCorPackLen, r - 1, 2);
    right->addLayout(g);
    btnAllChannels = new QPushButton(QStringLiteral("For all channels"));
    btnAllChannels->setObjectName(QStringLiteral("btnAllChannels"));
    btnLoad = new QPushButton(QStringLiteral("Load"));
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    right->addWidget(btnAllChannels);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnCancel);
    right->addLayout(buttons);
    right->addStretch();
    outer->addLayout(right);
    guardWheel(this);

    connect(btnGetCorPackLen, &QPushButton::clicked, this, &TfmATdmaOptions::btnGetCorPackLenClick);
    connect(btnAllChannels, &QPushButton::clicked, this, &TfmATdmaOptions::btnAllChannelsClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfmATdmaOptions::btnLoadClick);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

// Without a controller channel 0 stands in, so the result can still index tmpFormParams.
std::uint8_t TfmATdmaOptions::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

bool TfmATdmaOptions::getFromForm(std::uint8_t chNum) {
    // The pilot period is one byte: a number beyond it is refused, not cut
    // to its low 8 bits (the copy keeps what it had).
    const QLabel* label = findChild<QLabel*>(QStringLiteral("lblPilotPeriod"));
    if (const QString refusal = aTdmaPilotPeriodRefusal(
            host_.ctx, label ? label->text() : QStringLiteral("Pilot repeat period"), edPilotPeriod->text());
        !refusal.isEmpty()) {
        showWarning(host_.ctx.messages(), refusal);
        edPilotPeriod->setFocus();
        return false;
    }
    TATdmaParam& p = tmpFormParams[chNum];
    // A list with nothing selected has index -1, which the cast alone would turn into 255; it is
    // stored as 0.
    p.infLen = static_cast<std::uint8_t>(std::max(0, cbInfLen->currentIndex()));
    p.speed = static_cast<std::uint8_t>(std::max(0, cbSpeed->currentIndex()));
    p.pilotSize = static_cast<std::uint8_t>(std::max(0, cbPilotSize->currentIndex()));
    p.pilotPeriod = static_cast<std::uint8_t>(valueOr(edPilotPeriod->text(), kATdmaPilotPeriodDefault));
    p.correlatorThreshold = valueOr(edCorrelatorThreshold->text(), kATdmaThresholdDefault);
    p.correlatorPacketLength = valueOr(edCorPackLen->text(), kATdmaPacketLengthDefault);
    return true;
}

void TfmATdmaOptions::setToForm() {
    const TATdmaParam& p = tmpFormParams[current()];
    // A stored index past the end, such as 5 in a list of 3, leaves the list without a selection.
    cbInfLen->setCurrentIndex(p.infLen < cbInfLen->count() ? p.infLen : -1);
    cbSpeed->setCurrentIndex(p.speed < cbSpeed->count() ? p.speed : -1);
    cbPilotSize->setCurrentIndex(p.pilotSize < cbPilotSize->count() ? p.pilotSize : -1);
    edPilotPeriod->setText(QString::number(p.pilotPeriod));
    edCorrelatorThreshold->setText(QString::number(p.correlatorThreshold));
    edCorPackLen->setText(QString::number(p.correlatorPacketLength));
}

// Overwrites edits in the copies that were not loaded; with currentChannelOnly the other seven
// channels keep theirs. The fields are untouched, so callers follow it with setToForm.
void TfmATdmaOptions::UpdateTmpParameters(bool currentChannelOnly) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    for (std::uint8_t ch = 0; ch < 8; ++ch)
        if (!currentChannelOnly || ch == current())
            tmpFormParams[ch] = hw->ChannelParam[ch].ATdma;
}

// Stores the copies as they are: text still in the fields is left out unless getFromForm ran
// before.
void TfmATdmaOptions::saveTmpParameters() {
    TArdynHWClass* hw = host_.hw();
    if (hw)
        storeATdmaFormats(*hw, tmpFormParams);
}

void TfmATdmaOptions::refreshChannel(std::uint8_t channel) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw || channel >= tmpFormParams.size())
        return;
    tmpFormParams[channel] = hw->ChannelParam[channel].ATdma;
    if (channel == current())
        setToForm();
}

void TfmATdmaOptions::open() {
    lbActiveChannel->setCurrentRow(current());
    // Copies first, then the form that is filled from them; edits left from an earlier opening are
    // dropped here.
    UpdateTmpParameters(false);
    setToForm();
    showBesideParent(this);
}

// Reads the form first so that the calculation uses what is on the screen. The result goes into
// the field alone and reaches the copy with the next getFromForm.
void TfmATdmaOptions::btnGetCorPackLenClick() {
    const std::uint8_t ch = current();
    if (!getFromForm(ch))
        return;
    const TArdynHWClass* hw = host_.hw();
    const auto modulation = hw ? static_cast<std::uint8_t>(hw->ModKind[ch]) : std::uint8_t{0};
    std::int32_t length = 0;
    const std::int32_t status =
        host_.library.calcCorrelatorPacketLength(&length, tmpFormParams[ch].burstDescription(), modulation);
    if (status != 0) {
        // A failed calculation gives no length: the field keeps its value.
        showWarning(host_.ctx.messages(),
                    host_.ctx.Strings.ownText(TOwnText::PacketLengthNotCalculated).arg(status));
        return;
    }
    edCorPackLen->setText(QString::number(length));
}

void TfmATdmaOptions::btnAllChannelsClick() {
    const std::uint8_t ch = current();
    if (!getFromForm(ch))
        return;
    // Changes the copies alone; the controller's records wait for Load. p also runs over the
    // source channel itself, where the assignment changes nothing.
    for (TATdmaParam& p : tmpFormParams)
        p = tmpFormParams[ch];
}

void TfmATdmaOptions::btnLoadClick() {
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    if (!getFromForm(current()))
        return;
    applyATdmaFormats(host_.ctx, *hw, *decoder, tmpFormParams);
    close();
}

// Expects the switch to have happened: lastChNum is the channel being left, and current() already
// gives the new one. The fields must be read before setToForm overwrites them. If getFromForm
// refuses, the old channel's copy stays as it was and the new channel is shown all the same.
void TfmATdmaOptions::currentChannelChanged(std::uint8_t lastChNum) {
    getFromForm(lastChNum);
    setToForm();
    lbActiveChannel->setCurrentRow(current());
}

void TfmATdmaOptions::Translate() {
    applyWindowTexts(this, texts::aTdmaOptionsTexts(), host_.ctx.UiLanguage);
}

} // namespace ardyn
