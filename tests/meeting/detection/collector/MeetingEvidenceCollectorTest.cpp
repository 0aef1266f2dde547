// The evidence collector on fake timers: answers within the time-out, one
// capture at a time, a hung capture abandoned and the queue refused until it
// returns, the race between a capture and its time-out in both orders, and
// the detector's slow-capture lines.

#include "meeting/detection/MeetingEvidenceCollector.h"

#include "core/Log.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/detection/FakeMeetingEvidenceSources.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace evidence_collector_test {

using Snapshot = MeetingEvidenceSnapshot;
using Answer = std::optional<Snapshot>;

// Holds a capture on the collector's worker until the test lets it return,
// and tells how many captures have entered, left and run side by side.
class CaptureGate {
public:
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    bool waitUntilEntered(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kHangBound, [&] { return m_entered >= count; });
    }

    int entered() const {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

    int left() const {
        std::lock_guard lock(m_mutex);
        return m_left;
    }

    std::thread::id threadOfLastCapture() const {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }

    // Entered by the capture on the worker. A test that fails before
    // releasing the gate must not hang its teardown, hence the bound.
    void pass() {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_thread = std::this_thread::get_id();
        m_changed.notify_all();
        m_changed.wait_for(lock, kHangBound, [&] { return m_open; });
        ++m_left;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
    int m_left = 0;
    std::thread::id m_thread;
};

// How many captures run at once, across every capture of a test.
struct Overlap {
    std::mutex mutex;
    int running = 0;
    int most = 0;
};

// A snapshot a capture answers with, told apart by its duration.
Snapshot snapshotOf(double captureDuration) {
    Snapshot snapshot;
    snapshot.captureDuration = captureDuration;
    snapshot.capturedAt = 2000.0 + captureDuration;
    snapshot.runningBundleIDs = {u"us.zoom.xos"_s};
    return snapshot;
}

MeetingEvidenceRequest zoomRequest() {
    MeetingEvidenceRequest request;
    request.zoomProcesses = MeetingEvidenceRequest::ZoomProcessCheck::always;
    return request;
}

const QString kGaveUp15 = u"[MeetingEvidence] capture did not return within 15 s; giving up on it"_s;
const QString kReturned15 = u"[MeetingEvidence] timed-out capture finally returned after 15.00 s; queue free again"_s;

class MeetingEvidenceCollectorTest : public ::testing::Test {
protected:
    ~MeetingEvidenceCollectorTest() override {
        // The collector waits for a running capture when it goes.
        for (const auto& gate : m_gates)
            gate->release();
    }

    std::shared_ptr<CaptureGate> newGate() {
        m_gates.push_back(std::make_shared<CaptureGate>());
        return m_gates.back();
    }

    // A capture that waits at the gate and answers `snapshot`.
    MeetingEvidenceCollector::Capture gated(std::shared_ptr<CaptureGate> gate, Snapshot snapshot) {
        return [gate, snapshot, overlap = m_overlap](const MeetingEvidenceRequest&) {
            {
                std::lock_guard lock(overlap->mutex);
                overlap->most = std::max(overlap->most, ++overlap->running);
            }
            gate->pass();
            {
                std::lock_guard lock(overlap->mutex);
                --overlap->running;
            }
            return snapshot;
        };
    }

    // A capture that answers at once and counts its calls.
    MeetingEvidenceCollector::Capture immediate(Snapshot snapshot) {
        return [snapshot, calls = m_immediateCalls](const MeetingEvidenceRequest&) {
            ++*calls;
            return snapshot;
        };
    }

    using Collecting = RunningTask<Answer>;
    std::unique_ptr<Collecting> startCollecting(MeetingEvidenceCollector::Capture capture, double timeout = 15.0) {
        return std::make_unique<Collecting>(collector->collect(zoomRequest(), timeout, std::move(capture)));
    }

    static bool finish(const Collecting& task) {
        return spinUntil([&] { return task.done(); });
    }

    // The fake clock sums its steps, so the mark may differ in the last bits.
    void expectStuckSince(double expected) const {
        const std::optional<double> since = collector->queueStuckSince();
        ASSERT_TRUE(since);
        EXPECT_NEAR(*since, expected, 1e-6);
    }

    int evidenceLines() const { return log.countStartingWith(u"[MeetingEvidence]"_s); }

    int mostAtOnce() const {
        std::lock_guard lock(m_overlap->mutex);
        return m_overlap->most;
    }

    int immediateCalls() const { return *m_immediateCalls; }

    FakeClock clock;
    LogCapture log;

private:
    std::vector<std::shared_ptr<CaptureGate>> m_gates;
    std::shared_ptr<Overlap> m_overlap = std::make_shared<Overlap>();
    // Counted on the worker, read once the collector has answered.
    std::shared_ptr<std::atomic<int>> m_immediateCalls = std::make_shared<std::atomic<int>>(0);

protected:
    // Last, so that it goes first, while the gates are already open.
    std::unique_ptr<MeetingEvidenceCollector> collector = std::make_unique<MeetingEvidenceCollector>(clock, clock);
};

} // namespace evidence_collector_test

using namespace evidence_collector_test;

TEST_F(MeetingEvidenceCollectorTest, answersWithTheSnapshotAndItsLaterTimeoutDoesNothing) {
    const auto gate = newGate();
    const auto task = startCollecting(gated(gate, snapshotOf(2.0)));
    ASSERT_TRUE(gate->waitUntilEntered(1));
    EXPECT_NE(gate->threadOfLastCapture(), std::this_thread::get_id());

    clock.advance(2.0);
    gate->release();
    ASSERT_TRUE(finish(*task));
    EXPECT_EQ(task->result(), snapshotOf(2.0));

    // The time-out still fires, finds the capture finished and leaves
    // everything as it was.
    EXPECT_EQ(clock.pendingTimerCount(), 1);
    clock.advance(13.0);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_EQ(evidenceLines(), 0);
    EXPECT_EQ(collector->queueStuckSince(), std::nullopt);
    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.1)))), snapshotOf(0.1));
}

// A capture of 20 s against a 15-s time-out: abandoned at 15 s, every later
// request refused at once while it runs, the queue free again when it
// returns.
TEST_F(MeetingEvidenceCollectorTest, abandonsAHungCaptureAndRefusesOthersUntilItReturns) {
    const double requestedAt = clock.monotonicSeconds();
    const auto gate = newGate();
    const auto task = startCollecting(gated(gate, snapshotOf(20.0)));
    ASSERT_TRUE(gate->waitUntilEntered(1));

    clock.advance(14.999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task->done());
    EXPECT_EQ(log.lines(), QStringList());

    clock.advance(0.001);
    ASSERT_TRUE(finish(*task));
    EXPECT_EQ(task->result(), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{kGaveUp15});
    expectStuckSince(requestedAt);
    logSlowEvidenceCapture(u"poll", task->result(), requestedAt, clock);
    EXPECT_TRUE(log.contains(u"[MeetingDetector] evidence capture (poll) gave up after 15.00 s"_s));

    // The stuck time counts from the capture's presumed start, 15 s before
    // its time-out; nothing is queued, no timer set.
    clock.advance(3.0);
    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.1)))), std::nullopt);
    EXPECT_TRUE(log.contains(u"[MeetingEvidence] capture queue stuck for 18.0 s; skipping this capture"_s));
    clock.advance(1.46);
    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.1)))), std::nullopt);
    EXPECT_TRUE(log.contains(u"[MeetingEvidence] capture queue stuck for 19.5 s; skipping this capture"_s));
    EXPECT_EQ(clock.pendingTimerCount(), 0);

    clock.advance(0.54);
    gate->release();
    const QString returned = u"[MeetingEvidence] timed-out capture finally returned after 20.00 s; queue free again"_s;
    ASSERT_TRUE(spinUntil([&] { return log.contains(returned); }));
    EXPECT_EQ(collector->queueStuckSince(), std::nullopt);
    EXPECT_EQ(log.count(kGaveUp15), 1);

    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.2)))), snapshotOf(0.2));
    // Only the capture asked for once the queue was free ever ran.
    EXPECT_EQ(immediateCalls(), 1);
}

// The second capture waits for the first; each time-out runs from its own
// request, and the time spent queued counts against it.
TEST_F(MeetingEvidenceCollectorTest, runsBackToBackCapturesOneAfterTheOtherOnTheirOwnDeadlines) {
    const auto first = newGate();
    const auto second = newGate();
    const auto firstTask = startCollecting(gated(first, snapshotOf(12.0)));
    ASSERT_TRUE(first->waitUntilEntered(1));
    clock.advance(5.0);
    const double secondRequestedAt = clock.monotonicSeconds();
    const auto secondTask = startCollecting(gated(second, snapshotOf(3.0)));

    clock.advance(7.0);
    EXPECT_EQ(second->entered(), 0);
    first->release();
    ASSERT_TRUE(finish(*firstTask));
    EXPECT_EQ(firstTask->result(), snapshotOf(12.0));
    ASSERT_TRUE(second->waitUntilEntered(1));

    // The first deadline passes with its capture done; the second's is still
    // 5 s away.
    clock.advance(3.0);
    clock.advance(4.999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(secondTask->done());
    EXPECT_EQ(evidenceLines(), 0);

    clock.advance(0.001);
    ASSERT_TRUE(finish(*secondTask));
    EXPECT_EQ(secondTask->result(), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{kGaveUp15});
    expectStuckSince(secondRequestedAt);

    second->release();
    ASSERT_TRUE(spinUntil([&] { return !collector->queueStuckSince(); }));
    EXPECT_EQ(mostAtOnce(), 1);
}

// The capture returns first, then its time-out fires: the snapshot; and the
// time-out fires first, then the capture returns: none. Either way the one
// that comes second finds the caller answered and changes nothing but what
// its order defines.
TEST_F(MeetingEvidenceCollectorTest, answersOnceWithWhateverCameFirstInEitherOrder) {
    {
        SCOPED_TRACE("capture first");
        const auto gate = newGate();
        const auto task = startCollecting(gated(gate, snapshotOf(15.0)));
        ASSERT_TRUE(gate->waitUntilEntered(1));
        clock.advance(14.999);
        gate->release();
        ASSERT_TRUE(finish(*task));
        clock.advance(0.001);
        EXPECT_EQ(task->result(), snapshotOf(15.0));
        EXPECT_EQ(evidenceLines(), 0);
        EXPECT_EQ(collector->queueStuckSince(), std::nullopt);
    }
    {
        SCOPED_TRACE("time-out first");
        const double requestedAt = clock.monotonicSeconds();
        const auto gate = newGate();
        const auto task = startCollecting(gated(gate, snapshotOf(15.0)));
        ASSERT_TRUE(gate->waitUntilEntered(1));
        clock.advance(15.0);
        expectStuckSince(requestedAt);
        gate->release();
        ASSERT_TRUE(spinUntil([&] { return task->done() && log.contains(kReturned15); }));
        EXPECT_EQ(task->result(), std::nullopt);
        EXPECT_EQ(collector->queueStuckSince(), std::nullopt);
        EXPECT_EQ(log.lines(), (QStringList{kGaveUp15, kReturned15}));
    }
    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.3)))), snapshotOf(0.3));
}

// The capture returns on the worker while the time-out fires on the test's
// thread, truly at once. Whichever wins, the caller hears once, and what is
// logged and marked agrees with the answer it got.
TEST_F(MeetingEvidenceCollectorTest, agreesWithItsAnswerWhenCaptureAndTimeoutMeet) {
    int snapshots = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        log.clear();
        const auto gate = newGate();
        const auto task = startCollecting(gated(gate, snapshotOf(15.0)));
        ASSERT_TRUE(gate->waitUntilEntered(1));
        clock.advance(14.999);
        gate->release();
        clock.advance(0.001);
        ASSERT_TRUE(finish(*task));
        if (task->result()) {
            ++snapshots;
            EXPECT_EQ(task->result(), snapshotOf(15.0));
            EXPECT_EQ(collector->queueStuckSince(), std::nullopt);
            // The next capture runs after this one's work item has ended.
            ASSERT_TRUE(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.5)))).has_value());
            EXPECT_EQ(evidenceLines(), 0);
        } else {
            ASSERT_TRUE(spinUntil([&] { return log.contains(kReturned15); }));
            EXPECT_EQ(collector->queueStuckSince(), std::nullopt);
            // Neither side logs under the lock, so the lines may come in
            // either order.
            QStringList lines = log.lines();
            lines.sort();
            EXPECT_EQ(lines, (QStringList{kGaveUp15, kReturned15}));
        }
        clock.advance(15.0);
    }
    // Not asserted: which side wins is up to the threads.
    RecordProperty("snapshotsOf60", snapshots);
}

// The capture the detector uses, over fake sources: it runs on the worker,
// so the snapshot says it was gathered off the GUI thread.
TEST_F(MeetingEvidenceCollectorTest, runsTheSnapshotCaptureOffTheCallersThread) {
    FakeClock sourceClock;
    FakeMeetingEvidenceSources fake(sourceClock);
    fake.running = {{4242, u"us.zoom.xos"_s, u"zoom"_s}, {4243, std::nullopt, u"CptHost"_s}};
    const MeetingEvidenceSources sources = fake.sources(std::nullopt);
    const auto capture = [&sources](const MeetingEvidenceRequest& request) {
        return MeetingEvidenceSnapshot::capture(request, sources);
    };

    MeetingEvidenceRequest request;
    request.zoomProcesses = MeetingEvidenceRequest::ZoomProcessCheck::ifZoomRunning;
    request.zoomBundleIDs = {u"us.zoom.xos"_s};
    const Answer answer = runTask(collector->collect(request, 15.0, capture));

    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->gatheredOffMainThread);
    EXPECT_EQ(answer->zoomMeetingProcessNames, QStringList{u"CptHost"_s});
    EXPECT_EQ(fake.reads().applications, 1);
}

// The application watcher's poll shares the captures' worker while no capture
// holds it, and goes to Qt's pool while one is queued, running or stuck, so
// that a hung capture never holds it up; its exception reaches its caller.
TEST_F(MeetingEvidenceCollectorTest, runsAJobBesideCapturesOnTheirWorkerOnlyWhileTheyLeaveItFree) {
    // The kernel keeps 15 bytes of a thread's name.
    const QByteArray worker = MeetingEvidenceCollector::queueLabel().toUtf8().left(15);
    const QByteArray pool = "Thread (pooled)";
    const auto threadOfJob = [this] {
        auto name = std::make_shared<QByteArray>();
        runTask(collector->runBesideCaptures([name] {
            char buffer[16] = {};
            ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
            *name = buffer;
        }));
        return *name;
    };

    EXPECT_EQ(threadOfJob(), worker) << "no capture yet";
    const auto gate = newGate();
    const auto task = startCollecting(gated(gate, snapshotOf(20.0)));
    EXPECT_EQ(threadOfJob(), pool) << "a capture queued or running";
    ASSERT_TRUE(gate->waitUntilEntered(1));
    EXPECT_EQ(threadOfJob(), pool) << "a capture running";
    clock.advance(15.0);
    ASSERT_TRUE(finish(*task));
    ASSERT_TRUE(collector->queueStuckSince());
    EXPECT_EQ(threadOfJob(), pool) << "a capture stuck";
    gate->release();
    ASSERT_TRUE(spinUntil([&] { return !collector->queueStuckSince(); }));
    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.1)))), snapshotOf(0.1));
    EXPECT_EQ(threadOfJob(), worker) << "every capture returned";

    EXPECT_THROW(runTask(collector->runBesideCaptures([] { throw std::runtime_error("poll"); })), std::runtime_error);
}

// A capture is not meant to throw; one that does still answers its caller at
// once and leaves the queue free, and its text reaches no log line.
TEST_F(MeetingEvidenceCollectorTest, answersWithoutSnapshotWhenTheCaptureThrows) {
    const auto throwing = [](const MeetingEvidenceRequest&) -> Snapshot {
        throw std::runtime_error("Weekly sync https://zoom.us/j/1?pwd=abc");
    };
    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, throwing)), std::nullopt);
    EXPECT_EQ(log.lines(),
              QStringList{u"[MeetingEvidence] capture failed (unexpected exception); answering without a snapshot"_s});
    EXPECT_EQ(collector->queueStuckSince(), std::nullopt);

    // Thrown after its time-out: the queue is freed all the same.
    log.clear();
    const auto gate = newGate();
    const auto throwingLate = [gate](const MeetingEvidenceRequest&) -> Snapshot {
        gate->pass();
        throw std::runtime_error("pwd=abc");
    };
    const auto task = startCollecting(throwingLate);
    ASSERT_TRUE(gate->waitUntilEntered(1));
    clock.advance(15.0);
    ASSERT_TRUE(finish(*task));
    EXPECT_EQ(task->result(), std::nullopt);
    gate->release();
    ASSERT_TRUE(spinUntil([&] { return !collector->queueStuckSince(); }));
    ASSERT_TRUE(spinUntil([&] { return log.countStartingWith(u"[MeetingEvidence] timed-out capture finally"_s) == 1; }));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"pwd="_s)) << line.toStdString();

    EXPECT_EQ(runTask(collector->collect(zoomRequest(), 15.0, immediate(snapshotOf(0.4)))), snapshotOf(0.4));
}

// The detector's measurement: total time from before the request, the
// capture's own time from the snapshot, nothing below a second.
TEST_F(MeetingEvidenceCollectorTest, logsSlowCapturesFromOneSecondOn) {
    struct Case {
        const char* label;
        double elapsed;
        Answer snapshot;
        QString expected;
    };
    const Case cases[] = {
        {"poll", 1.4, snapshotOf(0.3), u"[MeetingDetector] slow evidence capture (poll): 1.40 s total, 0.30 s capturing"_s},
        {"poll", 0.9, snapshotOf(0.3), {}},
        {"poll", 0.999, std::nullopt, {}},
        {"recording_monitor", 1.0, snapshotOf(1.0),
         u"[MeetingDetector] slow evidence capture (recording_monitor): 1.00 s total, 1.00 s capturing"_s},
        {"teams_seed", 15.0, std::nullopt, u"[MeetingDetector] evidence capture (teams_seed) gave up after 15.00 s"_s},
        {"poll", 0.0, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        const double start = clock.monotonicSeconds();
        clock.advance(c.elapsed);
        logSlowEvidenceCapture(QString::fromUtf8(c.label), c.snapshot, start, clock);
        EXPECT_EQ(log.lines(), c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }
}

// A poll queued behind another capture: of its 1.4 s, 1.1 s were spent
// waiting and 0.3 s capturing, as the slow-capture line tells.
TEST_F(MeetingEvidenceCollectorTest, tellsQueueTimeFromCaptureTimeOfAQueuedPoll) {
    const auto ahead = newGate();
    const auto poll = newGate();
    const auto aheadTask = startCollecting(gated(ahead, snapshotOf(5.0)));
    ASSERT_TRUE(ahead->waitUntilEntered(1));
    const double start = clock.monotonicSeconds();
    const auto pollTask = startCollecting(gated(poll, snapshotOf(0.3)));

    clock.advance(1.1);
    ahead->release();
    ASSERT_TRUE(poll->waitUntilEntered(1));
    clock.advance(0.3);
    poll->release();
    ASSERT_TRUE(finish(*pollTask));
    ASSERT_TRUE(pollTask->result());

    logSlowEvidenceCapture(u"poll", pollTask->result(), start, clock);
    EXPECT_TRUE(log.contains(u"[MeetingDetector] slow evidence capture (poll): 1.40 s total, 0.30 s capturing"_s));
    EXPECT_TRUE(aheadTask->done());
}

// A collector that goes while one capture runs and another waits: the
// running one still answers with its snapshot, the queued one with none.
TEST_F(MeetingEvidenceCollectorTest, answersEveryWaitingCallerWhenItGoes) {
    const auto running = newGate();
    const auto runningTask = startCollecting(gated(running, snapshotOf(1.0)));
    ASSERT_TRUE(running->waitUntilEntered(1));
    const auto queuedTask = startCollecting(immediate(snapshotOf(0.1)));

    // The running capture returns only once the queue has stopped taking
    // jobs, so the queued one is dropped for sure.
    const QString stopping = u"[SerialExecutor] stopping queue=%1 dropped=1"_s.arg(MeetingEvidenceCollector::queueLabel());
    const int token = LogSink::addObserver([running, stopping](const QString& line) {
        if (line == stopping)
            running->release();
    });
    collector.reset();
    LogSink::removeObserver(token);

    ASSERT_TRUE(spinUntil([&] { return runningTask->done() && queuedTask->done(); }));
    EXPECT_EQ(runningTask->result(), snapshotOf(1.0));
    EXPECT_EQ(queuedTask->result(), std::nullopt);
    EXPECT_EQ(immediateCalls(), 0);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}
