// The main() of every bench_* program: runs the benchmarks as usual, then
// prints for each family "Family/variant" the ratio of every variant's real
// time to that of "Family/baseline" measured in the same run. Ratios stay
// comparable across machines and loads where absolute times do not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr const char* kBaseline = "baseline";

struct Timing {
    double seconds = 0;
    int runs = 0;

    double Mean() const { return seconds / runs; }
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            Timing& timing = timings_[run.run_name.function_name];
            timing.seconds +=
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            ++timing.runs;
        }
    }

    void PrintRatios() const {
        bool headed = false;
        for (const auto& [name, timing] : timings_) {
            const auto slash = name.rfind('/');
            if (slash == std::string::npos ||
                name.compare(slash + 1, std::string::npos, kBaseline) == 0)
                continue;
            const auto baseline = timings_.find(name.substr(0, slash + 1) + kBaseline);
            if (baseline == timings_.end())
                continue;
            if (!headed)
                std::printf("\nRatio of real time to the baseline of the same run:\n");
            headed = true;
            std::printf("  %-40s %8.3f x %s\n", name.c_str(),
                        timing.Mean() / baseline->second.Mean(), baseline->first.c_str());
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
