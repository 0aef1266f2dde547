#include "recognition/virevid/VirevidSegmentCallbackState.h"

#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using Item = VirevidSegmentCallbackState::Item;

// What reached the callback, and on which thread.
struct Received {
    std::vector<Item> items;
    std::vector<QThread*> threads;

    VirevidSegmentCallback callback() {
        return [this](int index, int total, const QString& text, std::pair<qint64, qint64> times) {
            items.push_back({index, total, text, times.first, times.second});
            threads.push_back(QThread::currentThread());
        };
    }
};

// Runs every event already queued, and those they queue.
void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(VirevidSegmentCallbackState, deliversTheNewSegmentsOnTheGuiThreadWithWindowOffsets) {
    FakeVirevidRuntime runtime;
    VirevidCppState* const state = runtime.makeState();
    runtime.setSegments(state, {{" old", 0, 100, 0.0f},
                                {" first", 100, 220, 0.0f},
                                {std::nullopt, 220, 250, 0.0f},
                                {" second", 250, 300, 0.9f}});
    Received received;
    int heartbeats = 0;
    const auto callbackState =
        VirevidSegmentCallbackState::make(runtime, received.callback(), [&heartbeats] { ++heartbeats; });
    // A window starting at 30.0 s, after 5 accumulated segments.
    callbackState->setWindow(3'000, 5);

    // From the library's decoding thread, while the GUI thread is not
    // serving events: the callback must return without waiting for it.
    std::thread decoding([&] { virevidNewSegmentCallback(nullptr, state, 3, callbackState.get()); });
    decoding.join();
    EXPECT_TRUE(received.items.empty());

    ASSERT_TRUE(spinUntil([&] { return !received.items.empty(); }));
    const std::vector<Item> expected {{6, 9, u" first"_s, 3'100, 3'220}, {8, 9, u" second"_s, 3'250, 3'300}};
    EXPECT_EQ(received.items, expected);
    for (QThread* thread : received.threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(heartbeats, 1);
}

TEST(VirevidSegmentCallbackState, ignoresCallsWithNothingNew) {
    FakeVirevidRuntime runtime;
    VirevidCppState* const state = runtime.makeState();
    runtime.setSegments(state, {{" a", 0, 10, 0.0f}, {" b", 10, 20, 0.0f}});
    Received received;
    const auto callbackState = VirevidSegmentCallbackState::make(runtime, received.callback());

    virevidNewSegmentCallback(nullptr, state, 0, callbackState.get());
    virevidNewSegmentCallback(nullptr, state, -1, callbackState.get());
    virevidNewSegmentCallback(nullptr, nullptr, 1, callbackState.get());
    virevidNewSegmentCallback(nullptr, state, 1, nullptr);
    // More new segments than the state holds.
    virevidNewSegmentCallback(nullptr, state, 3, callbackState.get());
    virevidNewSegmentCallback(nullptr, runtime.makeState(), 1, callbackState.get());
    drainEvents();
    EXPECT_TRUE(received.items.empty());

    // Without a callback nothing is read from the library at all.
    const int reads = runtime.segmentCountReads();
    const auto silent = VirevidSegmentCallbackState::make(runtime, {});
    virevidNewSegmentCallback(nullptr, state, 1, silent.get());
    drainEvents();
    EXPECT_EQ(runtime.segmentCountReads(), reads);
}

TEST(VirevidSegmentCallbackState, aRunsEndDropsWhatIsStillQueuedAndServesNoLaterRun) {
    struct Case {
        const char* name;
        void (*end)(VirevidSegmentCallbackState&);
    };
    const std::vector<Case> cases {
        {"run end", [](VirevidSegmentCallbackState& s) { s.cancel(); }},
        {"engine gone", [](VirevidSegmentCallbackState& s) { s.clearCallback(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVirevidRuntime runtime;
        VirevidCppState* const state = runtime.makeState();
        runtime.setSegments(state, {{" late", 0, 10, 0.0f}});
        Received received;
        int heartbeats = 0;
        const auto callbackState =
            VirevidSegmentCallbackState::make(runtime, received.callback(), [&heartbeats] { ++heartbeats; });

        // Scheduled before the end, delivered after it.
        virevidNewSegmentCallback(nullptr, state, 1, callbackState.get());
        c.end(*callbackState);
        drainEvents();
        EXPECT_TRUE(received.items.empty());
        EXPECT_EQ(heartbeats, 1);

        // The next run's segments, without a new installation.
        runtime.appendSegment(state, {" next run", 10, 20, 0.0f});
        virevidNewSegmentCallback(nullptr, state, 1, callbackState.get());
        drainEvents();
        EXPECT_TRUE(received.items.empty());
    }
}

// The library keeps decoding on its own thread while the engine's thread
// ends the run: once the GUI thread has learnt of the end, no item may reach
// the callback, whenever it was scheduled.
TEST(VirevidSegmentCallbackState, noItemReachesTheCallbackAfterTheRunsEnd) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        FakeVirevidRuntime runtime;
        VirevidCppState* const state = runtime.makeState();
        std::atomic<int> delivered {0};
        bool endSeen = false;
        int afterEnd = 0;
        int lastIndex = -1;
        bool inOrder = true;
        const auto callbackState = VirevidSegmentCallbackState::make(
            runtime, [&](int index, int, const QString&, std::pair<qint64, qint64>) {
                afterEnd += endSeen;
                inOrder = inOrder && index > lastIndex;
                lastIndex = index;
                ++delivered;
            });

        std::atomic<bool> decodingDone {false};
        std::thread decoding([&] {
            for (int i = 0; i < 400; ++i) {
                runtime.appendSegment(state, {" word", i * 10, i * 10 + 10, 0.0f});
                virevidNewSegmentCallback(nullptr, state, 1, callbackState.get());
                // Keeps decoding past the end only once the preview has
                // shown something.
                while (i == 10 && delivered.load() == 0)
                    std::this_thread::yield();
            }
            decodingDone = true;
        });
        // The engine's thread ends the run once the preview has shown
        // something, then reports the end to the GUI thread.
        std::thread engine([&] {
            while (delivered.load() == 0)
                std::this_thread::yield();
            callbackState->cancel();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&endSeen] { endSeen = true; }, Qt::QueuedConnection);
        });

        const bool finished = spinUntil([&] { return endSeen && decodingDone.load(); });
        engine.join();
        decoding.join();
        ASSERT_TRUE(finished);
        drainEvents();
        EXPECT_GT(delivered.load(), 0);
        EXPECT_EQ(afterEnd, 0);
        EXPECT_TRUE(inOrder);
    }
}
