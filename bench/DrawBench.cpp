// Drawing one 32768-point spectrum frame offscreen. Subject: the plot
// helper's drawing (the points reduced to the plot's pixel columns, then a
// replot). Reference: the same frame with every point handed to the plot.
// Target: the subject at most 5 ms per frame; the ratio shows what the
// reduction saves.

#include "RatioReporter.h"
#include "display/ui/ScopeExCtrl.h"

#include <qcustomplot.h>

#include <QApplication>

#include <cmath>
#include <random>

namespace {

constexpr int kPoints = 32768;

void fill(std::vector<double>& xs, std::vector<double>& ys, int frame) {
    std::mt19937 rng(static_cast<unsigned>(frame));
    std::normal_distribution<double> noise(0, 3);
    for (int i = 0; i < kPoints; ++i) {
        xs[static_cast<std::size_t>(i)] = -2000 + i * (4000.0 / kPoints);
        const double shape = std::abs(i - kPoints / 2) < kPoints / 3 ? -50 : -65;
        ys[static_cast<std::size_t>(i)] = shape + noise(rng);
    }
}

void drawReduced(benchmark::State& state) {
    QCustomPlot plot;
    plot.resize(900, 420);
    ardyn::TScopeExCtrl scope(&plot);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(scope.XBuff, scope.YBuff, frame++ % 8);
        state.ResumeTiming();
        scope.DrawBuffers(0, kPoints);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(drawReduced)->Name("spectrum_frame_32768/subject")->Unit(benchmark::kMillisecond);

void drawAll(benchmark::State& state) {
    QCustomPlot plot;
    plot.resize(900, 420);
    plot.addGraph();
    std::vector<double> xs(kPoints), ys(kPoints);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(xs, ys, frame++ % 8);
        state.ResumeTiming();
        QVector<QCPGraphData> data(kPoints);
        for (int i = 0; i < kPoints; ++i)
            data[i] = QCPGraphData(xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(i)]);
        plot.graph(0)->data()->set(data, true);
        plot.xAxis->setRange(xs.front(), xs.back());
        plot.yAxis->setRange(-90, 0);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(drawAll)->Name("spectrum_frame_32768/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return ardyn::bench::runWithRatios(argc, argv);
}
