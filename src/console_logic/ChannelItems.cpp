/*
 * Registers the main window's per-channel settings as named items in the station model, so that
 * they can be listed, read and set by id or number. Each item is a set of closures over one Shared
 * object, which asks the host for the controller, decoder and editing objects at every call
 * instead of keeping pointers. Most writes run through throughEditing into TChannelEditing and so
 * meet the same checks as typed input; the recording items and the bit order write the
 * controller's arrays directly. An unavailable function answers with the reason as text, or an
 * empty string when the item can be used. The present functions are filled in last, once the items
 * they belong to exist.
 */
#include "console_logic/ChannelItems.h"

#include "app/AppContext.h"
#include "app/ModulationList.h"
#include "app/NumberText.h"
#include "console_logic/ChannelEditing.h"
#include "console_logic/CheckClass.h"
#include "device/ArdynHWClass.h"
#include "device/DECUnit.h"
#include "model/StationModel.h"

#include <QJsonValue>

#include <cmath>
#include <memory>

namespace ardyn {

namespace {

using Ids = std::vector<QString>;

// The position in this list is the number stored in the controller's Filter array, from "ibs" at 0
// to "wide" at 9. Reordering or inserting an id would change what stored numbers mean.
const Ids kFilterIds = {QStringLiteral("ibs"),     QStringLiteral("nyq-0.2"),    QStringLiteral("nyq-0.25"),
                        QStringLiteral("nyq-0.3"), QStringLiteral("nyq-0.4"),    QStringLiteral("nyq-0.5"),
                        QStringLiteral("nyq-0.6"), QStringLiteral("nyq-0.4-nf"), QStringLiteral("nyq-0.6-nf"),
                        QStringLiteral("wide")};
// Positions are the stored RecFormat numbers. "decoder" at 3 is what the record_buffer item tests
// for, and "debug" must stay last because the record_format item drops the final entry.
const Ids kRecordFormatIds = {QStringLiteral("adc16"), QStringLiteral("iq8"), QStringLiteral("iq16"),
                              QStringLiteral("decoder"), QStringLiteral("debug")};
// Unlike the other lists, the position isn't what is stored: the id is the buffer size in decimal,
// and that number goes into buffSize.
const Ids kRecordBufferIds = {QStringLiteral("131072"), QStringLiteral("65536"), QStringLiteral("32768"),
                              QStringLiteral("16384"), QStringLiteral("8192")};

// What the items share: the host and the context.
struct Shared {
    // Held by reference while the model's closures keep Shared alive, so the context has to
    // outlive the model's items.
    AppContext& ctx;
    TChannelItemHost host;

    // Null both when the host supplies no accessor and when the accessor finds no board. Asked for
    // anew each time, so that a board opened or closed later is noticed; dec() works the same way.
    TArdynHWClass* hw() const { return host.hw ? host.hw() : nullptr; }
    TDECClass* dec() const { return host.decoder ? host.decoder() : nullptr; }
    TmTDMA mode() const { return ctx.dev.CurrentTdmaMode; }
    bool aTdma() const { return mode() == tmATdma; }
    // Boards that aren't multi-channel keep one set of recording settings, at index 0, so channel
    // 5 reads and writes entry 0 there and entry 5 on a multi-channel board.
    std::size_t recordIndex(int channel) const {
        return ctx.dev.MultiChannelDmd ? static_cast<std::size_t>(channel) : 0;
    }
};

// The PLL bands as the mode lists them (iDirect has its own three).
Ids pllIds(const Shared& s) {
    // The same id has a different number in each list: "1/50" is 0 in iDirect and 2 elsewhere. Ids
    // must therefore be matched against the list of the mode in force at the time of the call.
    if (s.mode() == tmIDirect)
        return {QStringLiteral("1/50"), QStringLiteral("1/100"), QStringLiteral("1/200")};
    return {QStringLiteral("1/12"), QStringLiteral("1/25"), QStringLiteral("1/50"), QStringLiteral("1/100")};
}

// The second gain stage's modes: iDirect and A-TDMA have no normal mode.
Ids agc2Ids(const Shared& s) {
    // Leaving out "normal" shifts the others down, so "user" is 1 here and 2 in the longer list.
    // The userMode test further down relies on these positions.
    if (s.mode() == tmIDirect || s.mode() == tmATdma)
        return {QStringLiteral("pulse"), QStringLiteral("user")};
    return {QStringLiteral("normal"), QStringLiteral("pulse"), QStringLiteral("user")};
}

// Built from the same index mapping that TChannelEditing::modulation uses, so a position found
// here selects the same modulation there.
Ids modulationIds(const Shared& s) {
    Ids ids;
    for (int i = 0; i < modulationCount(s.aTdma()); ++i)
        ids.push_back(modulationId(modulationOfIndex(s.aTdma(), i)));
    return ids;
}

// The ids "0" to "15" equal their own positions, so the index can be stored as the channel number.
Ids tarvoIds() {
    Ids ids;
    for (int i = 0; i < 16; ++i)
        ids.push_back(QString::number(i));
    return ids;
}

// Compares exactly, upper and lower case included, and gives -1 when no id matches.
int indexOf(const Ids& ids, const QString& id) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

// A number outside the list reads as JSON null. A stored PLL band of 3 does so in iDirect, whose
// list ends at 2.
QJsonValue idAt(const Ids& ids, int index) {
    return index >= 0 && index < static_cast<int>(ids.size()) ? QJsonValue(ids[static_cast<std::size_t>(index)])
                                                               : QJsonValue();
}

// A value set through TChannelEditing on the channel made current, with
// replacements refused: refused when a check warned.
TSetOutcome throughEditing(const Shared& s, int channel, const std::function<void(TChannelEditing&)>& change) {
    // Both objects are needed: one makes the change, the other tells whether it was refused.
    TChannelEditing* editing = s.host.editing ? s.host.editing() : nullptr;
    TCheckClass* check = s.host.check ? s.host.check() : nullptr;
    if (!editing || !check)
        return TSetOutcome::refused(QStringLiteral("no board is open"));
    // The count is taken before the change and compared after it, since the editing methods return
    // no verdict. Refusal and target hold for this one call and are both put back before
    // returning. Left on, RefuseReplacements would make the window's own fields refuse values they
    // normally replace, and a leftover target would send the operator's edits to the wrong
    // channel.
    const int before = check->warnings();
    check->RefuseReplacements = true;
    editing->target(channel);
    change(*editing);
    editing->targetCurrent();
    check->RefuseReplacements = false;
    if (check->warnings() != before)
        return TSetOutcome::refused(QStringLiteral("the value was refused; nothing changed"));
    // The window shows the channel whose value changed.
    if (s.host.makeCurrent)
        s.host.makeCurrent(channel);
    return TSetOutcome::done();
}

QString numberText(double v) {
    return formatGeneral(v);
}

// Fills in what the items have in common and hands them to the model. It lives only as long as
// addChannelItems runs, so no stored closure may capture the Builder itself.
class Builder {
public:
    Builder(TStationModel& model, std::shared_ptr<Shared> s) : model_(model), s_(std::move(s)) {}

    TStationItem base(const char* name, TItemKind kind, const char* range, const char* boardCall, const char* key) {
        TStationItem item;
        item.name = QString::fromLatin1(name);
        item.kind = kind;
        // The last loop of addChannelItems picks items by this flag and the window name "main" to
        // give them a default present function.
        item.perChannel = true;
        item.window = QStringLiteral("main");
        // The range texts contain characters such as "…" and need UTF-8 decoding; the other
        // strings are read as Latin-1.
        item.range = QString::fromUtf8(range);
        item.boardCall = QString::fromLatin1(boardCall);
        item.key = QString::fromLatin1(key);
        return item;
    }

    // A list whose ids stand by index; its texts are the window's.
    void list(TStationItem item, std::function<Ids()> ids, std::function<int(int channel)> index,
              std::function<TSetOutcome(int channel, int index)> set) {
        // Local copies for the closures, which outlive this object. The name is copied too,
        // because the item is moved into the model at the end.
        const std::shared_ptr<Shared> s = s_;
        const QString name = item.name;
        // The ids are fetched at every call, so the entries follow a change of TDMA mode. Without
        // a listText function in the host, the id doubles as the shown text.
        item.entries = [s, ids, name] {
            std::vector<TListEntry> entries;
            const Ids all = ids();
            for (std::size_t i = 0; i < all.size(); ++i)
                entries.push_back({all[i], s->host.listText ? s->host.listText(name, static_cast<int>(i)) : all[i]});
            return entries;
        };
        // Reading turns the stored number into an id and writing turns an id back into a number,
        // both against the list as it stands at that moment. In iDirect "1/100" is written as 1,
        // in the other modes as 3.
        item.get = [ids, index](int channel) { return idAt(ids(), index(channel)); };
        item.set = [ids, set](int channel, const QJsonValue& v) { return set(channel, indexOf(ids(), v.toString())); };
        model_.add(std::move(item));
    }

    void add(TStationItem item) { model_.add(std::move(item)); }

private:
    TStationModel& model_;
    std::shared_ptr<Shared> s_;
};

} // namespace

void addChannelItems(TStationModel& model, AppContext& ctx, TChannelItemHost host) {
    // The stored closures share ownership of this object, so it stays alive after this function
    // returns.
    auto s = std::make_shared<Shared>(Shared{ctx, std::move(host)});
    Builder b(model, s);
    using K = TItemKind;
    const auto c = [](int channel) { return static_cast<std::size_t>(channel); };
    const auto noBoard = [s]() -> QString { return s->hw() ? QString() : QStringLiteral("no board is open"); };
    // The board is tested first, so with nothing open the reason given is the missing board and
    // not a missing decoder.
    const auto noDecoder = [s, noBoard]() -> QString {
        if (QString why = noBoard(); !why.isEmpty())
            return why;
        return s->dec() ? QString() : QStringLiteral("the board has no decoder");
    };
    // Makes an unavailable function for one item. Only the pointer to the name is captured, so the
    // argument must be a string literal or live as long. DemMode 0 is the L band input, the one
    // mode in which TChannelEditing::carrierFreq reads its text.
    const auto lBand = [s, noBoard](const char* what) {
        return [s, noBoard, what](int) -> QString {
            if (QString why = noBoard(); !why.isEmpty())
                return why;
            return s->hw()->DemMode == 0
                       ? QString()
                       : QStringLiteral("\"%1\" is not read in the IF input modes (the band's own value stands); nothing changed")
                             .arg(QLatin1String(what));
        };
    };
    const auto always = [noBoard](int) { return noBoard(); };
    // Refuses in DirectWay alone; used for the PLL band and the gain-stage mode.
    const auto notDirectWay = [s, noBoard](const char* what) {
        return [s, noBoard, what](int) -> QString {
            if (QString why = noBoard(); !why.isEmpty())
                return why;
            return s->mode() == tmDirectWay
                       ? QStringLiteral("\"%1\" is fixed in DirectWay").arg(QLatin1String(what))
                       : QString();
        };
    };
    // A number typed into its field and entered.
    const auto number = [&](const char* name, K kind, double low, double high, const char* unit, const char* range,
                            const char* call, const char* key, std::function<QString(int)> unavailable,
                            std::function<QJsonValue(int)> get, void (TChannelEditing::*enter)(const QString&),
                            std::function<QString(double)> refuse = {}) {
        TStationItem item = b.base(name, kind, range, call, key);
        // These limits describe the item and can be wider than those TChannelEditing applies.
        // agc2_coef is declared up to 2.0, but on type code 16 the check in agc2Coefficient stops
        // at 1.3.
        item.minimum = low;
        item.maximum = high;
        item.unit = QString::fromLatin1(unit);
        item.check = QStringLiteral("range (the window's warning)");
        item.windowChecksRange = true;
        item.unavailable = std::move(unavailable);
        item.get = std::move(get);
        // The optional refuse test runs first, before any channel is targeted. The number is then
        // turned into text, because the editing methods take what a field would contain. What
        // outlives this function is captured by value; the inner closure may use references, since
        // throughEditing calls it before returning.
        item.set = [s, enter, refuse](int channel, const QJsonValue& v) {
            if (refuse) {
                if (QString why = refuse(v.toDouble()); !why.isEmpty())
                    return TSetOutcome::refused(why);
            }
            return throughEditing(*s, channel, [&](TChannelEditing& e) { (e.*enter)(numberText(v.toDouble())); });
        };
        b.add(std::move(item));
    };
    const auto flag = [&](const char* name, const char* call, const char* key, std::function<QString(int)> unavailable,
                          std::function<QJsonValue(int)> get, std::function<void(TChannelEditing&, bool)> set) {
        TStationItem item = b.base(name, K::Flag, "true/false", call, key);
        item.unavailable = std::move(unavailable);
        item.get = std::move(get);
        // A switch has no text to check, but it still goes through throughEditing for the target
        // channel, the test for an open board and the change of the shown channel.
        item.set = [s, set](int channel, const QJsonValue& v) {
            return throughEditing(*s, channel, [&](TChannelEditing& e) { set(e, v.toBool()); });
        };
        b.add(std::move(item));
    };

    // The controller holds kHz and the item shows MHz, so 1230000 reads as 1230. The value is one
    // for the whole board, so the channel is ignored.
    number("central", K::Number, 950, 2150, "MHz", "950 … 2150 MHz in whole tens (L band input)", "setCentralFreq",
           "", lBand("central"),
           [s](int) { return QJsonValue(s->hw()->CentralFreq / 1000); }, &TChannelEditing::centralFreq,
           [](double mhz) {
               // Typed into the window, 1234 would be rounded to 1230. Here the remainder of 4
               // refuses it, so a caller never gets a different frequency from the one asked for.
               return std::fmod(mhz, 10.0) == 0.0
                          ? QString()
                          : QStringLiteral("\"central\" is set in whole tens of MHz, not %1; nothing changed").arg(mhz);
           });
    number("carrier", K::Number, 950000, 2150000, "kHz", "950000 … 2150000 kHz, within the central frequency's band",
           "setCarrierFreq", "", lBand("carrier"),
           [s, c](int ch) { return QJsonValue(s->hw()->CarrFreq[c(ch)]); }, &TChannelEditing::carrierFreq);
    // The declared limits are only a wide frame. The real ones are ClockFreqMin and ClockFreqMax,
    // which clockFreq reads from the device state.
    number("clock", K::Number, 0, 1e7, "kHz", "the mode's clock range", "setClockFrequency",
           "", always, [s, c](int ch) { return QJsonValue(s->hw()->ClockFreq[c(ch)]); },
           &TChannelEditing::clockFreq);
    // The board call is empty because the step is only stored and takes effect at the next carrier
    // step.
    number("step", K::Number, 0.00001, 1000, "kHz", "0.00001 … 1000 kHz", "", "", always,
           [s, c](int ch) { return QJsonValue(s->hw()->TuneStep[c(ch)]); }, &TChannelEditing::tuneStep);
    // The user values stand only in the user mode: the other modes set their own.
    const auto userMode = [s, noBoard](const char* what) {
        return [s, noBoard, what](int ch) -> QString {
            if (QString why = noBoard(); !why.isEmpty())
                return why;
            // Kind is a position in the mode's own list, so the number for "user" differs: 1 in
            // iDirect's two-entry list, 2 in the list that starts with "normal".
            const int kind = s->hw()->RegARU2Arr[static_cast<std::size_t>(ch)].Kind;
            const bool user = s->mode() == tmIDirect ? kind == 1 : (s->mode() != tmATdma && kind == 2);
            return user ? QString()
                        : QStringLiteral("\"%1\" stands only in the user mode of the second gain stage "
                                         "(\"agc2_mode\": \"user\"); nothing changed")
                              .arg(QLatin1String(what));
        };
    };
    number("agc2_coef", K::Number, 0.7, 2.0, "", "0.7 … 2.0 (1.3 on the E3 boards)", "setAgc2",
           "", userMode("agc2_coef"),
           [s, c](int ch) { return QJsonValue(s->hw()->RegARU2Arr[c(ch)].ARUCoef); }, &TChannelEditing::agc2Coefficient);
    // The first constant is read from T_hi and the second from T_lo, matching where
    // agc2TimeConstant1 and agc2TimeConstant2 store them.
    number("agc2_t1", K::Whole, 0, 5, "", "0 … 5", "setAgc2", "",
           userMode("agc2_t1"), [s, c](int ch) { return QJsonValue(s->hw()->RegARU2Arr[c(ch)].T_hi); },
           &TChannelEditing::agc2TimeConstant1);
    number("agc2_t2", K::Whole, 0, 5, "", "0 … 5", "setAgc2", "",
           userMode("agc2_t2"), [s, c](int ch) { return QJsonValue(s->hw()->RegARU2Arr[c(ch)].T_lo); },
           &TChannelEditing::agc2TimeConstant2);

    // Lists.
    {
        TStationItem item = b.base("filter", K::List, "the filters", "setFilter", "");
        item.unavailable = always;
        // The stored number is the position in the id list, so reading needs only a widening to
        // int and writing passes the position on.
        b.list(std::move(item), [] { return kFilterIds; }, [s, c](int ch) { return int{s->hw()->Filter[c(ch)]}; },
               [s](int ch, int i) { return throughEditing(*s, ch, [i](TChannelEditing& e) { e.filter(i); }); });
    }
    {
        TStationItem item = b.base("pll", K::List, "the mode's PLL bands", "setPllBand", "");
        item.unavailable = notDirectWay("pll");
        b.list(std::move(item), [s] { return pllIds(*s); }, [s, c](int ch) { return int{s->hw()->PLLBand[c(ch)]}; },
               [s](int ch, int i) { return throughEditing(*s, ch, [i](TChannelEditing& e) { e.pllBand(i); }); });
    }
    {
        TStationItem item =
            b.base("agc2_mode", K::List, "the mode's gain-stage modes", "setAgc2", "");
        item.unavailable = notDirectWay("agc2_mode");
        b.list(std::move(item), [s] { return agc2Ids(*s); },
               [s, c](int ch) { return int{s->hw()->RegARU2Arr[c(ch)].Kind}; },
               [s](int ch, int i) { return throughEditing(*s, ch, [i](TChannelEditing& e) { e.agc2Mode(i); }); });
    }
    {
        TStationItem item = b.base("modulation", K::List, "the mode's modulations", "setModulation",
                                   "");
        // The same condition under which TChannelEditing::modulation accepts a choice. Elsewhere
        // that method returns -1 and changes nothing, so the two must stay in step.
        item.unavailable = [s, noBoard](int) -> QString {
            if (QString why = noBoard(); !why.isEmpty())
                return why;
            return s->aTdma() || s->ctx.dev.ModulationSelectable
                       ? QString()
                       : QStringLiteral("\"modulation\" is the mode's own in this mode");
        };
        // ModKind holds a signal type, not a list position, so the position is looked up in the
        // A-TDMA list or the common one, as the mode requires.
        b.list(std::move(item), [s] { return modulationIds(*s); },
               [s, c](int ch) { return indexOfModulation(s->aTdma(), s->hw()->ModKind[c(ch)]); },
               [s](int ch, int i) {
                   // The board's modulation call acts on the current channel.
                   if (s->host.makeCurrent)
                       s->host.makeCurrent(ch);
                   return throughEditing(*s, ch, [i](TChannelEditing& e) { e.modulation(i); });
               });
    }

    // The controller keeps the tracking switches as the numbers 0 and 1; comparing with 0 makes
    // the item read as true or false.
    flag("carrier_tracking", "setCarrierTracking", "", always,
         [s, c](int ch) { return QJsonValue(s->hw()->CarrierTracking[c(ch)] != 0); },
         [](TChannelEditing& e, bool on) { e.carrierTracking(on); });
    flag("clock_tracking", "setClockTracking", "", always,
         [s, c](int ch) { return QJsonValue(s->hw()->ClockTracking[c(ch)] != 0); },
         [](TChannelEditing& e, bool on) { e.clockTracking(on); });

    // The decoder page.
    const auto decoderOnly = [noDecoder](int) { return noDecoder(); };
    // The condition is passed as a function and evaluated at each call, so the answer follows a
    // change of mode. The decoder is tested before it.
    const auto decoderShows = [s, noDecoder](const char* what, std::function<bool()> shown) {
        return [s, noDecoder, what, shown](int) -> QString {
            if (QString why = noDecoder(); !why.isEmpty())
                return why;
            return shown() ? QString() : QStringLiteral("\"%1\" is not offered in this mode").arg(QLatin1String(what));
        };
    };
    // Both parts are needed: CurrentSWMode counts only while the TDMA mode is SkyWan.
    const auto skyWan7000 = [s] { return s->mode() == tmSkyWan && s->ctx.dev.CurrentSWMode == ::ardyn::sw7000; };
    const auto idrOrATdma = [s] { return s->mode() == tmIDirect || s->mode() == tmATdma; };
    // The decoder control holds one value, so every channel reads the same inversion, and setting
    // it through one channel changes it for all.
    flag("spectrum_inversion", "decoder setup", "", decoderOnly,
         [s](int) { return QJsonValue(s->dec()->SpectrInv != 0); },
         [](TChannelEditing& e, bool on) { e.spectrumInversion(on); });
    flag("channel_order", "decoder setup", "", decoderOnly,
         [s](int) { return QJsonValue(s->dec()->ChannelOrder != 0); },
         [](TChannelEditing& e, bool on) { e.channelOrder(on); });
    {
        TStationItem item = b.base("scrambler", K::Hex, "1 … 4 hexadecimal digits", "decoder setup", "");
        // Narrower than the editing method, which takes any 32-bit value: the item is declared
        // with four digits at most.
        item.width = 4;
        item.check = QStringLiteral("hexadecimal digits");
        // No mode offers both this word and scrambler_enable. DirectWay and SkyWan 7000 have the
        // switch, iDirect and A-TDMA have neither, and the remaining modes have the word.
        item.unavailable = decoderShows("scrambler", [s, skyWan7000, idrOrATdma] {
            return s->mode() != tmDirectWay && !skyWan7000() && !idrOrATdma();
        });
        // Upper-case hexadecimal without padding: a stored 0x00AB reads as "AB".
        item.get = [s](int) { return QJsonValue(QString::number(s->dec()->Scr, 16).toUpper()); };
        item.set = [s](int channel, const QJsonValue& v) {
            // The stored word has no leading zeros.
            const QString text = v.toString();
            return throughEditing(*s, channel, [&](TChannelEditing& e) { e.scrambler(text); });
        };
        b.add(std::move(item));
    }
    flag("scrambler_enable", "decoder setup", "",
         decoderShows("scrambler_enable", [s, skyWan7000] { return s->mode() == tmDirectWay || skyWan7000(); }),
         [s](int) { return QJsonValue(s->dec()->ScrEn); }, [](TChannelEditing& e, bool on) { e.scramblerEnable(on); });
    // Offered in DirectWay too, unlike the scrambler word. The largest length is exact as a
    // double, and the reading is cast to qint64 because QJsonValue has no unsigned constructor.
    number("packet_length", K::Whole, 0, static_cast<double>(TChannelEditing::kMaxPacketLength), "bytes",
           "0 … 2147483647 bytes", "decoder setup", "",
           decoderShows("packet_length", [skyWan7000, idrOrATdma] { return !skyWan7000() && !idrOrATdma(); }),
           [s](int) { return QJsonValue(static_cast<qint64>(s->dec()->AllPacketLength)); },
           &TChannelEditing::packetLength);
    flag("header", "decoder setup", "", decoderOnly,
         [s](int) { return QJsonValue(s->dec()->header); }, [](TChannelEditing& e, bool on) { e.header(on); });

    // The recording page's items of the channel (of the board's one data
    // channel where channels share it); locked while a recording runs.
    const auto unlocked = [s, noBoard](int) -> QString {
        if (QString why = noBoard(); !why.isEmpty())
            return why;
        // The host's lock function is optional; without one the page counts as unlocked.
        return s->host.recordingLocked && s->host.recordingLocked()
                   ? QStringLiteral("the recording page is locked while a recording runs; nothing changed")
                   : QString();
    };
    {
        TStationItem item = b.base("record_format", K::List, "adc16, iq8, iq16, decoder", "", "");
        item.unavailable = unlocked;
        // The last id, "debug", is left out of the choices. If the controller holds its number, 4,
        // the item reads as null.
        b.list(std::move(item),
               [] { return Ids(kRecordFormatIds.begin(), kRecordFormatIds.end() - 1); },
               [s](int ch) { return int{s->hw()->RecFormat[s->recordIndex(ch)]}; },
               [s](int ch, int i) {
                   if (s->host.makeCurrent)
                       s->host.makeCurrent(ch);
                   // Stored before the host is told, so whatever recordFormatChanged reads from
                   // the controller is already the new format.
                   s->hw()->RecFormat[s->recordIndex(ch)] = static_cast<std::uint8_t>(i);
                   if (s->host.recordFormatChanged)
                       s->host.recordFormatChanged(i);
                   return TSetOutcome::done();
               });
    }
    {
        TStationItem item = b.base("record_buffer", K::List, "131072, 65536, 32768, 16384, 8192 bytes (decoder format)",
                                   "", "");
        item.unavailable = [s, unlocked](int ch) -> QString {
            if (QString why = unlocked(ch); !why.isEmpty())
                return why;
            // Format 3 is "decoder" in kRecordFormatIds. The entry tested is the one the format
            // item writes, so on a board with shared settings all channels get the same answer.
            return s->hw()->RecFormat[s->recordIndex(ch)] == 3
                       ? QString()
                       : QStringLiteral("\"record_buffer\" belongs to the decoder format");
        };
        b.list(std::move(item), [] { return kRecordBufferIds; },
               [s](int ch) {
                   // The size in bytes is looked up by its decimal text: 65536 is found at
                   // position 1. A size not in the list gives -1 and so reads as null.
                   return indexOf(kRecordBufferIds, QString::number(s->hw()->buffSize[s->recordIndex(ch)]));
               },
               [s](int ch, int i) {
                   if (s->host.makeCurrent)
                       s->host.makeCurrent(ch);
                   // The reverse step: the id at the chosen position is parsed back to its number,
                   // so position 4 stores 8192.
                   s->hw()->buffSize[s->recordIndex(ch)] = kRecordBufferIds[static_cast<std::size_t>(i)].toUInt();
                   return TSetOutcome::done();
               });
    }
    {
        TStationItem item = b.base("record_tarvo_channel", K::List, "0 … 15", "", "");
        item.unavailable = unlocked;
        b.list(std::move(item), [] { return tarvoIds(); },
               [s](int ch) { return int{s->hw()->LibtarvoChannel[s->recordIndex(ch)]}; },
               [s](int ch, int i) {
                   if (s->host.makeCurrent)
                       s->host.makeCurrent(ch);
                   // The position is the channel number itself, because the ids run from "0"
                   // without gaps.
                   s->hw()->LibtarvoChannel[s->recordIndex(ch)] = static_cast<std::uint8_t>(i);
                   return TSetOutcome::done();
               });
    }
    {
        TStationItem item = b.base("reverse_bits", K::Flag, "true/false", "", "");
        item.unavailable = [s, noBoard](int) -> QString {
            if (QString why = noBoard(); !why.isEmpty())
                return why;
            return s->ctx.dev.MultiChannelDmd ? QString()
                                              : QStringLiteral("\"reverse_bits\" belongs to the multi-channel boards");
        };
        // Indexed by the channel directly rather than through recordIndex. The item is meant for
        // multi-channel boards, where both give the same entry.
        item.get = [s, c](int ch) { return QJsonValue(s->hw()->reverseDataBits[c(ch)]); };
        item.set = [s, c](int ch, const QJsonValue& v) {
            if (s->host.makeCurrent)
                s->host.makeCurrent(ch);
            s->hw()->reverseDataBits[c(ch)] = v.toBool();
            return TSetOutcome::done();
        };
        b.add(std::move(item));
    }

    // What the station has at all: the decoder's items need a decoder, the
    // modulation a mode with a choice, the bit order a multi-channel board.
    for (const char* name : {"spectrum_inversion", "channel_order", "scrambler", "scrambler_enable", "packet_length", "header"})
        model.edit(QString::fromLatin1(name), true)->present = [s](int) { return s->hw() && s->dec(); };
    // Presence tells whether the station has the item at all, while unavailable explains why it
    // can't be used now. It is worked out at each call, so the item can come and go with the mode.
    // edit() is dereferenced directly, so the item must have been added under exactly this name.
    model.edit(QStringLiteral("modulation"), true)->present = [s](int) {
        return s->hw() && (s->aTdma() || s->ctx.dev.ModulationSelectable);
    };
    model.edit(QStringLiteral("reverse_bits"), true)->present = [s](int) { return s->hw() && s->ctx.dev.MultiChannelDmd; };
    // Has to come after the assignments above: it fills in only items that still have no present
    // function, and those then need just an open board. The flag and window name leave alone any
    // items the model holds for other purposes.
    for (const TStationItem& item : model.items()) {
        if (item.perChannel && item.window == QLatin1String("main") && !item.present)
            model.edit(item.name, true)->present = [s](int) { return s->hw() != nullptr; };
    }
}

} // namespace ardyn
