/*
 * Drives the level publisher, the source meter, the callback gate and the transport accumulator
 * through hand-picked inputs and checks what each lets through or reports. Times are passed in as
 * plain seconds, so the timing cases need no real clock or sleeping; the gate test alone uses
 * threads, ordered by promises. The transport tests follow one path: reset sets the session's
 * zero, record takes buffer events, and snapshot returns a receipt with offsets, counts and gaps.
 */
#include "meeting/capture/MeetingCaptureMeters.h"
#include "meeting/capture/MeetingTrackTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

using Publication = MeetingLevelPublishCoalescer::Publication;
using Gap = MeetingTrackTransportReceipt::Gap;

namespace {

// The argument order differs from the struct's: uptime comes third here but last there, so that
// tests can leave out acceptance and sample count.
MeetingAudioTransportEvent event(double start, double duration, double uptime, bool accepted = true,
                                 qint64 samples = 1600) {
    return MeetingAudioTransportEvent{start, duration, samples, accepted, uptime};
}

} // namespace

// The 301 readings span 3 s, so the first one plus a heartbeat near each full second gives four
// publications.
TEST(MeetingLevelPublishCoalescer, publishesAConstantLevelOnceAndThenOnlyOnTheHeartbeat) {
    MeetingLevelPublishCoalescer coalescer;
    std::vector<double> published;
    // 3 s of readings every 10 ms.
    for (int i = 0; i <= 300; ++i) {
        const double now = 100.0 + i * 0.01;
        if (coalescer.offer(0.3F, now))
            published.push_back(now - 100.0);
    }
    ASSERT_EQ(published.size(), 4U);
    EXPECT_DOUBLE_EQ(published[0], 0.0);
    // The tolerance is one 10 ms reading interval plus a little for rounding, since a heartbeat
    // can only go out when a reading arrives.
    for (size_t i = 1; i < published.size(); ++i)
        EXPECT_NEAR(published[i] - published[i - 1], 1.0, 0.011) << i;
}

TEST(MeetingLevelPublishCoalescer, decidesOnSilenceSmallChangesAndCloseReadings) {
    struct Case {
        const char* name;
        float previous;
        float next;
        // Seconds between the two readings.
        double after;
        bool published;
    };
    // The changes of 0.001 and 0.0025 fall on either side of the step. The first row moves by just
    // 0.0015 and still goes out, because falling silent overrides the step. The last row moves by
    // 0.49 and is held back, because the minimum spacing overrides everything else.
    const Case cases[] = {
        {"a side falling silent is published below the step", 0.003F, 0.0015F, 0.1, true},
        {"a change below the step waits for the heartbeat", 0.010F, 0.011F, 0.1, false},
        {"the heartbeat publishes it after a second", 0.010F, 0.011F, 1.0, true},
        {"a change above the step is published", 0.010F, 0.0125F, 0.1, true},
        {"a reading 30 ms later is never published", 0.010F, 0.5F, 0.03, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh coalescer for each row keeps the last published level, its time and any held
        // peak from leaking into the next case.
        MeetingLevelPublishCoalescer coalescer;
        // The first reading goes out whatever its level and becomes the baseline for the second.
        ASSERT_TRUE(coalescer.offer(c.previous, 10.0));
        EXPECT_EQ(coalescer.offer(c.next, 10.0 + c.after).has_value(), c.published);
    }
}

TEST(MeetingLevelPublishCoalescer, aBurstBetweenPublicationsStillCountsAsActivity) {
    MeetingLevelPublishCoalescer coalescer;
    ASSERT_EQ(coalescer.offer(0.01F, 10.0), (Publication{0.01F, 0.01F}));
    EXPECT_FALSE(coalescer.offer(0.4F, 10.03));
    // The reading that came too soon is part of the next window and of its activity.
    const auto next = coalescer.offer(0.01F, 10.2);
    ASSERT_TRUE(next);
    EXPECT_FLOAT_EQ(next->level, 0.4F);
    EXPECT_FLOAT_EQ(next->activity, 0.4F);
}

TEST(MeetingCaptureSourceMeter, countsReadingsOnlyForItsGenerationAndDrainsItsTotals) {
    MeetingCaptureSourceMeter meter;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    meter.begin(first);
    EXPECT_TRUE(meter.offer(first, 0.2F, 1.0));
    // Samples are added without a generation, so starting the next one has to clear them: the
    // drain below reports 160, not 640.
    meter.addSamples(480);
    meter.begin(second);
    // The older start's reading: refused, and its peak not counted.
    EXPECT_FALSE(meter.offer(first, 0.9F, 5.0));
    EXPECT_TRUE(meter.offer(second, 0.1F, 5.0));
    meter.addSamples(160);
    const MeetingCaptureSourceMeter::Totals totals = meter.drain();
    EXPECT_FLOAT_EQ(totals.peak, 0.1F);
    EXPECT_EQ(totals.sampleCount, 160);
    // Draining resets the totals, so samples are not reported twice.
    EXPECT_EQ(meter.drain().sampleCount, 0);

    meter.addSamples(5);
    // Deactivating ends the generation but keeps undrained totals, which is why the 5 samples are
    // still there at the end.
    meter.deactivate();
    EXPECT_FALSE(meter.offer(second, 0.5F, 9.0));
    // An inactive meter accepts a reading that carries no generation.
    EXPECT_TRUE(meter.offer(std::nullopt, 0.05F, 9.0));
    EXPECT_EQ(meter.drain().sampleCount, 5);
}

// The delivery thread parks inside the gate until the closer is about to call close, so close has
// to wait for a callback that is still running. If it returned early, the closer could read the
// flag before the delivery had set it.
TEST(MeetingCaptureCallbackGate, closingWaitsForADeliveryInProgressAndAdmitsNoneAfter) {
    MeetingCaptureCallbackGate gate;
    std::promise<void> entered;
    std::promise<void> closing;
    std::atomic<bool> deliveryFinished = false;
    std::thread delivery([&] {
        gate.whileActive([&] {
            entered.set_value();
            closing.get_future().wait();
            deliveryFinished = true;
        });
    });
    // Closing must not start before the delivery is inside, or the gate could refuse the delivery
    // and there would be nothing to wait for.
    entered.get_future().wait();
    // Level readings never wait behind a delivery.
    EXPECT_TRUE(gate.isLive());
    // A plain bool is enough: the closer alone writes it, and it is read only after that thread is
    // joined.
    bool finishedWhenClosed = false;
    std::thread closer([&] {
        // This has to come before close. In the other order close would wait for the delivery
        // while the delivery waited for this promise.
        closing.set_value();
        gate.close();
        finishedWhenClosed = deliveryFinished;
    });
    closer.join();
    delivery.join();
    EXPECT_TRUE(finishedWhenClosed);
    EXPECT_FALSE(gate.isLive());
    EXPECT_FALSE(gate.isActive());
    bool ran = false;
    EXPECT_FALSE(gate.whileActive([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// The first buffer arrives at uptime 50.3 against a reset at 50.0, so capture time 1000.0 maps to
// offset 0.3. Later buffers are placed by capture time alone: 1000.5 becomes 0.8, although that
// buffer arrived at 0.9.
TEST(MeetingTrackTransportAccumulator, anchorsTheCaptureClockAtTheFirstBuffer) {
    MeetingTrackTransportAccumulator transport;
    transport.reset(50.0);
    transport.record(event(1000.0, 0.1, 50.3));
    transport.record(event(1000.5, 0.1, 50.9, false));
    const MeetingTrackTransportReceipt receipt = transport.snapshot(false, 0);
    EXPECT_NEAR(*receipt.firstCallbackOffsetSeconds, 0.3, 1e-9);
    // The second buffer starts at 0.8 and ends at 0.9; 0.4 → 0.8 is a gap.
    EXPECT_NEAR(*receipt.lastCallbackEndOffsetSeconds, 0.9, 1e-9);
    ASSERT_EQ(receipt.gapIntervals.size(), 1);
    EXPECT_NEAR(receipt.gapIntervals[0].startOffsetSeconds, 0.4, 1e-9);
    EXPECT_NEAR(receipt.gapIntervals[0].endOffsetSeconds, 0.8, 1e-9);
    EXPECT_EQ(receipt.callbackBufferCount, 2);
    // A buffer the writer refused still counts as delivered, so both add their 1600 samples; only
    // the accepted and dropped counts tell them apart.
    EXPECT_EQ(receipt.normalizedSampleCount, 3200);
    EXPECT_EQ(receipt.writerAcceptedBufferCount, 1);
    EXPECT_EQ(receipt.writerDroppedBufferCount, 1);
    EXPECT_FALSE(receipt.sessionDurationAtCheckpointSeconds);
}

TEST(MeetingTrackTransportAccumulator, recordsOnlyGapsOfAtLeastFiftyMilliseconds) {
    struct Case {
        double nextStart;
        QList<Gap> gaps;
    };
    const Case cases[] = {
        {10.04, {}},
        {10.06, {{10.0, 10.06}}},
        // Overlapping or earlier buffers never make a gap.
        {9.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nextStart);
        MeetingTrackTransportAccumulator transport;
        transport.reset(0);
        // First buffer at offset 0 ending at 10.0.
        transport.record(event(0, 10.0, 0));
        transport.record(event(c.nextStart, 1.0, 11.0));
        const QList<Gap> gaps = transport.snapshot(false, 0).gapIntervals;
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(gaps.size(), c.gaps.size());
        for (qsizetype i = 0; i < gaps.size(); ++i) {
            EXPECT_NEAR(gaps[i].startOffsetSeconds, c.gaps[i].startOffsetSeconds, 1e-9);
            EXPECT_NEAR(gaps[i].endOffsetSeconds, c.gaps[i].endOffsetSeconds, 1e-9);
        }
    }
}

// One unusable field discards the whole event, counts included: a negative or infinite duration, a
// NaN start or uptime, or a negative sample count.
TEST(MeetingTrackTransportAccumulator, ignoresEventsWithoutAUsableTimeWhole) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const MeetingAudioTransportEvent bad[] = {
        event(1.0, -0.1, 1.0), event(nan, 0.1, 1.0), event(1.0, inf, 1.0),
        event(1.0, 0.1, nan),  event(1.0, 0.1, 1.0, true, -1),
    };
    MeetingTrackTransportAccumulator transport;
    transport.reset(0);
    for (const MeetingAudioTransportEvent& e : bad)
        transport.record(e);
    EXPECT_EQ(transport.snapshot(false, 0), MeetingTrackTransportReceipt::empty());
    // A later good event is still the first one.
    transport.record(event(7.0, 0.5, 2.0));
    // Had one of the bad events set the anchor, the offset would be 1.0, the uptime most of them
    // carry.
    EXPECT_DOUBLE_EQ(*transport.snapshot(false, 0).firstCallbackOffsetSeconds, 2.0);
}

TEST(MeetingTrackTransportAccumulator, aSnapshotWithADurationCoversTheEdgesWithoutChangingTheReceipt) {
    MeetingTrackTransportAccumulator silent;
    silent.reset(0);
    // With no buffer recorded, the whole session is a single gap.
    const MeetingTrackTransportReceipt never = silent.snapshot(true, 60);
    EXPECT_EQ(never.gapIntervals, (QList<Gap>{{0, 60}}));
    EXPECT_EQ(never.sessionDurationAtCheckpointSeconds, 60);

    MeetingTrackTransportAccumulator transport;
    transport.reset(100);
    // This buffer runs from 2.0 to 59.98. The missing 0.02 s at the end is under the 50 ms
    // minimum, so only the leading gap is reported.
    transport.record(event(5.0, 57.98, 102.0));
    const MeetingTrackTransportReceipt snapshot = transport.snapshot(true, 60);
    ASSERT_EQ(snapshot.gapIntervals.size(), 1);
    EXPECT_DOUBLE_EQ(snapshot.gapIntervals[0].startOffsetSeconds, 0);
    EXPECT_DOUBLE_EQ(snapshot.gapIntervals[0].endOffsetSeconds, 2.0);
    EXPECT_EQ(snapshot.sessionDurationAtCheckpointSeconds, 60);

    // A first buffer of no length at 1.0, the next at 1.5: the stored gap
    // touches the leading one and merges with it; delivery ends at 50.
    MeetingTrackTransportAccumulator ending;
    ending.reset(0);
    ending.record(event(0, 0, 1.0));
    // Capture time 0.5 maps to 1.5, and 48.5 s of audio takes delivery to 50.
    ending.record(event(0.5, 48.5, 2.0));
    const MeetingTrackTransportReceipt tail = ending.snapshot(true, 60);
    ASSERT_EQ(tail.gapIntervals.size(), 2);
    EXPECT_NEAR(tail.gapIntervals[0].startOffsetSeconds, 0, 1e-9);
    EXPECT_NEAR(tail.gapIntervals[0].endOffsetSeconds, 1.5, 1e-9);
    EXPECT_NEAR(tail.gapIntervals[1].startOffsetSeconds, 50.0, 1e-9);
    EXPECT_NEAR(tail.gapIntervals[1].endOffsetSeconds, 60.0, 1e-9);
    // The stored receipt keeps its one inner gap.
    EXPECT_EQ(ending.snapshot(false, 0).gapIntervals.size(), 1);

    // Neither a snapshot without a duration nor one with a bad duration adds gaps.
    EXPECT_FALSE(transport.snapshot(true, std::numeric_limits<double>::quiet_NaN()).sessionDurationAtCheckpointSeconds);
    // A zero duration is treated as unusable, so even the late start at 2.0 yields no leading gap.
    EXPECT_TRUE(transport.snapshot(true, 0).gapIntervals.isEmpty());
    EXPECT_TRUE(transport.snapshot(false, 60).gapIntervals.isEmpty());
}

TEST(MeetingTrackTransport, appendTransportGapMergesCloseGapsAndIgnoresEmptyOnes) {
    QList<Gap> gaps;
    // An empty, a reversed and a non-finite interval each leave the list untouched.
    appendTransportGap(gaps, 1.0, 1.0);
    appendTransportGap(gaps, 2.0, 1.0);
    appendTransportGap(gaps, std::numeric_limits<double>::infinity(), 9.0);
    EXPECT_TRUE(gaps.isEmpty());
    appendTransportGap(gaps, 1.0, 2.0);
    // Starting 0.05 after the previous end is close enough to extend that gap to 3.0. The next
    // interval lies inside it and must not pull the end back to 2.8, while 3.1 is 0.1 away and
    // starts a new gap.
    appendTransportGap(gaps, 2.05, 3.0);
    appendTransportGap(gaps, 2.5, 2.8);
    appendTransportGap(gaps, 3.1, 4.0);
    EXPECT_EQ(gaps, (QList<Gap>{{1.0, 3.0}, {3.1, 4.0}}));
}
