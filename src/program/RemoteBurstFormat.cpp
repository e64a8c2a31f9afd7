// The control socket's burst-format settings: each channel's unique words,
// A-TDMA and iDirect formats, read from the controller's channel records
// and set through the window of the mode as the operator sets them (the
// channel made current, the window opened as the unique-word button opens
// it, the control set, the window's Apply or Load), so the window's checks,
// messages and board loading follow. The SkyWAN and iDirect sub-modes go
// the same way.

#include "program/RemoteConsole.h"

#include "program/RemoteControls.h"
#include "program/SettingsRegistry.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "burst/IDirectTable.h"
#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/HistogramWindow.h"
#include "burst/ui/IDirectWindows.h"
#include "burst/ui/UWOptionsWindow.h"
#include "program/MainWindow.h"
#include "remote/RemoteArguments.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace ardyn {

namespace {

bool is(const QString& a, const char* b) {
    return a == QLatin1String(b);
}

// The burst-format windows the mode offers through its unique-word button
// (DirectWay offers none: its button is hidden).
bool offered(const TDeviceState& dev, const QString& window) {
    switch (dev.CurrentTdmaMode) {
    case tmMCH:
    case tmSkyWan:
        return is(window, "uw");
    case tmIDirect:
        return is(window, "idirect") || is(window, "infinity");
    case tmATdma:
        return is(window, "atdma");
    default:
        return false;
    }
}

const char* const kInfinityModes[] = {"32,21x32,21", "32,21x32,26", "32,26x32,26", "64,57x64,57"};

} // namespace

QWidget* TRemoteConsole::burstWindow(const QString& window) const {
    TBurstWindows* burst = main_.burst_;
    if (!burst)
        return nullptr;
    if (is(window, "uw"))
        return &burst->uwOptions();
    if (is(window, "atdma"))
        return &burst->aTdma();
    if (is(window, "idirect"))
        return &burst->evolution();
    if (is(window, "infinity"))
        return &burst->infinity();
    if (is(window, "histogram"))
        return &burst->histogram();
    return nullptr;
}

void TRemoteConsole::insertBurstFormat(int channel, QJsonObject& v) const {
    TBurstWindows* burst = main_.burst_;
    const TArdynHWClass* hw = main_.ArdynHW();
    if (!burst || !hw)
        return;
    // Copies: the records are packed.
    const TChannelParam p = hw->ChannelParam[static_cast<std::size_t>(channel)];
    const TDeviceState& dev = ctx_.dev;
    switch (dev.CurrentTdmaMode) {
    case tmMCH:
    case tmSkyWan: {
        const TfmUWOptions& uw = burst->uwOptions();
        v.insert(QStringLiteral("uw_i"), hexWordText(p.UWord.IWord[0]));
        v.insert(QStringLiteral("uw_q"), hexWordText(p.UWord.QWord[0]));
        v.insert(QStringLiteral("uw_mask"), hexWordText(p.UWord.Mask));
        v.insert(QStringLiteral("uw_packet_length"), static_cast<qint64>(p.UWord.PacketLength));
        v.insert(QStringLiteral("uw_preamble_length"), p.UWord.PreambleLength);
        v.insert(QStringLiteral("uw_threshold"), static_cast<qint64>(p.UWord.CorrelTreshold));
        v.insert(QStringLiteral("uw_code_rate"), remoteListItem(uw.cbSpd, p.Speed));
        if (dev.CurrentTdmaMode == tmSkyWan) {
            v.insert(QStringLiteral("sw7000_inf_size"), remoteListItem(uw.cbSW7000_infSize, p.SW7000.infSize));
            v.insert(QStringLiteral("sw7000_code_rate"), remoteListItem(uw.cbSW7000_speed, p.SW7000.speed));
            v.insert(QStringLiteral("sw7000_pilots"), p.SW7000.pilotCount);
            v.insert(QStringLiteral("sw7000_code_words"), p.SW7000.codeWordCount);
        }
        break;
    }
    case tmATdma: {
        const TfmATdmaOptions& a = burst->aTdma();
        v.insert(QStringLiteral("atdma_inf_length"), remoteListItem(a.cbInfLen, p.ATdma.infLen));
        v.insert(QStringLiteral("atdma_code_rate"), remoteListItem(a.cbSpeed, p.ATdma.speed));
        v.insert(QStringLiteral("atdma_pilot_size"), remoteListItem(a.cbPilotSize, p.ATdma.pilotSize));
        v.insert(QStringLiteral("atdma_pilot_period"), p.ATdma.pilotPeriod);
        v.insert(QStringLiteral("atdma_threshold"), p.ATdma.correlatorThreshold);
        v.insert(QStringLiteral("atdma_packet_length"), p.ATdma.correlatorPacketLength);
        break;
    }
    case tmIDirect: {
        const TIDirParam& d = p.iDir;
        v.insert(QStringLiteral("idir_uw"), storedUWText(d));
        v.insert(QStringLiteral("idir_uw_form"), d.useIQUW ? QStringLiteral("iq") : QStringLiteral("text"));
        v.insert(QStringLiteral("idir_uw_i"), hexWordText(d.uwI));
        v.insert(QStringLiteral("idir_uw_q"), hexWordText(d.uwQ));
        v.insert(QStringLiteral("idir_calc_uw"), d.calkUW != 0);
        v.insert(QStringLiteral("idir_preamble_length"), d.preambleLength);
        v.insert(QStringLiteral("idir_burst_length"), d.burstLength);
        v.insert(QStringLiteral("idir_threshold"), d.correlatorThreshold);
        v.insert(QStringLiteral("idir_payload_length"), d.payloadLength);
        v.insert(QStringLiteral("idir_p"), d.p);
        v.insert(QStringLiteral("idir_y_puncture_period"), d.yPuncturePediod);
        v.insert(QStringLiteral("idir_y_puncture_pattern"), puncturePatternText(d.yPuncturePattern));
        v.insert(QStringLiteral("idir_q0"), d.q0);
        v.insert(QStringLiteral("idir_q1"), d.q1);
        v.insert(QStringLiteral("idir_q2"), d.q2);
        v.insert(QStringLiteral("idir_q3"), d.q3);
        v.insert(QStringLiteral("idir_pilot_period"), d.pilotPeriod);
        v.insert(QStringLiteral("idir_pilot_block"), d.pilotBlock);
        v.insert(QStringLiteral("idir_pilot1"), d.infPilot1);
        v.insert(QStringLiteral("idir_pilot2"), d.infPilot2);
        v.insert(QStringLiteral("idir_pilot3"), d.infPilot3);
        v.insert(QStringLiteral("idir_pilot4"), d.infPilot4);
        // The decoder takes the Infinity format of channels 1 to 4 only.
        if (channel < 4) {
            v.insert(QStringLiteral("idir_inf_mode"),
                     d.infinityMode < 4 ? QString::fromLatin1(kInfinityModes[d.infinityMode]) : QString::number(d.infinityMode));
            v.insert(QStringLiteral("idir_inf_threshold"), d.infinityCorrelatorThreshold);
        }
        break;
    }
    default:
        break;
    }
}

QJsonValue TRemoteConsole::subModeValue(const QString& name) const {
    const TDeviceState& dev = ctx_.dev;
    if (is(name, "skywan_mode") && dev.CurrentTdmaMode == tmSkyWan)
        return dev.CurrentSWMode == sw7000 ? QStringLiteral("7000") : QStringLiteral("std");
    if (is(name, "idirect_mode") && dev.CurrentTdmaMode == tmIDirect)
        return dev.CurrentIDirMode == idirInfin ? QStringLiteral("infinity") : QStringLiteral("evolution");
    return QJsonValue(QJsonValue::Undefined);
}

namespace {

// A burst-format window with a format of its own: how the unique-word
// button opens it (the dialog of unique words without its modal loop: the
// request ends with it), the button that applies it, and how a refusal
// closes it (its copies dropped).
struct TBurstWindowParts {
    QWidget* window = nullptr;
    std::function<void()> open;
    QAbstractButton* apply = nullptr;
    std::function<void()> close;
};

TBurstWindowParts burstWindowParts(TBurstWindows& burst, const QString& window) {
    if (is(window, "uw")) {
        TfmUWOptions& w = burst.uwOptions();
        return {&w, [&w] { w.show(); }, w.bApply, [&w] { w.reject(); }};
    }
    if (is(window, "atdma")) {
        TfmATdmaOptions& w = burst.aTdma();
        return {&w, [&w] { w.open(); }, w.btnLoad, [&w] { w.close(); }};
    }
    if (is(window, "idirect")) {
        TfmIDirectParam& w = burst.evolution();
        return {&w, [&w] { w.open(); }, w.btnLoad, [&w] { w.close(); }};
    }
    if (is(window, "infinity")) {
        TfmIDirectInfParam& w = burst.infinity();
        return {&w, [&w] { w.open(); }, w.btnLoad, [&w] { w.close(); }};
    }
    return {};
}

// A burst-format window the operator has open is his (and the packet
// statistics try A-TDMA values they restore at their close): while one is,
// nothing is set through them. Empty when none is open.
QString burstWindowsBusy(TBurstWindows& burst) {
    for (QWidget* w : std::initializer_list<QWidget*>{&burst.uwOptions(), &burst.aTdma(), &burst.evolution(),
                                                      &burst.infinity(), &burst.histogram()}) {
        if (w->isVisible())
            return QStringLiteral("a burst-format window (%1) is open (close it first); nothing changed").arg(w->windowTitle());
    }
    return {};
}

// Why the window of an item cannot be used now (empty: it can).
QString burstWindowRefusal(const AppContext& ctx, TBurstWindows& burst, const QString& field, const QString& window) {
    const TDeviceState& dev = ctx.dev;
    if (!offered(dev, window))
        return QStringLiteral("\"%1\" belongs to the %2 window, which this mode does not have").arg(field, window);
    if (is(window, "idirect") && dev.CurrentIDirMode == idirInfin)
        return QStringLiteral("\"%1\" is iDirect Evolution's and the station runs Infinity "
                              "(set idirect_mode to evolution first)")
            .arg(field);
    if (is(window, "infinity") && dev.CurrentIDirMode != idirInfin)
        return QStringLiteral("\"%1\" is iDirect Infinity's and the station runs Evolution "
                              "(set idirect_mode to infinity first)")
            .arg(field);
    return burstWindowsBusy(burst);
}

// The window opened, the item's control set (none: the window as it
// opened), its Apply or Load pressed. Empty when done; otherwise why not,
// the window closed and nothing taken (a window left open refused: its
// message said why).
QString throughBurstWindow(TBurstWindows& burst, const QString& window, const TSettingItem* item,
                           const QJsonValue& value) {
    const TBurstWindowParts parts = burstWindowParts(burst, window);
    if (!parts.window)
        return QStringLiteral("the %1 window is not here").arg(window);
    parts.open();
    QString refusal = item ? setSettingControl(parts.window, *item, value, TTyping::WithoutEnter) : QString();
    if (refusal.isEmpty()) {
        parts.apply->click();
        if (parts.window->isVisible())
            refusal = QStringLiteral("the %1 window did not take the value; nothing changed").arg(window);
    }
    if (!refusal.isEmpty() && parts.window->isVisible())
        parts.close();
    return refusal;
}

} // namespace

QJsonObject TRemoteConsole::setBurstFormat(const TRemoteRequest& request, int channel, const TSettingItem& item,
                                           const QJsonValue& value) {
    TBurstWindows* burst = main_.burst_;
    const QString field = QString::fromLatin1(item.name);
    const QString window = QString::fromLatin1(item.window);
    if (!burst || !burstWindow(window))
        return remoteError(request.id, QStringLiteral("\"%1\" has no window here").arg(field));
    if (const QString why = burstWindowRefusal(ctx_, *burst, field, window); !why.isEmpty())
        return remoteError(request.id, why);
    // The window stores an invalid unique word with a warning; a script's is refused.
    if (is(field, "idir_uw") && !isValidUWText(remoteFieldText(value)))
        return remoteError(request.id, QStringLiteral("\"%1\" takes hexadecimal digits only (no blanks), not \"%2\"; "
                                                      "nothing changed")
                                           .arg(field, remoteFieldText(value)));
    select(channel);
    if (const QString refusal = throughBurstWindow(*burst, window, &item, value); !refusal.isEmpty())
        return remoteError(request.id, refusal);
    QJsonObject values;
    insertBurstFormat(channel, values);
    const QJsonValue stands = values.value(field);
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("channel"), channel + 1);
    answer.insert(QStringLiteral("field"), field);
    answer.insert(QStringLiteral("value"), stands);
    return answer;
}

QJsonObject TRemoteConsole::setSubMode(const TRemoteRequest& request, const TSettingItem& item, const QJsonValue& value) {
    TBurstWindows* burst = main_.burst_;
    const QString field = QString::fromLatin1(item.name);
    if (!burst || subModeValue(field).isUndefined())
        return remoteError(request.id, QStringLiteral("\"%1\" belongs to another TDMA mode").arg(field));
    const QString word = remoteFieldText(value).trimmed().toLower();
    const QStringList words = QString::fromLatin1(item.words).split(QLatin1Char('|'));
    if (!words.contains(word))
        return remoteError(request.id, QStringLiteral("\"%1\" is %2").arg(field, words.join(QStringLiteral(" or "))));
    // iDirect: the window of the sub-mode asked for, loaded as it stands
    // (its Load sets the sub-mode). SkyWAN: the unique-word window's switch.
    const QString window = is(field, "skywan_mode") ? QStringLiteral("uw")
                           : word == QLatin1String("infinity") ? QStringLiteral("infinity")
                                                               : QStringLiteral("idirect");
    if (const QString busy = burstWindowsBusy(*burst); !busy.isEmpty())
        return remoteError(request.id, busy);
    // iDirect's windows take no control: opening one and its Load switch.
    const TSettingItem* control = is(window, "uw") ? &item : nullptr;
    if (const QString refusal = throughBurstWindow(*burst, window, control, value); !refusal.isEmpty())
        return remoteError(request.id, refusal);
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("field"), field);
    answer.insert(QStringLiteral("value"), subModeValue(field));
    return answer;
}

} // namespace ardyn
