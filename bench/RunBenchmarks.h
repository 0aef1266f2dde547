#pragma once

#include "BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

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

private:
    benchmark::BenchmarkReporter& m_shown;
    int m_failures = 0;
};

} // namespace bench

// Runs the registered benchmarks inside a Qt application of the given type,
// as the code they measure expects (a QGuiApplication where it lays out text).
// Returns 1 when a benchmark reported an error or none ran. In smoke mode a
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
    // On the error stream, so that a report asked for as JSON or CSV stays whole.
    std::fprintf(stderr, "load at end: %s on %ld CPUs\n", bench::loadAverage().c_str(), bench::onlineCpus());
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark ran\n");
        return 1;
    }
    if (reporter.failures() > 0) {
        std::fprintf(stderr, "%d benchmark run(s) failed\n", reporter.failures());
        return 1;
    }
    return 0;
}
