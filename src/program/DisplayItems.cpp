// The displays' and the synchronisation window's station items: the
// waterfalls, the panorama's view, the constellation's packet length and the
// client station's port and listening. Each reads and sets what the console
// stores (the window settings, the synchronisation window's client); a
// window that exists takes a new value through the same code its own field,
// list or box runs, and a closed display takes it when it opens.

#include "program/MainWindow.h"

#include "app/AppContext.h"

#include "display/PanoramaEngine.h"
#include "display/SpectrumEngine.h"
#include "display/VectorEngine.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"
#include "display/ui/WaterfallView.h"
#include "model/StationModel.h"
#include "sync/ui/SyncWindow.h"

#include <QComboBox>

#include <cmath>

namespace ardyn {

namespace {

TStationItem flagItem(const char* name, const char* window) {
    TStationItem item;
    item.name = QString::fromLatin1(name);
    item.kind = TItemKind::Flag;
    item.window = QString::fromLatin1(window);
    item.range = QStringLiteral("true/false");
    return item;
}

TStationItem numberItem(TItemKind kind, const char* name, const char* window, double low, double high,
                        const char* unit = "") {
    TStationItem item;
    item.name = QString::fromLatin1(name);
    item.kind = kind;
    item.window = QString::fromLatin1(window);
    item.unit = QString::fromUtf8(unit);
    item.minimum = low;
    item.maximum = high;
    item.range = QStringLiteral("%1 … %2%3").arg(low).arg(high).arg(*unit ? QLatin1Char(' ') + item.unit : QString());
    return item;
}

TStationItem wholeItem(const char* name, const char* window, double low, double high, const char* unit = "") {
    return numberItem(TItemKind::Whole, name, window, low, high, unit);
}

} // namespace

void TfmMain::addDisplayItems() {
    TWindowSettings& w = windowSettings_;
    // The waterfalls' rate and joining are one setting of both displays.
    const auto waterfallsShow = [this] {
        if (spectr_ && spectr_->isVisible())
            spectr_->applyWaterfallSettings();
        if (pan_ && pan_->isVisible())
            pan_->applyWaterfallSettings();
    };

    TStationItem spectrumWaterfall = flagItem("spectrum_waterfall", "spectrum");
    spectrumWaterfall.get = [&w](int) { return QJsonValue(w.SpectrumWaterfall); };
    spectrumWaterfall.set = [&w, waterfallsShow](int, const QJsonValue& v) {
        w.SpectrumWaterfall = v.toBool();
        waterfallsShow();
        return TSetOutcome::done();
    };
    model_.add(std::move(spectrumWaterfall));

    TStationItem rate = wholeItem("waterfall_rate", "spectrum", TWaterfallView::kMinLineRate,
                                  TWaterfallView::kMaxLineRate, "lines/s");
    rate.get = [&w](int) { return QJsonValue(w.WaterfallRate); };
    rate.set = [&w, waterfallsShow](int, const QJsonValue& v) {
        w.WaterfallRate = static_cast<std::int32_t>(v.toDouble());
        waterfallsShow();
        return TSetOutcome::done();
    };
    model_.add(std::move(rate));

    static const QStringList joins = {QStringLiteral("maximum"), QStringLiteral("average")};
    TStationItem join;
    join.name = QStringLiteral("waterfall_join");
    join.kind = TItemKind::List;
    join.window = QStringLiteral("spectrum");
    join.range = QStringLiteral("a line holds its blocks' maximum or mean");
    join.entries = [this] {
        return std::vector<TListEntry>{
            {joins[0], TWaterfallView::joinText(TWaterfallJoin::Maximum, ctx_.UiLanguage)},
            {joins[1], TWaterfallView::joinText(TWaterfallJoin::Average, ctx_.UiLanguage)}};
    };
    join.get = [&w](int) { return QJsonValue(joins[w.WaterfallJoin == 1 ? 1 : 0]); };
    join.set = [&w, waterfallsShow](int, const QJsonValue& v) {
        w.WaterfallJoin = static_cast<std::int32_t>(joins.indexOf(v.toString()));
        waterfallsShow();
        return TSetOutcome::done();
    };
    model_.add(std::move(join));

    TStationItem panoramaWaterfall = flagItem("panorama_waterfall", "panorama");
    panoramaWaterfall.get = [&w](int) { return QJsonValue(w.PanoramaWaterfall); };
    panoramaWaterfall.set = [&w, waterfallsShow](int, const QJsonValue& v) {
        w.PanoramaWaterfall = v.toBool();
        waterfallsShow();
        return TSetOutcome::done();
    };
    model_.add(std::move(panoramaWaterfall));

    // The panorama reads its averaging, speed and reference when it first
    // opens, and keeps them after: one it has is told at once, open or not.
    TStationItem averaging = wholeItem("panorama_averaging", "panorama", 1, 256, "blocks");
    // The window holds a typed number within 1 … 256; the range refuses another.
    averaging.check = QStringLiteral("within 1 … 256: another number is refused, not held at the limit");
    averaging.get = [&w](int) { return QJsonValue(w.UsredNew); };
    averaging.set = [this, &w](int, const QJsonValue& v) {
        w.UsredNew = TSpectrumEngine::averagingOf(static_cast<std::int64_t>(v.toDouble()));
        if (pan_)
            pan_->applyAveraging();
        return TSetOutcome::done();
    };
    model_.add(std::move(averaging));

    static const QStringList speeds = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    TStationItem speed;
    speed.name = QStringLiteral("panorama_speed");
    speed.kind = TItemKind::List;
    speed.window = QStringLiteral("panorama");
    speed.range = QStringLiteral("the refresh every 500, 300 or 50 ms");
    speed.entries = [this] {
        std::vector<TListEntry> entries;
        for (int i = 0; i < speeds.size(); ++i)
            entries.push_back({speeds[i], pan_ && i < pan_->cbSpeed->count() ? pan_->cbSpeed->itemText(i) : speeds[i]});
        return entries;
    };
    speed.get = [&w](int) { return QJsonValue(speeds[std::min<int>(w.RefSpeed, 2)]); };
    speed.set = [this, &w](int, const QJsonValue& v) {
        w.RefSpeed = static_cast<std::uint8_t>(speeds.indexOf(v.toString()));
        if (pan_)
            pan_->applySpeedSetting();
        return TSetOutcome::done();
    };
    model_.add(std::move(speed));

    TStationItem reference = numberItem(TItemKind::Number, "panorama_reference", "panorama", -1000, 1000, "dB");
    reference.check = QStringLiteral("kept to 7 significant digits: a finer number is refused");
    reference.get = [&w](int) { return QJsonValue(QString::number(w.Opora, 'g', 7).toDouble()); };
    reference.set = [this, &w](int, const QJsonValue& v) {
        // The level is kept in single precision: what it cannot hold is not rounded silently.
        const auto level = static_cast<float>(v.toDouble());
        if (QString::number(level, 'g', 7).toDouble() != v.toDouble())
            return TSetOutcome::refused(
                QStringLiteral("\"panorama_reference\" holds 7 significant digits, not %1; nothing changed")
                    .arg(QString::number(v.toDouble(), 'g', 17)));
        w.Opora = level;
        if (pan_)
            pan_->applyReference();
        return TSetOutcome::done();
    };
    model_.add(std::move(reference));

    // The view band's widest is the board's IF band; the window's check says so.
    TStationItem band = numberItem(TItemKind::Number, "panorama_band", "panorama", 1, 72, "MHz");
    band.windowChecksRange = true;
    band.range = QStringLiteral("1 … the board's IF band (72 MHz unless the board names another)");
    band.check = QStringLiteral("within 1 … the board's IF band: another band is refused");
    band.present = [this](int) { return pan_ != nullptr; };
    band.get = [&w](int) { return QJsonValue(w.ViewBand); };
    band.set = [this, &w](int, const QJsonValue& v) {
        const double widest = pan_->maximumViewBand();
        if (TPanoramaEngine::viewBandOf(v.toDouble(), widest) != v.toDouble())
            return TSetOutcome::refused(QStringLiteral("\"panorama_band\" is 1 … %1 MHz, not %2; nothing changed")
                                            .arg(QString::number(widest, 'g', 17), QString::number(v.toDouble(), 'g', 17)));
        w.ViewBand = v.toDouble();
        pan_->applyViewBand();
        return TSetOutcome::done();
    };
    model_.add(std::move(band));

    // The packet length is DirectWay's packet mode's, the operator's box in
    // the vector window (kept for the session while the window is closed).
    TStationItem packet = wholeItem("vector_packet_length", "vector", 16, 6000, "symbols");
    // The window holds a typed number within 16 … 6000; the range refuses another.
    packet.check = QStringLiteral("DirectWay with the vector window's packet mode on; within 16 … 6000: another "
                                  "number is refused, not held at the limit");
    packet.unavailable = [this](int) -> QString {
        if (ctx_.dev.CurrentTdmaMode != tmDirectWay)
            return QStringLiteral("\"vector_packet_length\" belongs to DirectWay's packet mode; nothing changed");
        if (!vect_ || !vect_->packetMode())
            return QStringLiteral("\"vector_packet_length\" is packet mode's, which is off in the vector window; "
                                  "nothing changed");
        return {};
    };
    packet.get = [&w](int) { return QJsonValue(static_cast<qint64>(w.TiaPackLen)); };
    packet.set = [this, &w](int, const QJsonValue& v) {
        w.TiaPackLen = tiaPacketLengthOf(static_cast<std::int64_t>(v.toDouble()));
        vect_->applyStoredPacketLength();
        return TSetOutcome::done();
    };
    model_.add(std::move(packet));

    // The client station of the counter synchronisation: its port, taken
    // when it starts listening, and whether it listens.
    TStationItem port = wholeItem("sync_port", "sync", 1, 65535);
    port.range = QStringLiteral("1 … 65535, while the client does not listen");
    port.check = QStringLiteral("not while the client listens");
    port.unavailable = [this](int) -> QString {
        if (sync_ && sync_->clientListens())
            return QStringLiteral("\"sync_port\" cannot change while the client station listens");
        return {};
    };
    port.get = [this](int) { return QJsonValue(sync_ ? sync_->clientPort() : settings_.SyncClientPort); };
    port.set = [this](int, const QJsonValue& v) {
        const auto p = static_cast<std::int32_t>(v.toDouble());
        if (sync_)
            sync_->setClientPort(p);
        else
            settings_.SyncClientPort = p;
        return TSetOutcome::done();
    };
    model_.add(std::move(port));

    TStationItem client = flagItem("sync_client", "sync");
    client.check = QStringLiteral("the port can be listened on");
    client.present = [this](int) { return sync_ != nullptr; };
    client.get = [this](int) { return QJsonValue(sync_ && sync_->clientListens()); };
    client.set = [this](int, const QJsonValue& v) {
        const bool on = v.toBool();
        if (sync_->clientListens() != on && !sync_->listenAsClient(on))
            return TSetOutcome::refused(
                QStringLiteral("the client station could not listen on port %1").arg(sync_->clientPort()));
        return TSetOutcome::done();
    };
    model_.add(std::move(client));
}

} // namespace ardyn
