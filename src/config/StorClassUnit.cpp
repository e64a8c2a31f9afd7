/*
 * Moves the console's settings between a configuration file and the fields of the board
 * controller, the decoder and the windows. The visit functions list the keys, and the Reader or
 * Writer passed to them decides the direction. A full load takes the general keys first, then
 * opens the file again for the unique-word keys; a full save makes the same two passes. The map
 * raws_ outlives the visitors and carries stored values from a load to a later save. The mode,
 * channel count and modulation flag in ctx.dev choose the keys and defaults, so they must be right
 * before either pass starts.
 */
#include "config/StorClassUnit.h"

#include "app/AppContext.h"
#include "app/ModulationList.h"
#include "config/WindowSettings.h"
#include "device/ArdynHWClass.h"
#include "device/DECUnit.h"

#include <QFileInfo>

#include <cmath>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <type_traits>

namespace ardyn {

namespace {

// Section and key strings are part of the file format. A setting is found by its exact name, so a
// changed spelling makes files saved earlier give the default for it.
const QString kDem = QStringLiteral("Demodulator");
const QString kOpt = QStringLiteral("Options");
const QString kDec = QStringLiteral("Decoder");
const QString kRoot = QStringLiteral("ARDYN");

// One pass over keys: reading sets each field from the document (or its
// default), writing stores each field. The key lists below exist once and
// serve both directions.
class Visitor {
public:
    // The map belongs to the caller and is held by reference: a Reader fills it during a load, and
    // a different object, the Writer of a later save, looks the values up in it.
    explicit Visitor(std::map<QString, std::int32_t>& raws) : raws_(raws) {}
    virtual ~Visitor() = default;
    // Lets a key list branch where loading and saving differ, as with the SkyWAN keys that are
    // written but forced to a fixed value on a load.
    virtual bool reading() const = 0;
    // In this method and the three below, a Reader uses def and set and leaves get alone, while a
    // Writer uses get and ignores def and set. Both call back before returning, so the callbacks
    // may capture the caller's locals by reference.
    virtual void integer(const QString& node, const QString& key, std::int32_t def,
                         const std::function<std::int32_t()>& get,
                         const std::function<void(std::int32_t)>& set) = 0;
    virtual void real(const QString& node, const QString& key, double def,
                      const std::function<double()>& get,
                      const std::function<void(double)>& set) = 0;
    virtual void boolean(const QString& node, const QString& key, bool def,
                         const std::function<bool()>& get,
                         const std::function<void(bool)>& set) = 0;
    virtual void text(const QString& node, const QString& key, const QString& def,
                      const std::function<QString()>& get,
                      const std::function<void(const QString&)>& set) = 0;

    // A key whose stored value the current mode takes in its own way (its
    // list has other items): view gives the value the mode uses for a stored
    // one; a load stores that (or the value as read when applyOnLoad is
    // false). A save writes the value as read back while the controller still
    // holds what the mode made of it, so a session in one mode leaves the
    // settings of the others as they were.
    struct ModeView {
        // Runs on a load and again on a save, so within one mode it must give the same result for
        // the same number; otherwise an untouched field would look edited and lose its stored
        // value.
        std::function<std::int32_t(std::int32_t)> view;
        // When false, the field keeps even a value the mode's list lacks, and view serves only the
        // comparison made on a save.
        bool applyOnLoad = true;
    };
    // The value as read is remembered per field (field names the controller's
    // field, so that a file index other than the channel's cannot mix them).
    void viewed(const QString& node, const QString& key, const QString& field, std::int32_t def,
                const std::function<std::int32_t()>& get, const std::function<void(std::int32_t)>& set,
                const ModeView& mode) {
        if (reading()) {
            std::int32_t raw = def;
            // This setter only catches the number read. The field itself is set below, once the
            // stored value has been remembered and the view applied.
            integer(node, key, def, get, [&](std::int32_t v) { raw = v; });
            raws_[field] = raw;
            set(mode.applyOnLoad ? mode.view(raw) : raw);
            return;
        }
        const auto it = raws_.find(field);
        const std::int32_t current = get();
        // The field counts as untouched if it equals the stored value or its view. With PLL band 3
        // stored, iDirect sets the field to 2; on a save view(3) is 2 again, so 3 is written back.
        // Had the user picked band 1, neither comparison would match and 1 would be written. The
        // iterator is tested first, so a field that was never loaded is written as it stands.
        const bool untouched = it != raws_.end() && (current == it->second || current == mode.view(it->second));
        integer(node, key, def, [&] { return untouched ? it->second : current; }, set);
    }

private:
    std::map<QString, std::int32_t>& raws_;
};

// Passes each value straight to the setter. A missing key arrives as def, so a load overwrites
// every field it visits and no value from an earlier configuration stays behind in them.
class Reader : public Visitor {
public:
    Reader(TConfigXML& doc, std::map<QString, std::int32_t>& raws) : Visitor(raws), doc_(doc) {}
    bool reading() const override { return true; }
    void integer(const QString& node, const QString& key, std::int32_t def,
                 const std::function<std::int32_t()>&,
                 const std::function<void(std::int32_t)>& set) override {
        set(doc_.ReadInteger(node, key, def));
    }
    void real(const QString& node, const QString& key, double def, const std::function<double()>&,
              const std::function<void(double)>& set) override {
        set(doc_.ReadFloat(node, key, def));
    }
    void boolean(const QString& node, const QString& key, bool def, const std::function<bool()>&,
                 const std::function<void(bool)>& set) override {
        set(doc_.ReadBool(node, key, def));
    }
    void text(const QString& node, const QString& key, const QString& def,
              const std::function<QString()>&,
              const std::function<void(const QString&)>& set) override {
        set(doc_.ReadString(node, key, def));
    }

private:
    TConfigXML& doc_;
};

// Stores the current values without comparing them with the defaults, so a saved file holds a
// visited key even when it is at its default.
class Writer : public Visitor {
public:
    Writer(TConfigXML& doc, std::map<QString, std::int32_t>& raws) : Visitor(raws), doc_(doc) {}
    bool reading() const override { return false; }
    void integer(const QString& node, const QString& key, std::int32_t,
                 const std::function<std::int32_t()>& get,
                 const std::function<void(std::int32_t)>&) override {
        doc_.WriteInteger(node, key, get());
    }
    void real(const QString& node, const QString& key, double, const std::function<double()>& get,
              const std::function<void(double)>&) override {
        doc_.WriteFloat(node, key, get());
    }
    void boolean(const QString& node, const QString& key, bool, const std::function<bool()>& get,
                 const std::function<void(bool)>&) override {
        doc_.WriteBool(node, key, get());
    }
    void text(const QString& node, const QString& key, const QString&,
              const std::function<QString()>& get,
              const std::function<void(const QString&)>&) override {
        doc_.WriteString(node, key, get());
    }

private:
    TConfigXML& doc_;
};

// Getter and setter of a field (packed fields too), converting through T.
#define ARDYN_FIELD(T, expr)                                                                       \
    [&]() { return static_cast<T>(expr); }, [&](T fieldValue) {                                    \
        expr = static_cast<std::remove_reference_t<decltype(expr)>>(fieldValue);                   \
    }

// Appends the channel's file index to a key: "RegARU2Arr.Kind" with 2 gives "RegARU2Arr.Kind2",
// which in XML is the element RegARU2Arr/Kind2 of the section.
QString n(const char* key, int index) {
    return QString::fromLatin1(key) + QString::number(index);
}

} // namespace

// Loads the start-up configuration at once, so the controller, decoder and window objects must
// exist before this one and outlive it, being kept by reference. A file named at launch takes the
// place of the board's own ConfigN.xml.
TStoregeClass::TStoregeClass(AppContext& ctx, TArdynHWClass& ArdynHWObject, TDECClass& decoder,
                             TWindowSettings& windows)
    : ctx_(ctx), hw_(ArdynHWObject), dec_(decoder), windows_(windows) {
    const QString file = !ctx.launch.CmdConfFile.isEmpty()
                             ? ctx.launch.CmdConfFile
                             : configPathOf(ctx.DataFolder, hw_.DeviceNum);
    // A missing start-up configuration loads the defaults; one named at
    // launch was meant to be there, so its absence is said.
    if (!ctx.launch.CmdConfFile.isEmpty() && !QFileInfo::exists(file))
        showWarning(ctx.messages(), ctx.Strings.ownText(TOwnText::LaunchConfigMissing).arg(file));
    try {
        LoadConfig(file);
    } catch (const TConfigError& e) {
        // A configuration that cannot be read: say so and start from the defaults.
        showError(ctx.messages(), e.text());
        // This document is configured but never opened, so each read gives its default. Calling
        // BeginRead here would meet the same unreadable file and throw again, this time out of the
        // constructor. Both passes are needed to cover the keys LoadConfig covers.
        TConfigXML none;
        none.Config(file, kRoot, false);
        readConfig(none);
        readUW(none, true);
    }
}

// No separator is added, so programFolder must end with one: "C:/Ardyn/" and device 1 give
// "C:/Ardyn/Config1.xml".
QString TStoregeClass::configPathOf(const QString& programFolder, std::uint8_t device) {
    return programFolder + QStringLiteral("Config") + QString::number(device) +
           QStringLiteral(".xml");
}

// The suffix alone decides, and its case counts: "a.xml" is read as XML, while "a.XML" or "a.cfg"
// is read as a legacy INI file.
bool TStoregeClass::readsAsXml(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".xml"), Qt::CaseSensitive);
}

// Probes a file without touching any setting. It configures its own document instead of using
// openForReading, which would change IniFileName. A file that cannot be read counts as no
// configuration, so the caller gets false rather than an exception.
bool TStoregeClass::isConfiguration(const QString& fileName) {
    try {
        TConfigXML doc;
        doc.Config(fileName, kRoot, !readsAsXml(fileName));
        doc.BeginRead();
        const bool is = doc.HasSection(kDem);
        doc.EndRead();
        return is;
    } catch (const TConfigError&) {
        return false;
    }
}

// Shared start of both loads. IniFileName is set before the file is opened, so it names the file
// last tried even when BeginRead throws.
void TStoregeClass::openForReading(TConfigXML& doc, const QString& fileName) {
    IniFileName = fileName;
    doc.Config(fileName, kRoot, !readsAsXml(fileName));
    doc.BeginRead();
}

void TStoregeClass::LoadConfig(const QString& FileName_ini) {
    {
        TConfigXML doc;
        openForReading(doc, FileName_ini);
        // A file that is there but is no configuration (a text, a unique-word
        // file, another program's XML) would set every channel to the
        // defaults: it is refused and nothing changes. A missing file is a
        // board's first start: the defaults.
        if (QFileInfo::exists(FileName_ini) && !doc.HasSection(kDem))
            throw TConfigError(QStringLiteral("%1 is not a configuration of the console (it has no %2 section); "
                                              "nothing was loaded")
                                   .arg(FileName_ini, kDem));
        // Reached only after the section check, because reading sets fields as it goes and could
        // not be undone halfway.
        readConfig(doc);
        doc.EndRead();
    }
    // The unique-word keys sit in the same file but have their own reader, which also serves files
    // holding a single channel. It opens the file anew, after the document above has been closed.
    LoadUWConfig(FileName_ini, true);
}

// Returns the name a damaged earlier file was kept under, or an empty string if there was none.
// The document is always set up as XML, since INI files are read only.
QString TStoregeClass::SaveConfig(const QString& FileName_ini) {
    QString kept;
    {
        IniFileName = FileName_ini;
        TConfigXML doc;
        doc.Config(FileName_ini, kRoot, false);
        doc.BeginWrite();
        writeConfig(doc);
        doc.EndWrite();
        // Taken from the first pass, the one that can meet a damaged file; the second pass opens
        // what this one has written.
        kept = doc.KeptDamagedAs;
    }
    SaveUWConfig(FileName_ini, true); // merges into the sound file just written
    return kept;
}

// With allChannels false only the current channel receives a burst format, though keys shared by
// all channels, such as the sub-mode, are read as well.
void TStoregeClass::LoadUWConfig(const QString& FileName_ini, bool allChannels) {
    TConfigXML doc;
    openForReading(doc, FileName_ini);
    readUW(doc, allChannels);
    doc.EndRead();
}

// BeginWrite loads an existing sound file first, so keys outside the unique-word set stay in it.
// SaveConfig relies on this to add these keys to the file it has just written.
QString TStoregeClass::SaveUWConfig(const QString& FileName_ini, bool allChannels) {
    IniFileName = FileName_ini;
    TConfigXML doc;
    doc.Config(FileName_ini, kRoot, false);
    doc.BeginWrite();
    writeUW(doc, allChannels);
    doc.EndWrite();
    return doc.KeptDamagedAs;
}

namespace {

// The configuration's own keys (the unique-word keys follow separately).
void visitConfig(Visitor& v, AppContext& ctx, TArdynHWClass& hw, TDECClass& dec,
                 TWindowSettings& w) {
    const TDeviceState& dev = ctx.dev;
    const bool iDirect = dev.CurrentTdmaMode == tmIDirect;
    const bool directWay = dev.CurrentTdmaMode == tmDirectWay;
    // Caps the channel count the board reports, as it becomes the index into the per-channel
    // arrays below.
    const int channels = std::min<int>(dev.ChannelCount, kMaxChannels);

    // The channel goes through the controller's own getter and setter, so it cannot use
    // ARDYN_FIELD, which needs an expression it can assign to.
    v.integer(
        kDem, QStringLiteral("CurrentChannel"), 0,
        [&] { return static_cast<std::int32_t>(hw.currentChannel()); },
        [&](std::int32_t c) { hw.setCurrentChannel(static_cast<std::uint8_t>(c)); });
    v.integer(kDem, QStringLiteral("SNRKind"), 0, ARDYN_FIELD(std::int32_t, hw.SNRKind));
    v.real(kDem, QStringLiteral("CentralFreq"), 1000000, ARDYN_FIELD(double, hw.CentralFreq));
    for (int c = 0; c < channels; ++c) {
        const auto ch = static_cast<std::size_t>(c);
        TRegARU2& reg = hw.RegARU2Arr[ch];
        v.real(kDem, n("MCCarrFreq", c), 1000000, ARDYN_FIELD(double, hw.CarrFreq[ch]));
        v.real(kDem, n("MCClockFreq", c), 112, ARDYN_FIELD(double, hw.ClockFreq[ch]));
        v.integer(kDem, n("MCFilter", c), 0, ARDYN_FIELD(std::int32_t, hw.Filter[ch]));
        // iDirect's PLL list has three bands.
        v.viewed(kDem, n("MCFapch", c), n("PLLBand", c), iDirect ? 1 : 0, ARDYN_FIELD(std::int32_t, hw.PLLBand[ch]),
                 {[iDirect](std::int32_t band) { return iDirect && band > 2 ? 2 : band; }});
        v.real(kDem, n("MCPerStep", c), 0.1, ARDYN_FIELD(double, hw.TuneStep[ch]));
        v.integer(kDem, n("MCClockFreqMon", c), 1, ARDYN_FIELD(std::int32_t, hw.ClockTracking[ch]));
        v.integer(kDem, n("MCCarrMon", c), 1, ARDYN_FIELD(std::int32_t, hw.CarrierTracking[ch]));
        v.boolean(kDem, n("RecChEnabled", c), false, ARDYN_FIELD(bool, hw.RecordEnabled[ch]));
        // DirectWay always runs the second stage in mode 1; iDirect's list
        // lacks the first item, so its user mode is 1.
        v.viewed(kDem, n("RegARU2Arr.Kind", c), n("RegARU2Arr.Kind", c), iDirect ? 0 : 1, ARDYN_FIELD(std::int32_t, reg.Kind),
                 {[iDirect, directWay](std::int32_t kind) {
                     // Whatever is stored, DirectWay sees 1. The stored kind is still remembered,
                     // so a save in this mode writes it back while the field stays at 1.
                     if (directWay)
                         return 1;
                     // In iDirect 0 and 1 stay as they are, 2 becomes 1, and 3 or more becomes 0.
                     // The test for 2 must come first, or the second test would turn 2 into 0.
                     if (iDirect) {
                         if (kind == 2)
                             kind = 1;
                         if (kind > 1)
                             kind = 0;
                     }
                     return kind;
                 }});
        v.integer(kDem, n("RegARU2Arr.T_hi", c), 4, ARDYN_FIELD(std::int32_t, reg.T_hi));
        v.integer(kDem, n("RegARU2Arr.T_lo", c), iDirect ? 5 : 4,
                  ARDYN_FIELD(std::int32_t, reg.T_lo));
        v.real(kDem, n("RegARU2Arr.ARUCoef", c), iDirect ? 1.2 : 1,
               ARDYN_FIELD(double, reg.ARUCoef));
        // Although it lies in the iDir block, this key is visited here, so it is loaded and saved
        // in every mode and is not part of a file holding only unique words.
        v.integer(kDem, n("iDir.calkUW", c), 0,
                  ARDYN_FIELD(std::int32_t, hw.ChannelParam[ch].iDir.calkUW));
    }
    v.integer(kDem, QStringLiteral("RecDest"), 0, ARDYN_FIELD(std::int32_t, hw.RecDest));
    const auto recordFile = [&] {
        v.text(
            kDem, QStringLiteral("RecFName"), QStringLiteral("data.bit"),
            [&] { return w.RecFileName; }, [&](const QString& s) { w.RecFileName = s; });
    };
    // The record file name is stored before the format and buffer keys but read after them. The
    // two calls test opposite directions, so each pass visits the key exactly once.
    if (!v.reading())
        recordFile();
    // Builds the format setter for one channel. The inner lambda copies ch because the parameter
    // is gone once the outer one returns. Formats above 3 are stored as 3.
    const auto format = [&](std::size_t ch) {
        return [&hw, ch](std::int32_t f) {
            hw.RecFormat[ch] = static_cast<std::uint8_t>(f > 3 ? 3 : f);
        };
    };
    // A multi-channel demodulator uses numbered keys (RecFormat0, RecFormat1), any other the bare
    // RecFormat for channel 0. A file written under one layout therefore gives the defaults,
    // format 3 and buffer size 131072, when read under the other.
    if (dev.MultiChannelDmd) {
        for (int c = 0; c < channels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            v.integer(kDem, n("reverseDataBits", c), 0,
                      ARDYN_FIELD(std::int32_t, hw.reverseDataBits[ch]));
            v.integer(
                kDem, n("RecFormat", c), 3,
                [&] { return static_cast<std::int32_t>(hw.RecFormat[ch]); }, format(ch));
            v.integer(kDem, n("CurDMDBufSize", c), 131072,
                      ARDYN_FIELD(std::int32_t, hw.buffSize[ch]));
        }
    } else {
        v.integer(
            kDem, QStringLiteral("RecFormat"), 3,
            [&] { return static_cast<std::int32_t>(hw.RecFormat[0]); }, format(0));
        v.integer(kDem, QStringLiteral("CurDMDBufSize"), 131072,
                  ARDYN_FIELD(std::int32_t, hw.buffSize[0]));
    }
    if (v.reading())
        recordFile();
    v.integer(kDem, QStringLiteral("RefPacket.Channel"), 0,
              ARDYN_FIELD(std::int32_t, hw.RefPacket.Channel));
    v.integer(kDem, QStringLiteral("RefPacket.Num"), 1,
              ARDYN_FIELD(std::int32_t, hw.RefPacket.Num));
    v.integer(kDem, QStringLiteral("RefPacket.NumOnDec"), 1,
              ARDYN_FIELD(std::int32_t, hw.RefPacket.NumOnDec));
    v.integer(kOpt, QStringLiteral("MaxARU2"), 4032, ARDYN_FIELD(std::int32_t, hw.ARU2.Limit));
    v.integer(kOpt, QStringLiteral("DemMode"), 0, ARDYN_FIELD(std::int32_t, hw.DemMode));
    v.boolean(kOpt, QStringLiteral("SpectrumWaterfall"), false, ARDYN_FIELD(bool, w.SpectrumWaterfall));
    v.boolean(kOpt, QStringLiteral("PanoramaWaterfall"), false, ARDYN_FIELD(bool, w.PanoramaWaterfall));
    v.integer(kOpt, QStringLiteral("WaterfallRate"), 25, ARDYN_FIELD(std::int32_t, w.WaterfallRate));
    v.integer(kOpt, QStringLiteral("WaterfallJoin"), 0, ARDYN_FIELD(std::int32_t, w.WaterfallJoin));
    v.integer(kOpt, QStringLiteral("PointColor"), 16777215,
              ARDYN_FIELD(std::int32_t, w.PointColor));
    v.integer(kOpt, QStringLiteral("BGColor"), 0, ARDYN_FIELD(std::int32_t, w.BGColor));
    // Same two layouts as for RecFormat. In the numbered one each channel defaults to its own
    // index, so channel 3 without a key gets 3.
    if (dev.MultiChannelDmd) {
        for (int c = 0; c < channels; ++c)
            v.integer(kOpt, n("LibtarvoChannel", c), c,
                      ARDYN_FIELD(std::int32_t, hw.LibtarvoChannel[static_cast<std::size_t>(c)]));
    } else {
        v.integer(kOpt, QStringLiteral("LibtarvoChannel"), 0,
                  ARDYN_FIELD(std::int32_t, hw.LibtarvoChannel[0]));
    }
    v.integer(kDec, QStringLiteral("SpectrInv"), 0, ARDYN_FIELD(std::int32_t, dec.SpectrInv));
    v.integer(kDec, QStringLiteral("ChannelOrder"), 0, ARDYN_FIELD(std::int32_t, dec.ChannelOrder));
    v.integer(kDec, QStringLiteral("AllPacketLength"), 0,
              ARDYN_FIELD(std::int32_t, dec.AllPacketLength));
    v.integer(kDec, QStringLiteral("Scr"), 0, ARDYN_FIELD(std::int32_t, dec.Scr));
    v.boolean(kDec, QStringLiteral("ScrEn"), false, ARDYN_FIELD(bool, dec.ScrEn));
    v.boolean(kDec, QStringLiteral("headerDW"), false, ARDYN_FIELD(bool, dec.header));
    // Not the same setting as CentralFreq in the Demodulator section: that one goes to the
    // controller, this one to the windows. Both default to 1000000.
    v.real(kDec, QStringLiteral("CentrFreq"), 1000000, ARDYN_FIELD(double, w.CentrFreq));
    v.integer(kDec, QStringLiteral("UsredNew"), 8, ARDYN_FIELD(std::int32_t, w.UsredNew));
    v.integer(kDec, QStringLiteral("RefSpeed"), 2, ARDYN_FIELD(std::int32_t, w.RefSpeed));
    v.real(kDec, QStringLiteral("Opora"), 0, ARDYN_FIELD(double, w.Opora));
    // Stored under Options, although its neighbours here belong to the Decoder section.
    v.integer(kOpt, QStringLiteral("TIAPacketLength"), 6000,
              ARDYN_FIELD(std::int32_t, w.TiaPackLen));
    v.real(kDec, QStringLiteral("ViewBand"), 72, ARDYN_FIELD(double, w.ViewBand));
}

// The burst format of one channel in the current mode, at file index f.
void visitUWBlock(Visitor& v, const TDeviceState& dev, TChannelParam& p, int f) {
    // Only the current mode's keys are visited. A save in one mode therefore leaves the burst
    // formats of the others in the file untouched, and a load leaves their fields alone.
    switch (dev.CurrentTdmaMode) {
    case tmIDirect: {
        TIDirParam& d = p.iDir;
        v.text(
            kDem, n("iDir.uw", f), QStringLiteral("0C330C0FF3F3033F"),
            [&] {
                const std::int32_t stored = d.uwLength; // packed: read by value
                // The length comes from the file or the user and bounds the read of d.uw. A
                // negative value becomes 0 and gives an empty text; without the clamp it would
                // turn into a huge size.
                const int length = std::clamp<std::int32_t>(stored, 0, 128);
                // The buffer need not end in a zero, so the text stops at the first zero byte or
                // at the length, whichever comes first. With length 8 the default word is saved as
                // "0C330C0F".
                return QString::fromLatin1(
                    d.uw, static_cast<qsizetype>(strnlen(d.uw, static_cast<std::size_t>(length))));
            },
            [&](const QString& s) {
                // Cut to 128 bytes, the same limit the getter uses, so that the copy below has a
                // known upper bound.
                const QByteArray bytes = s.toLatin1().left(128);
                // Clearing first keeps the tail of a longer previous word from following a shorter
                // new one.
                std::memset(d.uw, 0, sizeof d.uw);
                std::memcpy(d.uw, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            });
        v.integer(kDem, n("iDir.uwI", f), 623107351, ARDYN_FIELD(std::int32_t, d.uwI));
        v.integer(kDem, n("iDir.uwQ", f), 623107351, ARDYN_FIELD(std::int32_t, d.uwQ));
        v.integer(kDem, n("iDir.useIQUW", f), 0, ARDYN_FIELD(std::int32_t, d.useIQUW));
        v.integer(kDem, n("iDir.uwLength", f), 16, ARDYN_FIELD(std::int32_t, d.uwLength));
        v.integer(kDem, n("iDir.preambleLength", f), 32,
                  ARDYN_FIELD(std::int32_t, d.preambleLength));
        v.integer(kDem, n("iDir.burstLength", f), 832, ARDYN_FIELD(std::int32_t, d.burstLength));
        v.integer(kDem, n("iDir.correlatorThreshold", f), 4000,
                  ARDYN_FIELD(std::int32_t, d.correlatorThreshold));
        v.integer(kDem, n("iDir.payloadLength", f), 100,
                  ARDYN_FIELD(std::int32_t, d.payloadLength));
        v.integer(kDem, n("iDir.yPuncturePediod", f), 1,
                  ARDYN_FIELD(std::int32_t, d.yPuncturePediod));
        v.integer(kDem, n("iDir.yPuncturePattern", f), 1,
                  ARDYN_FIELD(std::int32_t, d.yPuncturePattern));
        v.integer(kDem, n("iDir.pilotPeriod", f), 0, ARDYN_FIELD(std::int32_t, d.pilotPeriod));
        v.integer(kDem, n("iDir.pilotBlock", f), 0, ARDYN_FIELD(std::int32_t, d.pilotBlock));
        v.integer(kDem, n("iDir.p", f), 23, ARDYN_FIELD(std::int32_t, d.p));
        v.integer(kDem, n("iDir.q0", f), 10, ARDYN_FIELD(std::int32_t, d.q0));
        v.integer(kDem, n("iDir.q1", f), 8, ARDYN_FIELD(std::int32_t, d.q1));
        v.integer(kDem, n("iDir.q2", f), 2, ARDYN_FIELD(std::int32_t, d.q2));
        v.integer(kDem, n("iDir.q3", f), 1, ARDYN_FIELD(std::int32_t, d.q3));
        v.integer(kDem, n("iDir.infPilot1_", f), 0, ARDYN_FIELD(std::int32_t, d.infPilot1));
        v.integer(kDem, n("iDir.infPilot2_", f), 0, ARDYN_FIELD(std::int32_t, d.infPilot2));
        v.integer(kDem, n("iDir.infPilot3_", f), 0, ARDYN_FIELD(std::int32_t, d.infPilot3));
        v.integer(kDem, n("iDir.infPilot4_", f), 0, ARDYN_FIELD(std::int32_t, d.infPilot4));
        // The decoder takes the Infinity modes of channels 0 to 3 only, so only
        // those are written; reading every index gives channels 4 to 7 the defaults.
        if (f <= 3 || v.reading()) {
            v.integer(kDem, n("iDir.infinityMode_", f), 0,
                      ARDYN_FIELD(std::int32_t, d.infinityMode));
            v.integer(kDem, n("iDir.infinityCorrelatorThreshold_", f), 4000,
                      ARDYN_FIELD(std::int32_t, d.infinityCorrelatorThreshold));
        }
        break;
    }
    case tmATdma: {
        TATdmaParam& a = p.ATdma;
        v.integer(kDem, n("ATdma.infLen", f), 0, ARDYN_FIELD(std::int32_t, a.infLen));
        v.integer(kDem, n("ATdma.speed", f), 0, ARDYN_FIELD(std::int32_t, a.speed));
        v.integer(kDem, n("ATdma.pilotSize", f), 0, ARDYN_FIELD(std::int32_t, a.pilotSize));
        v.integer(kDem, n("ATdma.pilotPeriod", f), 30, ARDYN_FIELD(std::int32_t, a.pilotPeriod));
        v.integer(kDem, n("ATdma.correlatorThreshold", f), 600,
                  ARDYN_FIELD(std::int32_t, a.correlatorThreshold));
        v.integer(kDem, n("ATdma.correlatorPacketLength", f), 600,
                  ARDYN_FIELD(std::int32_t, a.correlatorPacketLength));
        break;
    }
    default: {
        // This branch takes every mode other than iDirect and A-TDMA. SkyWAN and DirectWay differ
        // from the rest only in the few keys tested below.
        const bool skyWan = dev.CurrentTdmaMode == tmSkyWan;
        TUWordParam& u = p.UWord;
        v.integer(kDem, n("UWord.IWord", f), -250712139, ARDYN_FIELD(std::int32_t, u.IWord[0]));
        v.integer(kDem, n("UWord.QWord", f), -250712139, ARDYN_FIELD(std::int32_t, u.QWord[0]));
        // A load ignores the stored mask in SkyWAN, but a save still writes the key; all ones goes
        // into the file as -1, because integers are stored signed.
        if (skyWan && v.reading())
            u.Mask = 0xFFFFFFFFu; // always all ones in SkyWAN
        else
            v.integer(kDem, n("UWord.Mask", f), 0, ARDYN_FIELD(std::int32_t, u.Mask));
        v.integer(kDem, n("UWord.PacketLength", f), 128, ARDYN_FIELD(std::int32_t, u.PacketLength));
        v.integer(kDem, n("UWord.CorrelTreshold", f), skyWan ? 3000 : 4000,
                  ARDYN_FIELD(std::int32_t, u.CorrelTreshold));
        // Handled like the mask: a load sets 32 whatever the file says, and a save writes the
        // field.
        if (skyWan && v.reading())
            u.PreambleLength = 32;
        else
            v.integer(kDem, n("UWord.PreambleLength", f), 1,
                      ARDYN_FIELD(std::int32_t, u.PreambleLength));
        v.integer(kDec, n("Speed", f), 0, ARDYN_FIELD(std::int32_t, p.Speed));
        if (dev.CurrentTdmaMode == tmDirectWay)
            v.real(kDem, n("dt", f), 0.07, ARDYN_FIELD(double, p.dt));
        break;
    }
    }
}

void visitSW7000(Visitor& v, TChannelParam& p, int f) {
    // The index replaces the last digit of the name rather than following it: channel 0 uses
    // SW7000 and channel 1 uses SW7001, so its speed is the key "SW7001.speed".
    const QString base = QStringLiteral("SW700") + QString::number(f);
    v.integer(kDec, base + QStringLiteral(".infSize"), 0,
              ARDYN_FIELD(std::int32_t, p.SW7000.infSize));
    v.integer(kDec, base + QStringLiteral(".speed"), 0, ARDYN_FIELD(std::int32_t, p.SW7000.speed));
    v.integer(kDec, base + QStringLiteral(".pilotCount"), 4,
              ARDYN_FIELD(std::int32_t, p.SW7000.pilotCount));
    v.integer(kDec, base + QStringLiteral(".codeWordCount"), 1,
              ARDYN_FIELD(std::int32_t, p.SW7000.codeWordCount));
}

void visitModKind(Visitor& v, const TDeviceState& dev, TArdynHWClass& hw, std::size_t ch, int f) {
    // The window shows a modulation its mode's list lacks as QPSK.
    const bool aTdma = dev.CurrentTdmaMode == tmATdma;
    // The key carries the file index and the remembered field the channel. Loading a
    // single-channel file into channel 2 reads MCModKind0 but remembers it as ModKind2, so channel
    // 0 keeps its own stored value.
    v.viewed(
        kDem, n("MCModKind", f), n("ModKind", static_cast<int>(ch)), 1, [&] { return static_cast<std::int32_t>(hw.ModKind[ch]); },
        [&](std::int32_t m) { hw.ModKind[ch] = static_cast<TSignalType>(m); },
        {[aTdma](std::int32_t m) {
             // The range is tested before the cast, so a stored 300 gives QPSK without ever being
             // converted to a signal type.
             return m < 0 || m > 255 || indexOfModulation(aTdma, static_cast<TSignalType>(m)) < 0
                        ? std::int32_t{stQPSK}
                        : m;
         },
         false});
}

// visitConfig lists these two keys too. They are repeated here so that a file with only unique
// words carries them as well.
void visitDecoderCommon(Visitor& v, TDECClass& dec) {
    v.integer(kDec, QStringLiteral("AllPacketLength"), 0,
              ARDYN_FIELD(std::int32_t, dec.AllPacketLength));
    v.integer(kDec, QStringLiteral("Scr"), 0, ARDYN_FIELD(std::int32_t, dec.Scr));
}

// In modes other than iDirect and SkyWAN there is no sub-mode, and no key is touched.
void visitSubMode(Visitor& v, TDeviceState& dev) {
    if (dev.CurrentTdmaMode == tmIDirect)
        v.integer(kDem, QStringLiteral("iDirMode"), 0,
                  ARDYN_FIELD(std::int32_t, dev.CurrentIDirMode));
    else if (dev.CurrentTdmaMode == tmSkyWan)
        v.integer(kDem, QStringLiteral("SWMode"), 0, ARDYN_FIELD(std::int32_t, dev.CurrentSWMode));
}

} // namespace

void TStoregeClass::readConfig(TConfigXML& doc) {
    Reader r(doc, raws_);
    visitConfig(r, ctx_, hw_, dec_, windows_);
    // Without a choice of modulation readUW skips the modulation keys, so each channel is set here
    // and nothing from an earlier load remains.
    if (!ctx_.dev.ModulationSelectable)
        hw_.ModKind.fill(stQPSK);
    // Must follow the visit, since it checks the fields the visit has just filled.
    keepWithinRanges();
}

// A value the file holds outside what its window takes is read as the key's
// default, as a missing key is: the windows and scripts never see it (an
// averaging of -3 was 65533, a view band of 0 drew no trace).
void TStoregeClass::keepWithinRanges() {
    TWindowSettings& w = windows_;
    if (w.WaterfallRate < 5 || w.WaterfallRate > 50)
        w.WaterfallRate = 25;
    if (w.WaterfallJoin != 0 && w.WaterfallJoin != 1)
        w.WaterfallJoin = 0;
    if (w.UsredNew < 1 || w.UsredNew > 256)
        w.UsredNew = 8;
    if (w.RefSpeed > 2)
        w.RefSpeed = 2;
    if (w.TiaPackLen < 16 || w.TiaPackLen > 6000)
        w.TiaPackLen = 6000;
    // The finite test is needed because NaN fails every comparison and would pass the range
    // checks; the same holds for Opora below.
    if (!std::isfinite(w.ViewBand) || w.ViewBand <= 0 || w.ViewBand > 1000)
        w.ViewBand = 72;
    if (!std::isfinite(w.Opora) || std::fabs(w.Opora) > 1000)
        w.Opora = 0;
    if (hw_.ARU2.Limit > 4032)
        hw_.ARU2.Limit = 4032;
}

// Fields go out as they are: the range checks belong to loading only.
void TStoregeClass::writeConfig(TConfigXML& doc) {
    Writer w(doc, raws_);
    visitConfig(w, ctx_, hw_, dec_, windows_);
}

// Fills the burst formats either for all channels, each from its own index, or for the current
// channel from the first index the file holds.
void TStoregeClass::readUW(TConfigXML& doc, bool allChannels) {
    TDeviceState& dev = ctx_.dev;
    Reader r(doc, raws_);
    visitSubMode(r, dev);
    const int channels = std::min<int>(dev.ChannelCount, kMaxChannels);

    // Target channels with their file index.
    std::vector<std::pair<std::size_t, int>> targets;
    if (allChannels) {
        for (int c = 0; c < channels; ++c)
            targets.emplace_back(static_cast<std::size_t>(c), c);
    } else {
        // Stays 0 when no index is found, so the current channel is then read at index 0 and
        // missing keys give their defaults.
        int found = 0;
        for (int f = 0; f < channels; ++f) {
            // A key counts as present when the read gives something other than the marker passed
            // as its default. If a file holds Speed2 but neither Speed0 nor Speed1, the first two
            // reads give -1 and index 2 is chosen.
            const bool present =
                dev.CurrentTdmaMode == tmIDirect
                    ? doc.ReadString(kDem, n("iDir.uw", f), QStringLiteral("defaultUW")) !=
                          QLatin1String("defaultUW")
                    : doc.ReadInteger(kDec, n("Speed", f), -1) != -1;
            if (present) {
                found = f;
                break;
            }
        }
        // The pair may join different numbers: with channel 3 current and index 0 found, the keys
        // ending in 0 fill channel 3.
        targets.emplace_back(hw_.currentChannel(), found);
    }

    for (const auto& [ch, f] : targets) {
        if (dev.ModulationSelectable)
            visitModKind(r, dev, hw_, ch, f);
        visitUWBlock(r, dev, hw_.ChannelParam[ch], f);
    }
    if (dev.CurrentTdmaMode != tmIDirect && dev.CurrentTdmaMode != tmATdma)
        visitDecoderCommon(r, dec_);
    if (dev.CurrentTdmaMode == tmSkyWan) {
        for (const auto& [ch, f] : targets)
            visitSW7000(r, hw_.ChannelParam[ch], f);
    }
}

// Counterpart of readUW. Both must visit the same keys under the same mode conditions, or a saved
// setting would not come back on the next load.
void TStoregeClass::writeUW(TConfigXML& doc, bool allChannels) {
    TDeviceState& dev = ctx_.dev;
    Writer w(doc, raws_);
    visitSubMode(w, dev);
    std::vector<std::pair<std::size_t, int>> channels;
    if (allChannels) {
        for (int c = 0; c < std::min<int>(dev.ChannelCount, kMaxChannels); ++c)
            channels.emplace_back(static_cast<std::size_t>(c), c);
    } else {
        // A single channel is stored at index 0 whichever channel is current, and the search in
        // readUW tries that index first.
        channels.emplace_back(hw_.currentChannel(), 0);
    }
    for (const auto& [ch, f] : channels)
        visitUWBlock(w, dev, hw_.ChannelParam[ch], f);
    if (dev.CurrentTdmaMode == tmSkyWan) {
        for (const auto& [ch, f] : channels)
            visitSW7000(w, hw_.ChannelParam[ch], f);
    }
    if (dev.ModulationSelectable) {
        for (const auto& [ch, f] : channels)
            visitModKind(w, dev, hw_, ch, f);
    }
    if (dev.CurrentTdmaMode != tmIDirect && dev.CurrentTdmaMode != tmATdma)
        visitDecoderCommon(w, dec_);
}

} // namespace ardyn
