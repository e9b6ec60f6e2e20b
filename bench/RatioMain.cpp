// The main() of every bench_* program: runs the benchmarks as usual, then
// prints for each family "Family/variant" the ratio of every variant's real
// time to that of "Family/baseline" measured in the same run. Ratios stay
// comparable across machines and loads where absolute times do not.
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

// The typical real time per iteration of one benchmark, in seconds: the
// median of its repetitions, which a busy machine disturbs less than the mean.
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

double Seconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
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
            if (run.run_type == Run::RT_Iteration)
                timings_[name].repetitions.push_back(Seconds(run));
            else if (run.aggregate_name == "median")
                timings_[name].median = Seconds(run);
        }
    }

    void PrintRatios() const {
        bool headed = false;
        for (const auto& [name, timing] : timings_) {
            const auto slash = name.rfind('/');
            if (slash == std::string::npos || name.substr(slash + 1) == kBaseline)
                continue;
            const auto baseline = timings_.find(name.substr(0, slash + 1) + kBaseline);
            if (baseline == timings_.end())
                continue;
            if (!headed)
                std::printf("\nRatio of real time to the baseline of the same run:\n");
            headed = true;
            std::printf("  %-40s %8.3f x %s\n", name.c_str(),
                        timing.Typical() / baseline->second.Typical(), baseline->first.c_str());
        }
    }

  private:
    std::map<std::string, Timing> timings_;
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
