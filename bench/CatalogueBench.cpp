// The message catalogue is read on every status tick (units, status texts).
// Subject: a numbered message through the catalogue. Reference: building the
// same text straight from its literal, the least any lookup must cost.

#include "RatioReporter.h"
#include "app/StringsClass.h"

namespace {

void catalogueLookupSubject(benchmark::State& state) {
    std::uint8_t language = 1;
    const ardyn::TStringsClass strings(language);
    int number = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strings.GetStringByNum(72 + (number++ & 3)));
    }
}
BENCHMARK(catalogueLookupSubject)->Name("catalogue_message/subject");

void catalogueLookupReference(benchmark::State& state) {
    static const char* const texts[] = {"E72 Value is less than max value ( ", " ) for that field!",
                                        "E74 Value is more than min value ( ",
                                        "E75 Inaccesible value"};
    int number = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QString::fromUtf8(texts[number++ & 3]));
    }
}
BENCHMARK(catalogueLookupReference)->Name("catalogue_message/reference");

} // namespace

int main(int argc, char** argv) {
    return ardyn::bench::runWithRatios(argc, argv);
}
