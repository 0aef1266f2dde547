// How the benchmarks' shared main judges a goal declared with addRunGoal: on
// the real time per iteration by default, on the benchmark thread's CPU time
// when the goal asks for it (its line then says so).
#include "RunBenchmarks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shows nothing: the figures are read back from the checked reporter.
class SilentReporter final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>&) override {}
};

benchmark::BenchmarkReporter::Run runOf(const std::string& name, double realSeconds, double cpuSeconds) {
    benchmark::BenchmarkReporter::Run run;
    run.run_name.function_name = name;
    run.run_type = benchmark::BenchmarkReporter::Run::RT_Iteration;
    run.time_unit = benchmark::kMillisecond;
    run.iterations = 10;
    run.real_accumulated_time = realSeconds * 10;
    run.cpu_accumulated_time = cpuSeconds * 10;
    return run;
}

// The goal lines printed for one work/reference pair: the work took twice the
// reference's wall time (other processes ran meanwhile) and the same CPU time.
std::string goalLinesFor(bench::RunClock clock) {
    bench::runGoals().clear();
    bench::addRunGoal({.benchmark = "work",
                       .goal = {"work / reference", 1.5, "x"},
                       .reference = "reference",
                       .clock = clock});
    SilentReporter shown;
    bench::CheckedReporter reporter(shown);
    reporter.ReportRuns({runOf("work", 0.040, 0.010), runOf("reference", 0.020, 0.010)});
    testing::internal::CaptureStdout();
    reporter.reportGoals();
    bench::runGoals().clear();
    return testing::internal::GetCapturedStdout();
}

TEST(RunGoalClock, AWallTimeGoalReadsTheRealTimes) {
    const std::string lines = goalLinesFor(bench::RunClock::wall);
    EXPECT_NE(lines.find("work / reference at most 1.50 x: 2.00 x, NOT MET"), std::string::npos) << lines;
}

TEST(RunGoalClock, ACpuTimeGoalReadsTheCpuTimesAndSaysSo) {
    const std::string lines = goalLinesFor(bench::RunClock::cpu);
    EXPECT_NE(lines.find("work / reference, CPU time at most 1.50 x: 1.00 x, met"), std::string::npos) << lines;
}

} // namespace
