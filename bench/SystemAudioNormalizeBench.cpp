// The system capture's 16 kHz conversion (channels' mean, then libswresample)
// over one hour of 48 kHz stereo audio in 10 ms buffers: the converting
// thread's CPU time per audio second, the allocations after the first
// buffers, and the response at 1, 7, 10 and 12 kHz (what folds back from
// above 8 kHz is alias). Beside it the same hour at 44.1 kHz. Goals: at most
// 1 % of the audio's time in CPU (10 ms per second), as the recorder's
// callback, and every tone above 8 kHz at least 60 dB down.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "meeting/capture/SystemAudioSampleNormalizer.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include <time.h>

namespace {

std::atomic<bool> g_counting = false;
std::atomic<long> g_allocations = 0;

std::vector<float> stereoTone(double rate, double hz, double amplitude, std::int64_t frames, std::int64_t offset) {
    std::vector<float> samples(std::size_t(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i)
        samples[std::size_t(2 * i)] = samples[std::size_t(2 * i + 1)] =
            float(amplitude * std::sin(2 * std::numbers::pi * hz * double(offset + i) / rate));
    return samples;
}

struct Cost {
    double microsecondsPerAudioSecond = 0;
    long allocationsAfterWarmUp = 0;
};

Cost cost(double rate, int audioSeconds) {
    SystemAudioSampleNormalizer normalizer;
    const auto slice = std::int64_t(std::llround(rate / 100));
    // One second of real signal, cycled: the filter's work does not depend
    // on what the samples are.
    const std::vector<float> second = stereoTone(rate, 440, 0.3, slice * 100, 0);
    for (int i = 0; i < 100; ++i)
        normalizer.convert(std::span<const float>(second).subspan(std::size_t(i * slice * 2), std::size_t(slice * 2)),
                           slice, 2, rate);
    g_allocations = 0;
    g_counting = true;
    const double start = bench::threadCpuSeconds();
    std::size_t produced = 0;
    for (long i = 0; i < long(audioSeconds) * 100; ++i)
        produced += normalizer
                        .convert(std::span<const float>(second).subspan(std::size_t((i % 100) * slice * 2),
                                                                        std::size_t(slice * 2)),
                                 slice, 2, rate)
                        .size();
    const double cpu = bench::threadCpuSeconds() - start;
    g_counting = false;
    if (produced == 0)
        std::printf("nothing produced\n");
    return {cpu * 1e6 / audioSeconds, g_allocations.load()};
}

double responseDb(double rate, double hz) {
    SystemAudioSampleNormalizer normalizer;
    const auto slice = std::int64_t(std::llround(rate / 100));
    const double amplitude = 0.5;
    std::vector<float> out;
    for (std::int64_t at = 0; at < std::int64_t(rate); at += slice) {
        const std::vector<float> buffer = stereoTone(rate, hz, amplitude, slice, at);
        const std::vector<float>& converted = normalizer.convert(buffer, slice, 2, rate);
        out.insert(out.end(), converted.begin(), converted.end());
    }
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 1600; i < out.size(); ++i, ++n)
        sum += double(out[i]) * out[i];
    const double rms = n ? std::sqrt(sum / double(n)) : 0;
    return 20 * std::log10(std::max(rms / (amplitude / std::sqrt(2.0)), 1e-12));
}

} // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

int main() {
    const bench::MachineLoad load;
    const int kAudioSeconds = bench::sized(3600, 10);
    bool timedMet = true;
    bool aliasMet = true;
    for (const double rate : {48'000.0, 44'100.0}) {
        const Cost measured = cost(rate, kAudioSeconds);
        std::printf("system_audio_normalize: %.0f Hz stereo, %d s in 10 ms buffers: cpu_us_per_audio_second=%.1f "
                    "allocations_after_warm_up=%ld\n",
                    rate, kAudioSeconds, measured.microsecondsPerAudioSecond, measured.allocationsAfterWarmUp);
        timedMet &= bench::reportGoal({"conversion CPU per audio second at " + std::to_string(int(rate)) + " Hz", 10,
                                       "ms", bench::GoalBound::AtMost, 3},
                                      measured.microsecondsPerAudioSecond / 1e3);
    }
    for (const double hz : {1'000.0, 7'000.0, 10'000.0, 12'000.0, 16'000.0, 20'000.0}) {
        const double db = responseDb(48'000, hz);
        std::printf("system_audio_normalize: 48000 Hz in, %.0f Hz tone: %.1f dB at 16 kHz\n", hz, db);
        if (hz > 8'000)
            aliasMet &= bench::reportGoal(
                {"alias of a " + std::to_string(int(hz)) + " Hz tone", -60, "dB", bench::GoalBound::AtMost, 1}, db);
    }
    return aliasMet && bench::timedGoalHolds(timedMet) ? 0 : 1;
}
