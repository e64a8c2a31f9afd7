// One refresh of the burst list with 5000 rows kept, offscreen, as the
// panel's timer runs it four times a second on the scene's burst carrier
// (500 bursts/s): about 122 new rows taken in, as many old ones let go,
// the statistics, the view painted. The buffers' framing and measuring
// come between the refreshes and are not counted.
// Subject: the panel (its view follows the table by taking rows in and
// out, its columns sized once). References: burst_list_refresh_5000, the
// irreducible part, the visible rows' texts drawn bare into an image of the
// view's size; burst_list_refresh_vs_reset, the same refresh the way a
// plain view does it, a reset of the whole model and the columns sized to
// their contents. Target: the subject at most 5 ms a refresh; the ratios
// show how far it is from the bare drawing and what following the table
// saves.

#include "RatioReporter.h"
#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"
#include "display/BurstList.h"
#include "display/ui/BurstListPanel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTableWidget>

#include <cmath>

namespace {

using namespace ardyn;

constexpr std::size_t kRows = 5000;
constexpr std::size_t kWords = 32768;         // a buffer of the board's IQ 16 bit
constexpr std::size_t kSceneBuffers = 125;    // 1024 burst periods: they repeat without a seam
constexpr std::size_t kBuffersPerRefresh = 15; // a quarter of a second at 1000 ksym/s (122 bursts)

// The scene's DirectWay carrier as the board delivers it at 1000 ksym/s: a
// QPSK burst of 1600 symbols every 2000 (500 bursts/s) at 14 dB.
const std::vector<std::uint32_t>& sceneWords() {
    static std::vector<std::uint32_t> words;
    if (words.empty()) {
        const std::string text = "[carrier.b]\nfrequency_khz = 990000\nsymbol_rate_khz = 1000\nmodulation = QPSK\n"
                                 "esn0_db = 14\nbursts = true\nburst_period_symbols = 2000\n"
                                 "burst_length_symbols = 1600\n";
        const sim::Scene scene = sim::buildScene(sim::parseSimConfig(text));
        sim::IqStream stream(scene);
        sim::IqJob job;
        job.kind = sim::kindIq16;
        job.clockKHz = 1000;
        job.channelRfKHz = 990000;
        job.frontEnd.boardType = 30;
        job.directWay = true;
        words.resize(kSceneBuffers * kWords);
        for (std::size_t b = 0; b < kSceneBuffers; ++b)
            stream.fill(job, reinterpret_cast<std::uint8_t*>(words.data() + b * kWords), kWords * 4);
    }
    return words;
}

TBurstCollector::Setup sceneSetup() {
    return {TBurstMarks::DirectWayE3, stQPSK, 1e6, 2e6};
}

// Hands the scene's buffers on, one after another, round and round.
template <typename Feed> void feedBuffers(std::size_t& at, std::size_t buffers, Feed feed) {
    const std::vector<std::uint32_t>& words = sceneWords();
    for (std::size_t b = 0; b < buffers; ++b, ++at)
        feed(words.data() + (at % kSceneBuffers) * kWords, kWords);
}

void refreshPanel(benchmark::State& state) {
    TBurstListPanel panel({});
    panel.resize(560, 640);
    panel.show();
    panel.setup(sceneSetup());
    std::size_t at = 0;
    const auto feed = [&](const std::uint32_t* w, std::size_t n) { panel.feed(w, n, 0); };
    while (panel.table().size() < kRows || panel.table().dropped() == 0)
        feedBuffers(at, 1, feed);
    panel.refresh();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        feedBuffers(at, kBuffersPerRefresh, feed);
        state.ResumeTiming();
        panel.refresh();
        panel.tvBursts->viewport()->repaint();
    }
    state.counters["rows"] = static_cast<double>(panel.shownRows());
}
BENCHMARK(refreshPanel)->Name("burst_list_refresh_5000/subject")->Unit(benchmark::kMillisecond);
BENCHMARK(refreshPanel)->Name("burst_list_refresh_vs_reset/subject")->Unit(benchmark::kMillisecond);

// The irreducible part of a refresh: the visible rows' texts (the newest,
// as many as the panel's view shows) drawn into an image of the view's size.
void drawVisibleRows(benchmark::State& state) {
    TBurstListPanel panel({});
    panel.resize(560, 640);
    panel.show();
    QApplication::processEvents();
    const QSize size = panel.tvBursts->viewport()->size();
    const int rowHeight = panel.tvBursts->verticalHeader()->defaultSectionSize();
    std::vector<int> widths;
    for (int c = 0; c < 8; ++c)
        widths.push_back(panel.tvBursts->columnWidth(c));
    TBurstTable table;
    TBurstCollector collector(sceneSetup());
    std::size_t at = 0;
    const auto feed = [&](const std::uint32_t* w, std::size_t n) {
        collector.feed(w, n, 0, [&](TBurstRow row, std::vector<std::complex<float>> symbols) {
            table.add(row, std::move(symbols));
        });
    };
    while (table.size() < kRows || table.dropped() == 0)
        feedBuffers(at, 1, feed);
    QImage image(size, QImage::Format_RGB32);
    const std::size_t visible = static_cast<std::size_t>(size.height() / rowHeight + 1);
    for (auto _ : state) {
        state.PauseTiming();
        feedBuffers(at, kBuffersPerRefresh, feed);
        state.ResumeTiming();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(panel.tvBursts->font());
        for (std::size_t k = 0; k < visible; ++k) {
            const TBurstRow& r = table.row(table.size() - visible + k);
            const QString texts[8] = {QString::number(r.number),
                                      QDateTime::fromMSecsSinceEpoch(r.utcMs, Qt::UTC).toString(QStringLiteral("hh:mm:ss.zzz")),
                                      QString::number(r.position),
                                      QString::number(r.symbols),
                                      QString::number(r.measures.powerDbfs, 'f', 2),
                                      QString::number(r.measures.merDb, 'f', 1),
                                      QString::number(r.measures.evmPercent, 'f', 1),
                                      QString::number(r.measures.offsetHz, 'f', 0)};
            int x = 0;
            for (int c = 0; c < 8; ++c) {
                painter.drawText(QRect(x + 4, static_cast<int>(k) * rowHeight, widths[static_cast<std::size_t>(c)] - 8, rowHeight),
                                 Qt::AlignRight | Qt::AlignVCenter, texts[c]);
                x += widths[static_cast<std::size_t>(c)];
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(drawVisibleRows)->Name("burst_list_refresh_5000/reference")->Unit(benchmark::kMillisecond);

// A plain model over the same table, reset whole each refresh.
class ResetModel : public QAbstractTableModel {
public:
    explicit ResetModel(const TBurstTable& table) : table_(table) {}
    void reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(table_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 8; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        const TBurstRow& r = table_.row(static_cast<std::size_t>(index.row()));
        switch (index.column()) {
        case 0:
            return QString::number(r.number);
        case 1:
            return QString::number(r.utcMs);
        case 2:
            return QString::number(r.position);
        case 3:
            return QString::number(r.symbols);
        case 4:
            return QString::number(r.measures.powerDbfs, 'f', 2);
        case 5:
            return QString::number(r.measures.merDb, 'f', 1);
        case 6:
            return QString::number(r.measures.evmPercent, 'f', 1);
        default:
            return QString::number(r.measures.offsetHz, 'f', 0);
        }
    }

private:
    const TBurstTable& table_;
};

void refreshByReset(benchmark::State& state) {
    TBurstTable table;
    TBurstCollector collector(sceneSetup());
    std::size_t at = 0;
    const auto feed = [&](const std::uint32_t* w, std::size_t n) {
        collector.feed(w, n, 0, [&](TBurstRow row, std::vector<std::complex<float>> symbols) {
            table.add(row, std::move(symbols));
        });
    };
    while (table.size() < kRows || table.dropped() == 0)
        feedBuffers(at, 1, feed);
    ResetModel model(table);
    QTableView view;
    view.setModel(&model);
    view.resize(560, 400);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        feedBuffers(at, kBuffersPerRefresh, feed);
        state.ResumeTiming();
        model.reset();
        (void)table.statistics({}, 2e6);
        view.scrollToBottom();
        view.viewport()->repaint();
    }
}
BENCHMARK(refreshByReset)->Name("burst_list_refresh_vs_reset/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return ardyn::bench::runWithRatios(argc, argv);
}
