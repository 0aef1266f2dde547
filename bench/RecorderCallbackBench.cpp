// The recording stream's real-time path: what the read callback does with
// each 10 ms slice (RecorderContext::deliver), while a reader drains the ring
// every 50 ms as the recorder does. Reports the callback thread's CPU time
// per second of audio at 48 kHz. The goal: at most 1 % of the audio's own
// time (10 ms per second), so that a real-time thread never nears its slice.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "platform/pulse/RecorderContext.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

namespace {

} // namespace

int main() {
    const bench::MachineLoad load;
    constexpr double kRate = 48000;
    constexpr int kSliceFrames = 480;
    const int kAudioSeconds = bench::sized(3600, 10);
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

    const long slices = long(kAudioSeconds * kRate / kSliceFrames);
    const double start = bench::threadCpuSeconds();
    for (long i = 0; i < slices; ++i) {
        // Paced so the reader keeps up, as it does in a recording: the
        // figure is the storing path, not the cheaper dropping one.
        while (context.ringBuffer.availableCount() > context.ringBuffer.capacity() / 2)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        context.deliver(slice.data(), slice.size());
    }
    const double cpu = bench::threadCpuSeconds() - start;
    done = true;
    reader.join();

    std::printf("recorder_callback: %d s of 48 kHz audio in %ld slices of %d frames\n", kAudioSeconds, slices,
                kSliceFrames);
    std::printf("recorder_callback: cpu_us_per_audio_second=%.3f dropped_slices=%llu\n", cpu * 1e6 / kAudioSeconds,
                static_cast<unsigned long long>(context.droppedSliceCount.load()));
    const bool met = bench::reportGoal({"callback CPU per audio second", 10, "ms", bench::GoalBound::AtMost, 3},
                                       cpu * 1e3 / kAudioSeconds);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
