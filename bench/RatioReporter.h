#pragma once

// Benchmarks come in pairs named "<case>/subject" and "<case>/reference": the
// reference is the bare cost of the same work measured in the same run. This
// reporter prints, after Google Benchmark's own table, the ratio
// subject / reference of each pair, which is what our figures quote.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace ardyn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> subject_;
    std::map<std::string, double> reference_;
};

// Runs the registered benchmarks with the ratio reporter; use as main().
int runWithRatios(int argc, char** argv);

} // namespace ardyn::bench
