#pragma once

#include "BenchGoal.h"
#include "BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A goal on one registered benchmark's real time per iteration (the median of
// its repetitions), checked after the runs: in the goal's unit ("ms", "us",
// "ns"); or with a reference, as the ratio of the two benchmarks' times
// measured in the same run (unit "x"); or on one of its counters, a time per
// item in seconds (a kIsRate | kInvert counter), in the goal's unit.
// Declared at namespace scope beside the registrations:
//   const bool kGoal = bench::addRunGoal({"encodeNoteRows", {"10,000 rows encoded", 50, "ms"}});
// A goal judged on CPU time reads the benchmark thread's CPU time per
// iteration instead (Google Benchmark's own CPU clock): on a loaded machine
// the wall time of single-threaded work holds the time other processes took,
// so a ratio of two wall times swings with the load, and the CPU one does
// not. Only for work that runs on the benchmark's thread alone, on both sides.
enum class RunClock { wall, cpu };

struct RunGoal {
    std::string benchmark;
    Goal goal;
    std::string reference = {};
    std::string counter = {};
    RunClock clock = RunClock::wall;
};

inline std::vector<RunGoal>& runGoals() {
    static std::vector<RunGoal> goals;
    return goals;
}

inline bool addRunGoal(RunGoal goal) {
    runGoals().push_back(std::move(goal));
    return true;
}

inline double unitSeconds(const std::string& unit) {
    return unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "s" ? 1.0 : 1e-3;
}

// Shows the runs as the --benchmark_format flag asks and counts the failed
// ones: Google Benchmark reports a benchmark's SkipWithError and still exits
// with 0. In smoke mode a run of more than one iteration counts as failed
// too, since a registration that ignores the mode makes the suite slow.
class CheckedReporter final : public benchmark::BenchmarkReporter {
public:
    explicit CheckedReporter(benchmark::BenchmarkReporter& shown) : m_shown(shown) {}

    bool ReportContext(const Context& context) override { return m_shown.ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            keepFigures(run);
            if (run.error_occurred) {
                ++m_failures;
            } else if (smokeMode() && run.run_type == Run::RT_Iteration && run.iterations > 1) {
                ++m_failures;
                std::fprintf(stderr, "%s: %lld iterations in a smoke run\n", run.benchmark_name().c_str(),
                             static_cast<long long>(run.iterations));
            }
        }
        m_shown.ReportRuns(runs);
    }

    void Finalize() override { m_shown.Finalize(); }

    int failures() const { return m_failures; }

    // The median over a benchmark's runs of its real (or CPU) time per
    // iteration, or of one of its counters, in seconds; negative when it did
    // not run.
    double medianSeconds(const std::string& name, const std::string& counter = {},
                         RunClock clock = RunClock::wall) const {
        const auto& figures = clock == RunClock::cpu ? m_cpuSeconds : m_seconds;
        const auto found = figures.find(name + '\n' + counter);
        if (found == figures.end() || found->second.empty())
            return -1;
        std::vector<double> times = found->second;
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }

    // Prints every registered goal with its figure; returns how many were
    // missed (timed figures count only outside smoke runs) or could not be
    // judged because a benchmark they name did not run unfiltered.
    int reportGoals() const {
        const std::string filter = benchmark::GetBenchmarkFilter();
        const bool filtered = !filter.empty() && filter != "." && filter != "all";
        int missed = 0;
        for (const RunGoal& entry : runGoals()) {
            // A counter is the same whichever clock the goal reads.
            const RunClock clock = entry.counter.empty() ? entry.clock : RunClock::wall;
            const double seconds = medianSeconds(entry.benchmark, entry.counter, clock);
            const double reference = entry.reference.empty() ? 1.0 : medianSeconds(entry.reference, {}, clock);
            Goal goal = entry.goal;
            if (clock == RunClock::cpu)
                goal.what += ", CPU time";
            if (seconds < 0 || reference <= 0) {
                reportGoalNotJudged(goal.what, (seconds < 0 ? entry.benchmark : entry.reference) + " did not run");
                missed += filtered ? 0 : 1;
                continue;
            }
            const double figure = entry.reference.empty() ? seconds / unitSeconds(goal.unit) : seconds / reference;
            missed += timedGoalHolds(reportGoal(goal, figure)) ? 0 : 1;
        }
        return missed;
    }

private:
    // Each iteration run's figures, or the median of its repetitions where
    // only the aggregates are reported.
    void keepFigures(const Run& run) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
            return;
        // By the registered name and its arguments, without the iteration
        // or repetition counts a registration adds to the run's name.
        const std::string& arguments = run.run_name.args;
        const std::string name = run.run_name.function_name + (arguments.empty() ? "" : '/' + arguments) + '\n';
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        m_seconds[name].push_back(run.GetAdjustedRealTime() / unit);
        m_cpuSeconds[name].push_back(run.GetAdjustedCPUTime() / unit);
        for (const auto& [counter, value] : run.counters)
            m_seconds[name + counter].push_back(value.value);
    }

    benchmark::BenchmarkReporter& m_shown;
    int m_failures = 0;
    // By the benchmark's name and a line feed, then the counter's name, if any.
    std::map<std::string, std::vector<double>> m_seconds;
    // The CPU times per iteration, by the benchmark's name and a line feed.
    std::map<std::string, std::vector<double>> m_cpuSeconds;
};

} // namespace bench

// Runs the registered benchmarks inside a Qt application of the given type,
// as the code they measure expects (a QGuiApplication where it lays out text).
// Returns 1 when a benchmark reported an error, none ran or a goal registered
// with addRunGoal was missed (in smoke mode, never on a timed figure). In smoke mode a
// benchmark without a count of its own runs one iteration.
template <typename Application>
int runBenchmarks(int argc, char** argv) {
    Application app(argc, argv);
    std::vector<char*> arguments(argv, argv + argc);
    // Google Benchmark's minimum time of a benchmark: with none, it stops
    // after its first iteration. Arguments given later still win.
    std::string oneIteration = "--benchmark_min_time=0";
    if (bench::smokeMode() && !arguments.empty())
        arguments.insert(arguments.begin() + 1, oneIteration.data());
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::AddCustomContext("load_at_start", bench::loadAverage());
    benchmark::AddCustomContext("online_cpus", std::to_string(bench::onlineCpus()));
    benchmark::AddCustomContext("smoke_run", bench::smokeMode() ? "yes" : "no");
    bench::CheckedReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const int missedGoals = reporter.reportGoals();
    // On the error stream, so that a report asked for as JSON or CSV stays whole.
    std::fprintf(stderr, "load at end: %s on %ld CPUs\n", bench::loadAverage().c_str(), bench::onlineCpus());
    bench::sayWhenNoGoal(program_invocation_short_name);
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark ran\n");
        return 1;
    }
    if (reporter.failures() > 0) {
        std::fprintf(stderr, "%d benchmark run(s) failed\n", reporter.failures());
        return 1;
    }
    if (missedGoals > 0) {
        std::fprintf(stderr, "%d goal(s) not met\n", missedGoals);
        return 1;
    }
    return 0;
}
