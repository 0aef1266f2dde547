#pragma once

#include <benchmark/benchmark.h>

// Runs the registered benchmarks inside a Qt application of the given type,
// as the code they measure expects (a QGuiApplication where it lays out text).
template <typename Application>
int runBenchmarks(int argc, char** argv) {
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
