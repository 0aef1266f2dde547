// The system-audio monitor's real-time path beside the recorder's, in the
// same run: what each read callback does with a 10 ms slice at 48 kHz (the
// monitor: stamp it and put it, 2 channels of floats, into the slice ring;
// the recorder: RecorderContext::deliver of 16-bit mono), while a reader
// drains each ring as the worker and the recorder do. Reports the callback
// thread's CPU time per audio second and per byte, each the median of five
// rounds; the monitor's cost per byte is to stay within 1.5 times the
// recorder's, and the exit status says whether it did.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "platform/pulse/RecorderContext.h"
#include "platform/systemaudio/SystemAudioSliceRing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr double kRate = 48'000;
constexpr int kSliceFrames = 480;
const int kAudioSeconds = bench::sized(600, 5);
const int kRounds = bench::rounds(5);
constexpr double kBudget = 1.5;

double monotonicSeconds() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long slicesPerRound() { return long(kAudioSeconds * kRate / kSliceFrames); }

// CPU seconds of the recorder's callback for one round.
double recorderRound() {
    RecorderContext context(RecorderContext::ringCapacityFor(kRate));
    std::vector<qint16> slice(kSliceFrames);
    for (int i = 0; i < kSliceFrames; ++i)
        slice[std::size_t(i)] = qint16(std::lround(10000 * std::sin(i * 0.05)));
    std::atomic<bool> done = false;
    std::thread reader([&] {
        std::vector<qint16> scratch(9600);
        while (!done.load(std::memory_order_relaxed)) {
            while (context.ringBuffer.read(scratch.data(), scratch.size()) > 0) {
            }
            std::this_thread::yield();
        }
    });
    const double start = bench::threadCpuSeconds();
    for (long i = 0; i < slicesPerRound(); ++i) {
        // Paced so the reader keeps up: the storing path, not the dropping one.
        while (context.ringBuffer.availableCount() > context.ringBuffer.capacity() / 2)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        context.deliver(slice.data(), slice.size());
    }
    const double cpu = bench::threadCpuSeconds() - start;
    done = true;
    reader.join();
    return cpu;
}

// CPU seconds of the monitor's callback for one round; `dropped` counts the
// slices the ring had no room for.
double monitorRound(std::uint64_t& dropped) {
    SystemAudioSliceRing ring(2, std::size_t(kRate) * 2 * 5, 4096);
    std::vector<float> slice(std::size_t(kSliceFrames) * 2);
    for (int i = 0; i < kSliceFrames; ++i)
        slice[std::size_t(2 * i)] = slice[std::size_t(2 * i + 1)] = float(0.3 * std::sin(i * 0.05));
    std::atomic<bool> done = false;
    std::atomic<long> taken = 0;
    std::thread reader([&] {
        std::vector<float> scratch(std::size_t(kRate) * 2);
        SystemAudioSliceRing::Slice next;
        while (!done.load(std::memory_order_relaxed)) {
            while (ring.peek(next)) {
                ring.take(next, scratch.data());
                taken.fetch_add(1, std::memory_order_relaxed);
            }
            std::this_thread::yield();
        }
    });
    const double start = bench::threadCpuSeconds();
    for (long i = 0; i < slicesPerRound(); ++i) {
        // Paced so the reader keeps up (the ring holds five seconds).
        while (i - taken.load(std::memory_order_relaxed) > 200)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        const double arrival = monotonicSeconds();
        ring.deliver(1, slice.data(), kSliceFrames, arrival, arrival - 0.01);
    }
    const double cpu = bench::threadCpuSeconds() - start;
    done = true;
    reader.join();
    dropped += ring.droppedSliceCount();
    return cpu;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const bench::MachineLoad load;
    std::vector<double> recorder;
    std::vector<double> monitor;
    std::uint64_t dropped = 0;
    for (int round = 0; round < kRounds; ++round) {
        recorder.push_back(recorderRound());
        monitor.push_back(monitorRound(dropped));
    }
    const double recorderBytes = double(slicesPerRound()) * kSliceFrames * sizeof(qint16);
    const double monitorBytes = double(slicesPerRound()) * kSliceFrames * 2 * sizeof(float);
    const double recorderCpu = median(recorder);
    const double monitorCpu = median(monitor);
    const double recorderPerByte = recorderCpu / recorderBytes;
    const double monitorPerByte = monitorCpu / monitorBytes;
    const double ratio = monitorPerByte / recorderPerByte;
    std::printf("system_audio_callback: %d rounds of %d s of 48 kHz audio in slices of %d frames\n", kRounds,
                kAudioSeconds, kSliceFrames);
    std::printf("system_audio_callback: recorder cpu_us_per_audio_second=%.3f ns_per_byte=%.4f\n",
                recorderCpu * 1e6 / kAudioSeconds, recorderPerByte * 1e9);
    std::printf("system_audio_callback: monitor cpu_us_per_audio_second=%.3f ns_per_byte=%.4f dropped_slices=%llu\n",
                monitorCpu * 1e6 / kAudioSeconds, monitorPerByte * 1e9, static_cast<unsigned long long>(dropped));
    const bool met = bench::reportGoal(
        {"monitor's callback / the recorder's, CPU per byte", kBudget, "x", bench::GoalBound::AtMost, 3}, ratio);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
