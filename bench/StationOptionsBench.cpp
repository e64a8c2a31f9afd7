// A text option set through the station model: the model's type and length
// check, then the options' check and apply with the other values as the
// station holds them. Subject: setting the signal viewer's program (a text
// of the size given) through the model, no board open. Reference: the bare
// copy and comparison of the same text into the settings, the least any set
// must do. A text longer than the field takes is refused by its length
// before anything is read ("refused" case, 60000 characters against the
// reference of reading the text's size).

#include "RatioReporter.h"

#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "capture/NetworkManager.h"
#include "config/WindowSettings.h"
#include "console_logic/ProgramSettings.h"
#include "console_logic/StationOptionItems.h"
#include "model/StationModel.h"

#include <QCoreApplication>

namespace {

struct Station {
    ardyn::MessageRecorder box;
    ardyn::AppContext ctx{box};
    ardyn::TProgramSettings settings;
    ardyn::TWindowSettings windowSettings;
    ardyn::TNetworkManager network;
    ardyn::TStationModel model;
    Station() {
        ardyn::TStationOptionsHost host{ctx, settings, windowSettings, network};
        ardyn::addStationOptionItems(model, host);
    }
};

QString textOf(qsizetype size, char c) {
    return QString(size, QLatin1Char(c));
}

template <int Size> void setTextSubject(benchmark::State& state) {
    Station station;
    const QString texts[] = {textOf(Size, 'a'), textOf(Size, 'b')};
    int i = 0;
    for (auto _ : state) {
        const ardyn::TSetOutcome outcome = station.model.set(QStringLiteral("signal_viewer"), -1, texts[i++ & 1],
                                                             ardyn::TStationModel::Asker::Window);
        if (!outcome.ok)
            state.SkipWithError(outcome.message.toStdString().c_str());
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(setTextSubject<256>)->Name("set_text_256/subject");
BENCHMARK(setTextSubject<4096>)->Name("set_text_4096/subject");

template <int Size> void setTextReference(benchmark::State& state) {
    ardyn::TProgramSettings settings;
    const QString texts[] = {textOf(Size, 'a'), textOf(Size, 'b')};
    int i = 0;
    for (auto _ : state) {
        const QString& t = texts[i++ & 1];
        settings.SignalPath = QString(t.constData(), t.size()); // a copy, as a JSON value's text is
        benchmark::DoNotOptimize(settings.SignalPath == t);
    }
}
BENCHMARK(setTextReference<256>)->Name("set_text_256/reference");
BENCHMARK(setTextReference<4096>)->Name("set_text_4096/reference");

void refusedSubject(benchmark::State& state) {
    Station station;
    const QJsonValue text(textOf(60000, 'x'));
    for (auto _ : state) {
        const ardyn::TSetOutcome outcome =
            station.model.set(QStringLiteral("signal_viewer"), -1, text, ardyn::TStationModel::Asker::Window);
        if (outcome.ok)
            state.SkipWithError("a 60000-character text was taken");
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(refusedSubject)->Name("refused_long_text/subject");

void refusedReference(benchmark::State& state) {
    const QJsonValue text(textOf(60000, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.toString().size() > 4096);
}
BENCHMARK(refusedReference)->Name("refused_long_text/reference");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return ardyn::bench::runWithRatios(argc, argv);
}
