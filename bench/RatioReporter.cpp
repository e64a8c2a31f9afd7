/*
 * Gathers each measured run's time per iteration as Google Benchmark reports it, and divides the
 * pairs only in Finalize, which RunSpecifiedBenchmarks calls after the last run.
 */
#include "RatioReporter.h"

#include <cstdio>

namespace ardyn::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregate rows (mean, median) of repeated runs would otherwise overwrite the measured
        // times.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        std::string name = run.benchmark_name();
        // Cases measured in wall-clock time carry this suffix.
        const std::string realTime = "/real_time";
        if (name.size() > realTime.size() && name.compare(name.size() - realTime.size(), realTime.size(), realTime) == 0)
            name.resize(name.size() - realTime.size());
        // The last slash splits the name: "iq16_raw_band/subject" gives group "iq16_raw_band" and
        // role "subject".
        const auto slash = name.rfind('/');
        if (slash == std::string::npos)
            continue;
        const std::string group = name.substr(0, slash);
        const std::string role = name.substr(slash + 1);
        // This time is in the run's own unit, so both halves of a pair must use the same Unit.
        const double perIteration = run.GetAdjustedRealTime();
        // With repetitions the last run's time stays.
        if (role == "subject")
            subject_[group] = perIteration;
        else if (role == "reference")
            reference_[group] = perIteration;
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (subject time / reference time, same run):\n");
    for (const auto& [group, subject] : subject_) {
        const auto ref = reference_.find(group);
        // A filtered run may leave a subject without its reference; no ratio is printed then.
        if (ref == reference_.end() || ref->second <= 0)
            continue;
        std::printf("  %-40s %8.2f\n", group.c_str(), subject / ref->second);
    }
}

int runWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ardyn::bench
