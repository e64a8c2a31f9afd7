/*
 * Publishes the burst-format values of the channels as station items, each with closures that tell
 * whether it is present, why it cannot be changed now, what it holds and how to set it. A set
 * copies the channels' formats out of the board record, edits one channel's copy and hands the
 * whole array to the mode's apply function, so a refusal leaves the record as it was. The closures
 * share one host and read mode and sub-mode at each call. The set closures do not check session or
 * channel again: unavailable must have answered empty first.
 */
#include "burst/BurstFormatItems.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "burst/ATdmaFormat.h"
#include "burst/IDirectFormat.h"
#include "burst/IDirectTable.h"
#include "burst/UWFormat.h"
#include "device/ArdynHWClass.h"
#include "model/StationModel.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstring>
#include <memory>

namespace ardyn {

namespace {

using THost = std::shared_ptr<const TBurstHost>;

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
    // Both iDirect windows pass here whatever the sub-mode; windowRefusal tells them apart
    // afterwards, so that its message can name the setting to change.
    case tmIDirect:
        return is(window, "idirect") || is(window, "infinity");
    case tmATdma:
        return is(window, "atdma");
    // A mode without a case of its own, DirectWay and the undefined one included, has no window,
    // so an item asked for there is refused.
    default:
        return false;
    }
}

// Why the item's window cannot take a value for the channel now (empty: it can).
QString windowRefusal(const TBurstHost& host, const QString& name, const QString& window, int channel) {
    // Tested before anything else: an empty answer from this function is what lets the callers
    // dereference hw() and decoder() without a test of their own.
    if (!host.hw() || !host.decoder())
        return QStringLiteral("\"%1\" needs the board session (none runs); nothing changed").arg(name);
    const TDeviceState& dev = host.ctx.dev;
    // Channels count from 0 in the code and from 1 in the message: with ChannelCount 4, channel 4
    // is refused as "channels 1 to 4, not 5". The limit is the board's count, while record() tests
    // against the size of the record, so reading and changing do not share one limit.
    if (channel < 0 || channel >= dev.ChannelCount)
        return QStringLiteral("\"%1\": the board has channels 1 to %2, not %3").arg(name).arg(dev.ChannelCount).arg(channel + 1);
    if (!offered(dev, window))
        return QStringLiteral("\"%1\" belongs to the %2 window, which this mode does not have").arg(name, window);
    // Any sub-mode other than idirInfin counts as Evolution, here and in the next test, so exactly
    // one of the two windows is open to changes at a time.
    if (is(window, "idirect") && dev.CurrentIDirMode == idirInfin)
        return QStringLiteral("\"%1\" is iDirect Evolution's and the station runs Infinity "
                              "(set idirect_mode to evolution first)")
            .arg(name);
    if (is(window, "infinity") && dev.CurrentIDirMode != idirInfin)
        return QStringLiteral("\"%1\" is iDirect Infinity's and the station runs Evolution "
                              "(set idirect_mode to infinity first)")
            .arg(name);
    return {};
}

// A control the window of the mode disables or hides.
QString unreachable(const QString& name, const char* why) {
    return QStringLiteral("\"%1\" cannot be changed in this mode or state (%2)").arg(name, QString::fromLatin1(why));
}

// The numbers come in as qint64 so that an unsigned 32-bit field keeps its value in the message:
// 4294967295 is shown as that and not as -1. Name and value fill the two lowest markers of the
// text in one call, then low and high fill the next two.
QString outOfRange(const AppContext& ctx, const QString& name, qint64 value, qint64 low, qint64 high) {
    return ctx.Strings.ownText(TOwnText::FieldOutOfRange).arg(name, QString::number(value)).arg(low).arg(high);
}

// The common part of an item, without its closures: the add functions below fill in present,
// unavailable, get and set. An item starts as per channel, which subModeItem undoes. Range and
// check are read as UTF-8, the other texts as Latin-1, so only those two may hold characters
// beyond Latin-1.
TStationItem item(const char* name, TItemKind kind, const char* window, const char* range, const char* check,
                  const char* boardCall, const char* key) {
    TStationItem i;
    i.name = QString::fromLatin1(name);
    i.kind = kind;
    i.perChannel = true;
    i.window = QString::fromLatin1(window);
    i.range = QString::fromUtf8(range);
    i.check = QString::fromUtf8(check);
    i.boardCall = QString::fromLatin1(boardCall);
    i.key = QString::fromLatin1(key);
    return i;
}

// The limits are doubles, which hold each 32-bit integer exactly, so INT32_MIN and INT32_MAX can
// be given as they are. Several edits below cast the number to a narrower field without testing it
// again; they count on these limits having been applied to the value before set is called.
TStationItem whole(const char* name, const char* window, double low, double high, const char* range,
                   const char* boardCall, const char* key) {
    TStationItem i = item(name, TItemKind::Whole, window, range, "digits within the range (the window's message)",
                          boardCall, key);
    i.minimum = low;
    i.maximum = high;
    return i;
}

// The width of 8 is only the item's description. The edits test the length themselves through
// eightDigits, because shorter words get past the model.
TStationItem hex8(const char* name, const char* window, const char* range, const char* boardCall, const char* key) {
    TStationItem i = item(name, TItemKind::Hex, window, range, "8 hexadecimal digits", boardCall, key);
    i.width = 8;
    return i;
}

// A list whose ids are the texts the window shows (the same in every language).
TStationItem list(const char* name, const char* window, const QStringList& ids, const char* boardCall,
                  const char* key) {
    // The empty range is a placeholder, replaced on the next line by the joined ids, for example
    // "2, 3, 4" for the A-TDMA pilot sizes.
    TStationItem i = item(name, TItemKind::List, window, "", "one of the list's entries", boardCall, key);
    i.range = ids.join(QStringLiteral(", "));
    // The ids are captured by value, since the item outlives the caller's list.
    i.entries = [ids] {
        std::vector<TListEntry> e;
        for (const QString& id : ids)
            e.push_back({id, id});
        return e;
    };
    return i;
}

// A position outside the list reads as null, so a record holding one shows no value. A set of the
// same channel treats such a position as the first entry instead, and stores it that way.
QJsonValue listId(const QStringList& ids, int index) {
    return index >= 0 && index < ids.size() ? QJsonValue(ids[index]) : QJsonValue();
}

// The position of the text in the list: "3/4" among the A-TDMA code rates gives 2. indexOf answers
// -1 for a text that is not there, which the maximum turns into 0, so an unknown id would select
// the first entry; the model's check of the list has to come before.
std::uint8_t listIndex(const QStringList& ids, const QJsonValue& v) {
    return static_cast<std::uint8_t>(std::max<qsizetype>(0, ids.indexOf(v.toString())));
}

// An 8-digit word: the model takes 1 to 8 digits, the record answers 8.
QString eightDigits(const QString& name, const QJsonValue& v) {
    // Only the length is tested: "1ACF" is refused for its 4 characters. Whether the characters
    // are hexadecimal is left to the item's kind.
    return v.toString().size() == 8 ? QString()
                                    : QStringLiteral("\"%1\" is a word of 8 hexadecimal digits, not \"%2\"; nothing changed")
                                          .arg(name, v.toString());
}

// A text hexWord cannot read becomes 0 rather than an error, so the value has to be checked before
// it gets here.
std::uint32_t word(const QJsonValue& v) {
    return hexWord(v.toString()).value_or(0);
}

// A JSON number is a double: the cast drops a fraction, and a value that is no number gives 0. A
// double outside the 32-bit range has no defined result in C++, so the limits set by whole() must
// hold first.
std::int32_t number(const QJsonValue& v) {
    return static_cast<std::int32_t>(v.toDouble());
}

// Null without a session or for a channel the record does not have, which the get closures turn
// into a null value. The pointer leads into the live record and is used at once, never kept,
// because the session behind it may end between two calls.
const TChannelParam* record(const TBurstHost& host, int channel) {
    const TArdynHWClass* hw = host.hw();
    if (!hw || channel < 0 || channel >= kChannelParamCount)
        return nullptr;
    return &hw->ChannelParam[static_cast<std::size_t>(channel)];
}

// Whether the station has the item at all, as the channel's values list
// the burst format of the mode: the unique-word items in MCH and SkyWAN, the
// 7000 decoder values in SkyWAN, A-TDMA's in A-TDMA, iDirect's (both
// sub-modes) in iDirect, Infinity's on channels 1 to 4 only.
std::function<bool(int)> presence(const THost& host, const QString& name) {
    // Asked at each call, not when the item is built, so an item appears and disappears as the
    // mode changes. Without a session the mode counts as undefined, which matches none of the
    // tests below, so no item is present.
    const auto mode = [host] { return host->hw() ? host->ctx.dev.CurrentTdmaMode : tmUndefined; };
    if (name.startsWith(QLatin1String("sw7000_")))
        return [mode](int) { return mode() == tmSkyWan; };
    if (name.startsWith(QLatin1String("uw_")))
        return [mode](int) { return mode() == tmMCH || mode() == tmSkyWan; };
    if (name.startsWith(QLatin1String("atdma_")))
        return [mode](int) { return mode() == tmATdma; };
    // Must stay ahead of the last return, which takes any name not matched so far: an Infinity
    // item falling through to it would be listed on channels beyond the first four. For the same
    // reason an item with a new prefix needs a test of its own here, or it is listed as an iDirect
    // one.
    if (name.startsWith(QLatin1String("idir_inf_")))
        return [mode](int channel) { return mode() == tmIDirect && channel < kInfinityChannels; };
    return [mode](int) { return mode() == tmIDirect; };
}

// A sub-mode of a TDMA mode: a station item listing its two ids with the
// window's texts; its value, as the mode's windows hold it, is given by `now`.
TStationItem subModeItem(const THost& host, const char* name, const char* window, TmTDMA tdma,
                         std::vector<TListEntry> entries, std::function<QString(const TDeviceState&)> now) {
    // Only the ids go to list(), which builds the range text from them. The pairs of id and window
    // text replace its entries below.
    QStringList ids;
    for (const TListEntry& e : entries)
        ids << e.id;
    TStationItem i = list(name, window, ids, "loadTdmaMode", "");
    // The sub-mode belongs to the station, so the closures below take a channel number and ignore
    // it.
    i.perChannel = false;
    i.entries = [entries] { return entries; };
    i.present = [host, tdma](int) { return host->hw() && host->ctx.dev.CurrentTdmaMode == tdma; };
    const QString field = i.name;
    // Built here instead of with windowRefusal, which would test a channel and refuse the very
    // sub-mode the user wants to leave. An empty answer still promises both hw() and decoder() to
    // the set closure that the caller adds.
    i.unavailable = [host, field, tdma](int) {
        if (!host->hw() || !host->decoder())
            return QStringLiteral("\"%1\" needs the board session (none runs); nothing changed").arg(field);
        return host->ctx.dev.CurrentTdmaMode == tdma ? QString()
                                                     : QStringLiteral("\"%1\" belongs to another TDMA mode").arg(field);
    };
    // Reads the device state only, so it needs no session; in another TDMA mode the value is null.
    i.get = [host, tdma, now](int) {
        return host->ctx.dev.CurrentTdmaMode == tdma ? QJsonValue(now(host->ctx.dev)) : QJsonValue();
    };
    return i;
}

// ---- Unique words (MCH, SkyWAN) ----

using TUWEdit = std::function<QString(TUWFormat&, const QJsonValue&)>;

// The channel as the window shows it: a list position it does not have
// taken as the first.
void asShown(TUWFormat& f) {
    // Works on the copy of the channel being set, so the corrected position reaches the record
    // only with the apply. The other channels keep what they hold, even a position outside the
    // list.
    if (f.speed >= uwCodeRates().size())
        f.speed = 0;
    if (f.sw7000.infSize >= sw7000InfSizes().size())
        f.sw7000.infSize = 0;
    if (f.sw7000.speed >= sw7000CodeRates().size())
        f.sw7000.speed = 0;
}

// The window's Apply of one channel's value on the copies of every
// channel: the value, SkyWAN's Q word following its I word, the window's
// limits. Empty when the copies may be applied, else why not.
QString prepareUW(const TBurstHost& host, int channel, TUWFormats& formats, const TUWEdit& edit,
                  const QJsonValue& value) {
    const AppContext& ctx = host.ctx;
    // The formats of the other channels are copied too, because applyUWFormats takes the whole
    // array and would otherwise store empty formats for them.
    formats = uwFormatsOf(*host.hw());
    TUWFormat& f = formats[static_cast<std::size_t>(channel)];
    // Done before the edit, so that the new value has the last word and a set of any other field
    // also stores the corrected positions.
    asShown(f);
    // The edit is empty for a change of sub-mode. The channel is then only corrected, completed
    // and checked, and the value is not looked at.
    if (edit) {
        if (QString why = edit(f, value); !why.isEmpty())
            return why;
    }
    if (ctx.dev.CurrentTdmaMode == tmSkyWan)
        f.uword.QWord[0] = f.uword.IWord[0];
    // The limits are tested on the whole format, not just on the field that was edited. A value
    // out of range that the record already holds in another field therefore refuses the set, and
    // the message names that field and not the one asked for.
    if (f.uword.PreambleLength < 0)
        return outOfRange(ctx, QStringLiteral("uw_preamble_length"), f.uword.PreambleLength, 0, kUWPreambleLengthMax);
    // Compared as unsigned, so a word with its top bit set counts as too large and not as
    // negative.
    if (f.uword.CorrelTreshold > static_cast<std::uint32_t>(kUWThresholdMax))
        return outOfRange(ctx, QStringLiteral("uw_threshold"), f.uword.CorrelTreshold, 0, kUWThresholdMax);
    if (f.uword.PacketLength > static_cast<std::uint32_t>(kUWPacketLengthMax))
        return outOfRange(ctx, QStringLiteral("uw_packet_length"), f.uword.PacketLength, 0, kUWPacketLengthMax);
    return {};
}

// The sub-mode the window's radio pair gives (an undefined one shows as standard).
TSWMode shownSWMode(const TDeviceState& dev) {
    return dev.CurrentSWMode == sw7000 ? sw7000 : swStd;
}

// Completes a unique-word item with its closures and hands it to the model. The reachable function
// narrows the item to some modes or sub-modes, and an empty one leaves it open wherever the window
// is offered. The getter reads the record, while the edit works on a copy and returns a refusal or
// an empty text.
void addUW(TStationModel& model, const THost& host, TStationItem i,
           std::function<QString(const QString& name, const TDeviceState&)> reachable,
           std::function<QJsonValue(const TChannelParam&)> get, TUWEdit edit) {
    // Copied because the closures need it after the item itself has been moved into the model.
    const QString name = i.name;
    i.present = presence(host, name);
    i.unavailable = [host, name, reachable](int channel) {
        // The general refusal comes first, so that reachable is asked only when a session runs,
        // the channel exists and the mode has the window.
        if (QString why = windowRefusal(*host, name, QStringLiteral("uw"), channel); !why.isEmpty())
            return why;
        return reachable ? reachable(name, host->ctx.dev) : QString();
    };
    i.get = [host, get](int channel) {
        const TChannelParam* p = record(*host, channel);
        return p ? get(*p) : QJsonValue();
    };
    // Nothing reaches the record before prepareUW has answered empty. Session and channel are not
    // tested here: prepareUW dereferences hw() and indexes with the channel, which rests on
    // unavailable.
    i.set = [host, edit](int channel, const QJsonValue& value) {
        TUWFormats formats{};
        if (QString why = prepareUW(*host, channel, formats, edit, value); !why.isEmpty())
            return TSetOutcome::refused(why);
        AppContext& ctx = host->ctx;
        // The sub-mode is passed on as the window shows it, so an undefined one goes to
        // applyUWFormats as standard.
        applyUWFormats(ctx, *host->hw(), *host->decoder(), formats, shownSWMode(ctx.dev), host->setupDecTab);
        return TSetOutcome::done();
    };
    model.add(std::move(i));
}

// Where the window of the mode offers a field (MCH: one unique word with
// its Q word, mask and preamble, no code rate; SkyWAN: the I word (Q
// follows), the code rate and in 7000 the decoder values; the unique words
// hidden in 7000).
QString mchOnly(const QString& name, const TDeviceState& dev) {
    return dev.CurrentTdmaMode == tmMCH ? QString() : unreachable(name, "MCH only");
}
QString skyWanOnly(const QString& name, const TDeviceState& dev) {
    return dev.CurrentTdmaMode == tmSkyWan ? QString() : unreachable(name, "SkyWAN only");
}
QString sw7000Only(const QString& name, const TDeviceState& dev) {
    return dev.CurrentTdmaMode == tmSkyWan && dev.CurrentSWMode == sw7000 ? QString()
                                                                           : unreachable(name, "SkyWAN 7000 only");
}
QString wordsShown(const QString& name, const TDeviceState& dev) {
    return shownSWMode(dev) == sw7000 ? unreachable(name, "SkyWAN 7000 shows no unique words") : QString();
}
QString mchWordsShown(const QString& name, const TDeviceState& dev) {
    // The mode is tested first, so that SkyWAN gets the "MCH only" reason, which holds in both of
    // its sub-modes.
    if (QString why = mchOnly(name, dev); !why.isEmpty())
        return why;
    return wordsShown(name, dev);
}

// Each call pairs a getter on the live record with an edit on the copied format. A new item needs
// the same field in both, and a name that begins with one of the prefixes presence() knows.
void addUWItems(TStationModel& model, const THost& host) {
    addUW(model, host,
          hex8("uw_i", "uw", "8 hexadecimal digits", "loadCorrelator", "board Demodulator/UWord.IWord<n>"),
          wordsShown, [](const TChannelParam& p) { return QJsonValue(hexWordText(p.UWord.IWord[0])); },
          [](TUWFormat& f, const QJsonValue& v) {
              if (QString why = eightDigits(QStringLiteral("uw_i"), v); !why.isEmpty())
                  return why;
              f.uword.IWord[0] = word(v);
              return QString();
          });
    addUW(model, host,
          hex8("uw_q", "uw", "8 hexadecimal digits (MCH; SkyWAN: follows uw_i)", "loadCorrelator",
               "board Demodulator/UWord.QWord<n>"),
          mchWordsShown, [](const TChannelParam& p) { return QJsonValue(hexWordText(p.UWord.QWord[0])); },
          [](TUWFormat& f, const QJsonValue& v) {
              if (QString why = eightDigits(QStringLiteral("uw_q"), v); !why.isEmpty())
                  return why;
              f.uword.QWord[0] = word(v);
              return QString();
          });
    addUW(model, host,
          hex8("uw_mask", "uw", "8 hexadecimal digits (MCH)", "loadCorrelator", "board Demodulator/UWord.Mask<n>"),
          mchOnly, [](const TChannelParam& p) { return QJsonValue(hexWordText(p.UWord.Mask)); },
          [](TUWFormat& f, const QJsonValue& v) {
              if (QString why = eightDigits(QStringLiteral("uw_mask"), v); !why.isEmpty())
                  return why;
              f.uword.Mask = word(v);
              return QString();
          });
    // Without a reachable function, so open in MCH and in both SkyWAN sub-modes. The getter widens
    // the unsigned field to qint64, so that a large stored value does not read as a negative
    // number.
    addUW(model, host,
          whole("uw_packet_length", "uw", 0, kUWPacketLengthMax, "symbols", "loadCorrelator, loadDecParameters",
                "board Demodulator/UWord.PacketLength<n>"),
          nullptr, [](const TChannelParam& p) { return QJsonValue(static_cast<qint64>(p.UWord.PacketLength)); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.uword.PacketLength = static_cast<std::uint32_t>(number(v));
              return QString();
          });
    // The edit cuts the number to 16 bits, so the item's upper limit must fit the field. A
    // negative length cannot be set either, but one already in the record is caught by prepareUW.
    addUW(model, host,
          whole("uw_preamble_length", "uw", 0, kUWPreambleLengthMax, "symbols (MCH)", "setPllBand",
                "board Demodulator/UWord.PreambleLength<n>"),
          mchOnly, [](const TChannelParam& p) { return QJsonValue(p.UWord.PreambleLength); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.uword.PreambleLength = static_cast<std::int16_t>(number(v));
              return QString();
          });
    addUW(model, host,
          whole("uw_threshold", "uw", 0, kUWThresholdMax, "the correlator's threshold", "loadCorrelator",
                "board Demodulator/UWord.CorrelTreshold<n>"),
          nullptr, [](const TChannelParam& p) { return QJsonValue(static_cast<qint64>(p.UWord.CorrelTreshold)); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.uword.CorrelTreshold = static_cast<std::uint32_t>(number(v));
              return QString();
          });
    // The record keeps the position in uwCodeRates and not the rate itself. Reordering that list,
    // or inserting an entry other than at its end, would change the meaning of the positions
    // already stored.
    addUW(model, host,
          list("uw_code_rate", "uw", uwCodeRates(), "loadCorrelator, loadDecParameters", "board Decoder/Speed<n>"),
          skyWanOnly, [](const TChannelParam& p) { return listId(uwCodeRates(), p.Speed); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.speed = listIndex(uwCodeRates(), v);
              return QString();
          });
    // This list and the next are kept as positions too, in the SW7000 part of the record, apart
    // from the code rate of the item above: the record has both a Speed and an SW7000.speed.
    addUW(model, host,
          list("sw7000_inf_size", "uw", sw7000InfSizes(), "loadDecParameters", "board Decoder/SW700<n>.infSize"),
          sw7000Only, [](const TChannelParam& p) { return listId(sw7000InfSizes(), p.SW7000.infSize); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.sw7000.infSize = listIndex(sw7000InfSizes(), v);
              return QString();
          });
    addUW(model, host,
          list("sw7000_code_rate", "uw", sw7000CodeRates(), "loadDecParameters", "board Decoder/SW700<n>.speed"),
          sw7000Only, [](const TChannelParam& p) { return listId(sw7000CodeRates(), p.SW7000.speed); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.sw7000.speed = listIndex(sw7000CodeRates(), v);
              return QString();
          });
    // The count goes into one byte by a cast, here and in the next item. Their maximum must stay
    // at or below 255, since 256 would be stored as 0.
    addUW(model, host,
          whole("sw7000_pilots", "uw", 0, kSW7000PilotsMax, "pilots (SkyWAN 7000)", "loadDecParameters",
                "board Decoder/SW700<n>.pilotCount"),
          sw7000Only, [](const TChannelParam& p) { return QJsonValue(p.SW7000.pilotCount); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.sw7000.pilotCount = static_cast<std::uint8_t>(number(v));
              return QString();
          });
    addUW(model, host,
          whole("sw7000_code_words", "uw", 0, kSW7000CodeWordsMax, "code words (SkyWAN 7000)", "loadDecParameters",
                "board Decoder/SW700<n>.codeWordCount"),
          sw7000Only, [](const TChannelParam& p) { return QJsonValue(p.SW7000.codeWordCount); },
          [](TUWFormat& f, const QJsonValue& v) {
              f.sw7000.codeWordCount = static_cast<std::uint8_t>(number(v));
              return QString();
          });

    // The SkyWAN sub-mode: the window's radio pair and its Apply (the
    // current channel as the window shows it).
    TStationItem mode =
        subModeItem(host, "skywan_mode", "uw", tmSkyWan,
                    {{QStringLiteral("std"), QStringLiteral("SW-STD")}, {QStringLiteral("7000"), QStringLiteral("SW-7000")}},
                    [](const TDeviceState& dev) {
                        return dev.CurrentSWMode == sw7000 ? QStringLiteral("7000") : QStringLiteral("std");
                    });
    // subModeItem leaves the key empty, and the set closure as well, so both are added here.
    mode.key = QStringLiteral("board Demodulator/SWMode");
    // The channel argument is ignored. The current channel is corrected and checked with an empty
    // edit, so a value out of range there refuses the change of sub-mode, while the other channels
    // pass as recorded.
    mode.set = [host](int, const QJsonValue& value) {
        TUWFormats formats{};
        if (QString why = prepareUW(*host, host->hw()->currentChannel(), formats, nullptr, value); !why.isEmpty())
            return TSetOutcome::refused(why);
        // The sub-mode comes from the requested value here and not from shownSWMode as in the
        // other sets, because this is the one item that changes it.
        applyUWFormats(host->ctx, *host->hw(), *host->decoder(), formats,
                       value.toString() == QLatin1String("7000") ? sw7000 : swStd, host->setupDecTab);
        return TSetOutcome::done();
    };
    model.add(std::move(mode));
}

// ---- A-TDMA ----

using TATdmaEdit = std::function<void(TATdmaParam&, const QJsonValue&)>;

// The counterpart of addUW for A-TDMA. The edit returns nothing, so once unavailable has answered
// empty a set always reports done. The tried callback is shared by the items and asked at each
// call.
void addATdma(TStationModel& model, const THost& host, const std::function<bool()>& tried, TStationItem i,
              std::function<QJsonValue(const TATdmaParam&)> get, TATdmaEdit edit) {
    const QString name = i.name;
    i.present = presence(host, name);
    i.unavailable = [host, name, tried](int channel) {
        if (QString why = windowRefusal(*host, name, QStringLiteral("atdma"), channel); !why.isEmpty())
            return why;
        // A change made while that window is open would be undone when it closes, so it is refused
        // instead of seeming to succeed. An empty callback never blocks.
        return tried && tried() ? QStringLiteral("\"%1\": the packet statistics window is open and gives every "
                                                 "channel its A-TDMA values back at its close (close it first); "
                                                 "nothing changed")
                                      .arg(name)
                                : QString();
    };
    i.get = [host, get](int channel) {
        const TChannelParam* p = record(*host, channel);
        return p ? get(p->ATdma) : QJsonValue();
    };
    i.set = [host, edit](int channel, const QJsonValue& value) {
        // A copy of the channels' formats, since the apply stores the whole array; only the entry
        // of this channel is touched.
        TATdmaFormats formats = aTdmaFormatsOf(*host->hw());
        TATdmaParam& f = formats[static_cast<std::size_t>(channel)];
        // As the window shows the channel: a list position it does not have taken as the first.
        if (f.infLen >= aTdmaInfLengths().size())
            f.infLen = 0;
        if (f.speed >= aTdmaCodeRates().size())
            f.speed = 0;
        if (f.pilotSize >= aTdmaPilotSizes().size())
            f.pilotSize = 0;
        // Comes after the corrections above, so an edit of the threshold also stores a valid
        // position for the three lists.
        edit(f, value);
        applyATdmaFormats(host->ctx, *host->hw(), *host->decoder(), formats);
        return TSetOutcome::done();
    };
    model.add(std::move(i));
}

void addATdmaItems(TStationModel& model, const THost& host, const std::function<bool()>& tried) {
    // Getter and edit use the same list, so a value reads back as it was set: "170" is stored as
    // infLen 1 and answers "170" again.
    addATdma(model, host, tried,
             list("atdma_inf_length", "atdma", aTdmaInfLengths(), "loadDecParameters",
                  "board Demodulator/ATdma.infLen<n>"),
             [](const TATdmaParam& p) { return listId(aTdmaInfLengths(), p.infLen); },
             [](TATdmaParam& p, const QJsonValue& v) { p.infLen = listIndex(aTdmaInfLengths(), v); });
    addATdma(model, host, tried,
             list("atdma_code_rate", "atdma", aTdmaCodeRates(), "loadDecParameters",
                  "board Demodulator/ATdma.speed<n>"),
             [](const TATdmaParam& p) { return listId(aTdmaCodeRates(), p.speed); },
             [](TATdmaParam& p, const QJsonValue& v) { p.speed = listIndex(aTdmaCodeRates(), v); });
    addATdma(model, host, tried,
             list("atdma_pilot_size", "atdma", aTdmaPilotSizes(), "loadDecParameters",
                  "board Demodulator/ATdma.pilotSize<n>"),
             [](const TATdmaParam& p) { return listId(aTdmaPilotSizes(), p.pilotSize); },
             [](TATdmaParam& p, const QJsonValue& v) { p.pilotSize = listIndex(aTdmaPilotSizes(), v); });
    // The field is one byte and the edit casts without a test: 255 is kept, while 256 would turn
    // into 0. The limit of the item is what prevents that.
    addATdma(model, host, tried,
             whole("atdma_pilot_period", "atdma", 0, kATdmaPilotPeriodMax, "symbols", "loadDecParameters",
                   "board Demodulator/ATdma.pilotPeriod<n>"),
             [](const TATdmaParam& p) { return QJsonValue(p.pilotPeriod); },
             [](TATdmaParam& p, const QJsonValue& v) { p.pilotPeriod = static_cast<std::uint8_t>(number(v)); });
    // The field is a signed 32-bit number, and the item takes its full range, negative values
    // included; the packet length below does the same.
    addATdma(model, host, tried,
             whole("atdma_threshold", "atdma", INT32_MIN, INT32_MAX, "the correlator's threshold", "loadCorrelator",
                   "board Demodulator/ATdma.correlatorThreshold<n>"),
             [](const TATdmaParam& p) { return QJsonValue(p.correlatorThreshold); },
             [](TATdmaParam& p, const QJsonValue& v) { p.correlatorThreshold = number(v); });
    addATdma(model, host, tried,
             whole("atdma_packet_length", "atdma", INT32_MIN, INT32_MAX, "symbols", "loadCorrelator",
                   "board Demodulator/ATdma.correlatorPacketLength<n>"),
             [](const TATdmaParam& p) { return QJsonValue(p.correlatorPacketLength); },
             [](TATdmaParam& p, const QJsonValue& v) { p.correlatorPacketLength = number(v); });
}

// ---- iDirect Evolution ----

using TEvoEdit = std::function<QString(TIDirParam&, const QJsonValue&)>;

// The modulation as the byte that followUW and eightPsk work with. The channel is not checked, so
// it must be a valid index into ModKind.
std::uint8_t modulationOf(const TArdynHWClass& hw, int channel) {
    return static_cast<std::uint8_t>(hw.ModKind[static_cast<std::size_t>(channel)]);
}

// The Evolution window's Load of one channel's value: the channel as the
// window opens it (with "Calc UW by IQ" one form of the word follows the
// other), the value (a word, its form, the switch or the preamble length
// make the other form follow again), the unique word's text a valid one
// (else the window would store it with a warning).
QString prepareEvolution(const TBurstHost& host, int channel, TEvolutionFormats& formats, const TEvoEdit& edit,
                         bool follows, const QJsonValue& value) {
    // Works on copies like prepareUW. The modulation is read from the board record, as it is not
    // part of the format.
    const TArdynHWClass& hw = *host.hw();
    formats = evolutionFormatsOf(hw);
    TIDirParam& f = formats[static_cast<std::size_t>(channel)];
    const std::uint8_t modulation = modulationOf(hw, channel);
    // Brings the two forms of the word together before the edit, as opening the window does, so
    // that an edit of an unrelated number starts from the same state the window would show.
    followUW(host.library, f, modulation);
    if (edit) {
        if (QString why = edit(f, value); !why.isEmpty())
            return why;
        // Run again only for the values the word's forms depend on. For the others the first run
        // still stands, and a second would have nothing new to convert.
        if (follows)
            followUW(host.library, f, modulation);
    }
    // Tested last, since both the edit and the following can change the text. The test covers the
    // word and not just the value that was set: a channel whose stored word is invalid refuses a
    // new Q0 as well.
    if (!isValidUWText(storedUWText(f)))
        return invalidUWMessage(host.ctx, channel) + QStringLiteral("; nothing changed");
    return {};
}

// The counterpart of addUW for Evolution. Here reachable gets the board record and the channel
// instead of the device state, because the form of the word and the modulation differ from channel
// to channel. The follows flag says whether the edit touches something the two forms of the word
// depend on.
void addEvolution(TStationModel& model, const THost& host, TStationItem i,
                  std::function<QString(const QString& name, const TArdynHWClass&, int channel)> reachable,
                  std::function<QJsonValue(const TIDirParam&)> get, bool follows, TEvoEdit edit) {
    const QString name = i.name;
    i.present = presence(host, name);
    i.unavailable = [host, name, reachable](int channel) {
        if (QString why = windowRefusal(*host, name, QStringLiteral("idirect"), channel); !why.isEmpty())
            return why;
        return reachable ? reachable(name, *host->hw(), channel) : QString();
    };
    i.get = [host, get](int channel) {
        const TChannelParam* p = record(*host, channel);
        if (!p)
            return QJsonValue();
        const TIDirParam d = p->iDir; // a copy: the record is packed
        return get(d);
    };
    // prepareEvolution works on a local array, so a refusal after the edit, for instance because
    // of an invalid word, discards the change and loads nothing.
    i.set = [host, edit, follows](int channel, const QJsonValue& value) {
        TEvolutionFormats formats{};
        if (QString why = prepareEvolution(*host, channel, formats, edit, follows, value); !why.isEmpty())
            return TSetOutcome::refused(why);
        applyEvolutionFormats(host->ctx, *host->hw(), *host->decoder(), formats);
        return TSetOutcome::done();
    };
    model.add(std::move(i));
}

// A word can be set only in the form the channel uses. The text form is useIQUW 0, and any other
// value counts as the I/Q form, so exactly one of textForm and iqForm lets a channel through.
QString textForm(const QString& name, const TArdynHWClass& hw, int channel) {
    return hw.ChannelParam[static_cast<std::size_t>(channel)].iDir.useIQUW == 0
               ? QString()
               : unreachable(name, "the unique word is in its I/Q form: set idir_uw_form to text first");
}
QString iqForm(const QString& name, const TArdynHWClass& hw, int channel) {
    return hw.ChannelParam[static_cast<std::size_t>(channel)].iDir.useIQUW != 0
               ? QString()
               : unreachable(name, "the unique word is in its text form: set idir_uw_form to iq first");
}
QString eightPsk(const QString& name, const TArdynHWClass& hw, int channel) {
    return modulationOf(hw, channel) == 3 ? QString() : unreachable(name, "8PSK channels only");
}

// A decimal field of the Evolution record, by its offset: the record is
// packed, so its 32-bit fields are copied, never reached through a pointer.
std::int32_t fieldAt(const TIDirParam& p, std::size_t offset) {
    // Always copies 4 bytes, so the offset must be that of a 32-bit field: with a narrower one the
    // bytes of its neighbours would be read as part of the value.
    std::int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&p) + offset, sizeof v);
    return v;
}

// The mirror of fieldAt, with the same condition on the offset. Given a narrower field it would
// overwrite the neighbours of that field in the record's copy.
void setFieldAt(TIDirParam& p, std::size_t offset, std::int32_t v) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&p) + offset, &v, sizeof v);
}

// Makes an item of a 32-bit field from its offset alone, which serves both the getter and the
// edit, so the two cannot drift apart. The numbers take the full signed range. Set follows for a
// field the unique word depends on, and only8Psk for one that other modulations do not use.
void addEvolutionNumber(TStationModel& model, const THost& host, const char* name, std::size_t offset,
                        const char* range, const char* boardCall, const char* key, bool follows = false,
                        bool only8Psk = false) {
    addEvolution(model, host, whole(name, "idirect", INT32_MIN, INT32_MAX, range, boardCall, key),
                 only8Psk ? eightPsk : std::function<QString(const QString&, const TArdynHWClass&, int)>(),
                 [offset](const TIDirParam& p) { return QJsonValue(fieldAt(p, offset)); }, follows,
                 [offset](TIDirParam& p, const QJsonValue& v) {
                     setFieldAt(p, offset, number(v));
                     return QString();
                 });
}

void addEvolutionItems(TStationModel& model, const THost& host) {
    TStationItem uw = item("idir_uw", TItemKind::Text, "idirect", "hexadecimal digits, up to 128 (the text form)",
                           "hexadecimal digits (message 189)", "loadCorrelator", "board Demodulator/iDir.uw<n>");
    // The edit below checks the characters but not the length, which is left to this limit.
    uw.maxLength = kIDirUWTextMax;
    addEvolution(model, host, std::move(uw), textForm, [](const TIDirParam& p) { return QJsonValue(storedUWText(p)); },
                 true, [host](TIDirParam& p, const QJsonValue& v) {
                     // The window stores an invalid word with a warning; here it is refused.
                     if (!isValidUWText(v.toString()))
                         return QStringLiteral("\"idir_uw\" takes hexadecimal digits only (no blanks), not \"%1\"; "
                                               "nothing changed")
                             .arg(v.toString());
                     setUWText(p, v.toString());
                     return QString();
                 });
    // The ids stay the same for callers, while the entries set below carry the window's own
    // labels, which list() would have replaced by the ids.
    TStationItem form = list("idir_uw_form", "idirect", {QStringLiteral("text"), QStringLiteral("iq")},
                             "loadCorrelator", "board Demodulator/iDir.useIQUW<n>");
    form.entries = [] {
        return std::vector<TListEntry>{{QStringLiteral("text"), QStringLiteral("UW")},
                                       {QStringLiteral("iq"), QStringLiteral("I (hex), Q (hex)")}};
    };
    // Has no reachable function on purpose of use: the form must be changeable from either side,
    // because the items of the other form send the user here.
    addEvolution(model, host, std::move(form), nullptr,
                 [](const TIDirParam& p) { return QJsonValue(p.useIQUW ? QStringLiteral("iq") : QStringLiteral("text")); },
                 true, [](TIDirParam& p, const QJsonValue& v) {
                     // Only "iq" selects the I/Q form, and anything else selects the text form, so
                     // the list check of the model has to keep other ids out.
                     p.useIQUW = v.toString() == QLatin1String("iq") ? 1 : 0;
                     return QString();
                 });
    addEvolution(model, host,
                 hex8("idir_uw_i", "idirect", "8 hexadecimal digits (the I/Q form)", "loadCorrelator",
                      "board Demodulator/iDir.uwI<n>"),
                 iqForm, [](const TIDirParam& p) { return QJsonValue(hexWordText(p.uwI)); }, true,
                 [](TIDirParam& p, const QJsonValue& v) {
                     if (QString why = eightDigits(QStringLiteral("idir_uw_i"), v); !why.isEmpty())
                         return why;
                     p.uwI = word(v);
                     return QString();
                 });
    addEvolution(model, host,
                 hex8("idir_uw_q", "idirect", "8 hexadecimal digits (the I/Q form)", "loadCorrelator",
                      "board Demodulator/iDir.uwQ<n>"),
                 iqForm, [](const TIDirParam& p) { return QJsonValue(hexWordText(p.uwQ)); }, true,
                 [](TIDirParam& p, const QJsonValue& v) {
                     if (QString why = eightDigits(QStringLiteral("idir_uw_q"), v); !why.isEmpty())
                         return why;
                     p.uwQ = word(v);
                     return QString();
                 });
    // With follows set, followUW runs once more after the switch has changed, so turning it on
    // takes effect within the same set and does not wait for the next edit.
    addEvolution(model, host,
                 item("idir_calc_uw", TItemKind::Flag, "idirect", "true/false: one form of the word follows the other",
                      "", "convertIdirUW", "board Demodulator/iDir.calkUW<n>"),
                 nullptr, [](const TIDirParam& p) { return QJsonValue(p.calkUW != 0); }, true,
                 [](TIDirParam& p, const QJsonValue& v) {
                     p.calkUW = v.toBool() ? 1 : 0;
                     return QString();
                 });
    // The one plain number with follows set, because the conversion between the forms of the word
    // depends on the preamble length. The numbers after it leave the flag false.
    addEvolutionNumber(model, host, "idir_preamble_length", offsetof(TIDirParam, preambleLength), "symbols",
                       "loadCorrelator, setPllBand", "board Demodulator/iDir.preambleLength<n>", true);
    addEvolutionNumber(model, host, "idir_burst_length", offsetof(TIDirParam, burstLength), "symbols", "loadCorrelator",
                       "board Demodulator/iDir.burstLength<n>");
    addEvolutionNumber(model, host, "idir_threshold", offsetof(TIDirParam, correlatorThreshold), "the correlator's threshold",
                       "loadCorrelator", "board Demodulator/iDir.correlatorThreshold<n>");
    addEvolutionNumber(model, host, "idir_payload_length", offsetof(TIDirParam, payloadLength), "bytes", "loadDecParameters",
                       "board Demodulator/iDir.payloadLength<n>");
    addEvolutionNumber(model, host, "idir_p", offsetof(TIDirParam, p), "the decoder's P", "loadDecParameters",
                       "board Demodulator/iDir.p<n>");
    addEvolutionNumber(model, host, "idir_y_puncture_period", offsetof(TIDirParam, yPuncturePediod), "the Y puncture period",
                       "loadDecParameters", "board Demodulator/iDir.yPuncturePediod<n>");
    addEvolutionNumber(model, host, "idir_q0", offsetof(TIDirParam, q0), "the decoder's Q0", "loadDecParameters",
                       "board Demodulator/iDir.q0<n>");
    addEvolutionNumber(model, host, "idir_q1", offsetof(TIDirParam, q1), "the decoder's Q1", "loadDecParameters",
                       "board Demodulator/iDir.q1<n>");
    addEvolutionNumber(model, host, "idir_q2", offsetof(TIDirParam, q2), "the decoder's Q2", "loadDecParameters",
                       "board Demodulator/iDir.q2<n>");
    addEvolutionNumber(model, host, "idir_q3", offsetof(TIDirParam, q3), "the decoder's Q3", "loadDecParameters",
                       "board Demodulator/iDir.q3<n>");
    addEvolutionNumber(model, host, "idir_pilot_period", offsetof(TIDirParam, pilotPeriod), "symbols", "loadDecParameters",
                       "board Demodulator/iDir.pilotPeriod<n>");
    addEvolutionNumber(model, host, "idir_pilot_block", offsetof(TIDirParam, pilotBlock), "symbols", "loadDecParameters",
                       "board Demodulator/iDir.pilotBlock<n>");
    // False and true are follows and only8Psk: the four pilot numbers do not affect the word, and
    // they are refused on channels whose modulation is not 3.
    addEvolutionNumber(model, host, "idir_pilot1", offsetof(TIDirParam, infPilot1), "symbols (8PSK only)", "loadDecParameters",
                       "board Demodulator/iDir.infPilot1_<n>", false, true);
    addEvolutionNumber(model, host, "idir_pilot2", offsetof(TIDirParam, infPilot2), "symbols (8PSK only)", "loadDecParameters",
                       "board Demodulator/iDir.infPilot2_<n>", false, true);
    addEvolutionNumber(model, host, "idir_pilot3", offsetof(TIDirParam, infPilot3), "symbols (8PSK only)", "loadDecParameters",
                       "board Demodulator/iDir.infPilot3_<n>", false, true);
    addEvolutionNumber(model, host, "idir_pilot4", offsetof(TIDirParam, infPilot4), "symbols (8PSK only)", "loadDecParameters",
                       "board Demodulator/iDir.infPilot4_<n>", false, true);

    // Binary digits, most significant first, without leading zeros: the
    // window reads any other character as a 1 bit and drops blanks.
    TStationItem pattern = item("idir_y_puncture_pattern", TItemKind::Text, "idirect",
                                "binary digits, most significant first, no leading zeros",
                                "'0' a 0 bit, any other a 1 bit; blanks dropped", "loadDecParameters",
                                "board Demodulator/iDir.yPuncturePattern<n>");
    // One character per bit, so the limit keeps the pattern within 32 bits.
    pattern.maxLength = 32;
    addEvolution(model, host, std::move(pattern), nullptr,
                 [](const TIDirParam& p) { return QJsonValue(puncturePatternText(p.yPuncturePattern)); }, false,
                 [](TIDirParam& p, const QJsonValue& v) {
                     // Accepts "0" and "101", refuses "0101", "12" and an empty text. Stricter
                     // than the window, so that an accepted pattern reads back exactly as it was
                     // written. Static, so the expression is built once.
                     static const QRegularExpression binary(QStringLiteral("^(0|1[01]*)$"));
                     if (!binary.match(v.toString()).hasMatch())
                         return QStringLiteral("\"idir_y_puncture_pattern\" is binary digits without leading zeros "
                                               "(\"0\" for none), not \"%1\"; nothing changed")
                             .arg(v.toString());
                     p.yPuncturePattern = puncturePatternValue(v.toString());
                     return QString();
                 });
}

// ---- iDirect Infinity ----

using TInfEdit = std::function<void(TInfinityFormat&, const QJsonValue&)>;

// The counterpart of addUW for Infinity. Its edits return nothing and there is no word to check,
// so a set that gets past unavailable always reports done.
void addInfinity(TStationModel& model, const THost& host, TStationItem i,
                 std::function<QJsonValue(const TInfinityFormat&)> get, TInfEdit edit) {
    const QString name = i.name;
    i.present = presence(host, name);
    i.unavailable = [host, name](int channel) {
        if (QString why = windowRefusal(*host, name, QStringLiteral("infinity"), channel); !why.isEmpty())
            return why;
        // windowRefusal allows channels up to the board's count, which can be more than the
        // Infinity decoder takes; the set closure indexes its formats by channel and needs this
        // narrower limit.
        return channel < kInfinityChannels ? QString() : unreachable(name, "the decoder takes channels 1 to 4 only");
    };
    i.get = [host, get](int channel) {
        const TChannelParam* p = record(*host, channel);
        if (!p || channel >= kInfinityChannels)
            return QJsonValue();
        // The two fields are copied out of the packed record into a format of their own, so the
        // getter never holds a reference into it.
        return get(TInfinityFormat{p->iDir.infinityMode, p->iDir.infinityCorrelatorThreshold});
    };
    i.set = [host, edit](int channel, const QJsonValue& value) {
        TInfinityFormats formats = infinityFormatsOf(*host->hw());
        edit(formats[static_cast<std::size_t>(channel)], value);
        applyInfinityFormats(host->ctx, *host->hw(), *host->decoder(), formats);
        return TSetOutcome::done();
    };
    model.add(std::move(i));
}

void addIDirectItems(TStationModel& model, const THost& host) {
    addEvolutionItems(model, host);
    // The mode is stored as its position in infinityModes(), so the order of that list must not
    // change.
    addInfinity(model, host,
                list("idir_inf_mode", "infinity", infinityModes(), "loadCorrelator, loadDecParameters",
                     "board Demodulator/iDir.infinityMode_<n>"),
                [](const TInfinityFormat& f) { return listId(infinityModes(), f.mode); },
                [](TInfinityFormat& f, const QJsonValue& v) { f.mode = listIndex(infinityModes(), v); });
    addInfinity(model, host,
                whole("idir_inf_threshold", "infinity", INT32_MIN, INT32_MAX,
                      "the correlator's threshold (channels 1 to 4)", "loadCorrelator",
                      "board Demodulator/iDir.infinityCorrelatorThreshold_<n>"),
                [](const TInfinityFormat& f) { return QJsonValue(f.threshold); },
                [](TInfinityFormat& f, const QJsonValue& v) { f.threshold = number(v); });

    // The iDirect sub-mode: the window of the sub-mode asked for opened (the
    // current channel as it shows it) and loaded as it stands.
    TStationItem mode = subModeItem(host, "idirect_mode", "idirect", tmIDirect,
                                    {{QStringLiteral("evolution"), QStringLiteral("Evolution")},
                                     {QStringLiteral("infinity"), QStringLiteral("Infinity")}},
                                    [](const TDeviceState& dev) {
                                        return dev.CurrentIDirMode == idirInfin ? QStringLiteral("infinity")
                                                                                : QStringLiteral("evolution");
                                    });
    mode.key = QStringLiteral("board Demodulator/iDirMode");
    // The value decides which of the two apply functions runs, and the channel argument is
    // ignored.
    mode.set = [host](int, const QJsonValue& value) {
        TArdynHWClass& hw = *host->hw();
        if (value.toString() == QLatin1String("infinity")) {
            // Loads the stored Infinity formats unchanged. Nothing is checked, so a change to
            // Infinity is not refused here.
            applyInfinityFormats(host->ctx, hw, *host->decoder(), infinityFormatsOf(hw));
            return TSetOutcome::done();
        }
        TEvolutionFormats formats{};
        // With an empty edit only the following and the check of the current channel's word
        // remain, and the follows argument has no effect. An invalid word there refuses the change
        // to Evolution; the words of the other channels are not tested.
        if (QString why = prepareEvolution(*host, hw.currentChannel(), formats, nullptr, false, value); !why.isEmpty())
            return TSetOutcome::refused(why);
        applyEvolutionFormats(host->ctx, hw, *host->decoder(), formats);
        return TSetOutcome::done();
    };
    model.add(std::move(mode));
}

} // namespace

// Adds the items of the modes at once, whichever mode is running, since presence is decided when
// an item is asked. An empty aTdmaTried means that nothing holds the A-TDMA values back.
void addBurstFormatItems(TStationModel& model, const TBurstHost& host, std::function<bool()> aTdmaTried) {
    // One copy of the host, owned jointly by the closures, so the caller's object may go away
    // after this call. The copy still refers to the same context, which has to outlive the model's
    // items.
    const THost shared = std::make_shared<const TBurstHost>(host);
    addUWItems(model, shared);
    addATdmaItems(model, shared, aTdmaTried);
    addIDirectItems(model, shared);
}

} // namespace ardyn
