/*
 * Times one logLine call, on the log's own thread of use, with typical-length text.
 */
#include "core/Log.h"

#include <benchmark/benchmark.h>

static void logLineCost(benchmark::State& state) {
    for (auto _ : state)
        logLine(u"Bench", u"a line of typical length with key=value details");
}
BENCHMARK(logLineCost);

BENCHMARK_MAIN();
