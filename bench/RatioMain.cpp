// The main() of every bench_* program: runs the benchmarks as usual, then
// prints for each family "Family/variant" the ratio of every variant's real
// time, and beside it of its CPU time, to that of "Family/baseline" measured
// in the same run. Ratios stay comparable across machines and loads where
// absolute times do not; CPU time, this process's only, swings less than
// real time on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBaseline = "baseline";

// The typical time per iteration of one benchmark, in seconds: the median
// of its repetitions, which a busy machine disturbs less than the mean.
struct Timing {
    std::vector<double> repetitions;
    std::optional<double> median;

    double Typical() const {
        if (median)
            return *median;
        std::vector<double> sorted = repetitions;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

double RealSeconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

double CpuSeconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

benchmark::ConsoleReporter::OutputOptions ConsoleOptions() {
    return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                 : benchmark::ConsoleReporter::OO_Tabular;
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(ConsoleOptions()) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration) {
                real_[name].repetitions.push_back(RealSeconds(run));
                cpu_[name].repetitions.push_back(CpuSeconds(run));
            } else if (run.aggregate_name == "median") {
                real_[name].median = RealSeconds(run);
                cpu_[name].median = CpuSeconds(run);
            }
        }
    }

    void PrintRatios() const {
        bool headed = false;
        for (const auto& [name, timing] : real_) {
            const auto slash = name.rfind('/');
            if (slash == std::string::npos || name.substr(slash + 1) == kBaseline)
                continue;
            const std::string baseline = name.substr(0, slash + 1) + kBaseline;
            if (!real_.count(baseline))
                continue;
            if (!headed)
                std::printf("\nRatio to the baseline of the same run, of real time and of CPU "
                            "time:\n");
            headed = true;
            std::printf("  %-40s %8.3f x  %8.3f x  %s\n", name.c_str(),
                        timing.Typical() / real_.at(baseline).Typical(),
                        cpu_.at(name).Typical() / cpu_.at(baseline).Typical(), baseline.c_str());
        }
    }

  private:
    std::map<std::string, Timing> real_;
    std::map<std::string, Timing> cpu_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
