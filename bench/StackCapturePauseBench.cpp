// The sampled thread's pause per stack capture: from the signal's arrival in
// its handler to the handler's return, as the handler measures it, over
// 2,000 captures of a thread that computes 200 calls deep, with the 64 slots
// the stall reporter uses. Goal: median and 99th percentile below 1 ms.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "platform/stackcapture/MainThreadStackSampler.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace {

std::atomic<bool> g_stop = false;

// Recurses `depth` times, then spins in the innermost call until `g_stop` is set, so a capture
// taken during the spin finds a stack of known depth: kDepth = 200 leaves 201 frames of this
// function. Inlining would merge those frames, hence the attribute.
[[gnu::noinline]] unsigned long busyAtDepth(int depth, unsigned long seed) {
    if (depth > 0) {
        const unsigned long below = busyAtDepth(depth - 1, seed * 6364136223846793005UL + 1);
        // This barrier and the xor with `seed` leave work to do after the recursive call, so it
        // cannot become a tail call that reuses the frame.
        asm volatile("" ::: "memory");
        return below ^ seed;
    }
    unsigned long value = seed;
    // Relaxed is enough: the flag publishes no other data, and the loop only has to see it
    // eventually.
    while (!g_stop.load(std::memory_order_relaxed))
        value = value * 2862933555777941757UL + 3037000493UL;
    return value;
}

// Nearest rank over ascending values: with 2,000 samples, 0.99 gives 0.99 * 1999 + 0.5 = 1979.51,
// so index 1979. The input must not be empty, as size() - 1 would wrap around.
double percentile(const std::vector<double>& sorted, double fraction) {
    const auto index = size_t(fraction * double(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

int main() {
    const bench::MachineLoad load;
    constexpr double kGoalMs = 1.0;
    constexpr int kDepth = 200;
    const int captures = bench::sized(2000, 20);

    std::optional<MainThreadStackSampler::Target> target;
    std::atomic<bool> ready = false;
    std::thread busy([&] {
        target = MainThreadStackSampler::prepareCurrentThread();
        // Pairs with the acquire load below, which makes the plain `target` written just before
        // visible to the main thread.
        ready.store(true, std::memory_order_release);
        const unsigned long result = busyAtDepth(kDepth, 1);
        // Uses the result, so the computation cannot be dropped as dead.
        asm volatile("" ::"r"(result));
    });
    while (!ready.load(std::memory_order_acquire))
        std::this_thread::yield();
    if (!target) {
        // The thread enters its spin even when preparation failed, so the join returns only after
        // the flag is set.
        g_stop = true;
        busy.join();
        std::printf("stack_capture_pause: the thread could not be prepared for sampling\n");
        return 1;
    }

    MainThreadStackSampler::Buffers buffers;
    std::vector<double> pausesMs;
    pausesMs.reserve(size_t(captures));
    int timeouts = 0;
    int failures = 0;
    int fullStacks = 0;
    // Only successful captures count towards the total. Timeouts are retried up to `captures`
    // times over the whole run; the next one ends it as a failure.
    while (int(pausesMs.size()) < captures && failures == 0) {
        const auto result = MainThreadStackSampler::capture(*target, buffers);
        if (const auto* error = std::get_if<MainThreadStackSampler::CaptureError>(&result)) {
            if (error->kind == MainThreadStackSampler::CaptureErrorKind::signalTimeout && timeouts < captures) {
                ++timeouts;
                continue;
            }
            std::printf("stack_capture_pause: capture failed: %s\n",
                        qPrintable(MainThreadStackSampler::failureStatus(*error)));
            ++failures;
            break;
        }
        if (std::get<int>(result) == buffers.frameCapacity())
            ++fullStacks;
        pausesMs.push_back(double(buffers.lastPauseNanoseconds()) / 1e6);
    }
    // Reached after failures too: a std::thread still joinable at its destruction would terminate
    // the program.
    g_stop = true;
    busy.join();
    if (failures > 0 || pausesMs.empty())
        return 1;

    std::sort(pausesMs.begin(), pausesMs.end());
    const double median = percentile(pausesMs, 0.5);
    const double p99 = percentile(pausesMs, 0.99);
    std::printf("stack_capture_pause: %zu captures of a thread %d calls deep, %d slots (%d filled all of them), "
                "%d timed out and retried\n",
                pausesMs.size(), kDepth, buffers.frameCapacity(), fullStacks, timeouts);
    std::printf("stack_capture_pause: pause_ms median=%.3f p99=%.3f max=%.3f (%s)\n", median, p99, pausesMs.back(),
                bench::loadNow().c_str());
    bool met = bench::reportGoal({"pause per capture, median", kGoalMs, "ms", bench::GoalBound::AtMost, 3}, median);
    // `&=` does not short-circuit, so this goal is reported even when the median missed its own.
    met &= bench::reportGoal({"pause per capture, 99th percentile", kGoalMs, "ms", bench::GoalBound::AtMost, 3}, p99);
    // A capture that missed frames would make a fast figure meaningless.
    if (fullStacks != int(pausesMs.size())) {
        std::printf("stack_capture_pause: %zu captures did not fill the slots\n", pausesMs.size() - size_t(fullStacks));
        return 1;
    }
    return bench::timedGoalHolds(met) ? 0 : 1;
}
