/*
 * Drives the transcription gate, which lends one lease at a time and queues the other requests in
 * order of arrival, on a fake clock and a fake sleep hold. A test asks either for a bare lease,
 * which it must release itself, or for a scoped call, which runs a piece of work and gives the
 * lease back when that ends. Grants and removals resume their callers through the event loop, so a
 * test settles the gate before it looks at a caller's result. The log lines, the queue length and
 * the active lease show what the gate did.
 */
#include "recognition/dispatch/TranscriptionOperationGate.h"

#include "DispatchPrinters.h"
#include "core/CancelledError.h"
#include "fakes/audio/FakeIdleSystemSleepHold.h"
#include "fakes/core/FakeClock.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Op = TranscriptionGateOperation;
using Lease = TranscriptionOperationGate::Lease;
using Source = IdleSystemSleepHold::Source;

// Lets the coroutines that a grant, a removal or a timer resumed run on.
void settleGate() {
    // One resumed coroutine may post the event that resumes the next, as when a release lets a
    // waiter in and its work then starts, so a single pass may not reach the end. processEvents()
    // does not wait for new events, so the rounds end quickly once nothing is left.
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A call that runs on its own; keeps what it ended with.
template <typename T>
class GateCall {
public:
    // The task starts inside this initializer and may finish there, when the gate is free or
    // refuses at once. m_driver is declared last so that done, value and error are already
    // initialised when drive() writes to them.
    explicit GateCall(QCoro::Task<T> task) : m_driver(drive(std::move(task), this)) {}
    // The running coroutine keeps a pointer to this object, so it must not be copied or moved; the
    // fixture therefore hands calls out by unique_ptr.
    GateCall(const GateCall&) = delete;
    GateCall& operator=(const GateCall&) = delete;

    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Gives nullopt both when the call has not failed and when it failed with another type, so a
    // test that expects an E fails in either case. The error is returned as a copy, and the stored
    // one stays for a second look.
    template <typename E>
    std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    // Takes the task by value, so the coroutine's own frame keeps it alive while it waits. No
    // exception leaves it; each ends up in error.
    static QCoro::Task<> drive(QCoro::Task<T> task, GateCall* self) {
        try {
            self->value.emplace(co_await std::move(task));
        } catch (...) {
            self->error = std::current_exception();
        }
        // Set last: once done is true, either value or error is in place.
        self->done = true;
    }

    QCoro::Task<> m_driver;
};

// The work done under a scoped hold: runs until the test finishes it.
struct HeldWork {
    // The three are shared because the gate may keep or copy the body; the test and every copy of
    // it still see the same result, anchor and count.
    std::shared_ptr<OneShotResult<QString>> finish = std::make_shared<OneShotResult<QString>>();
    std::shared_ptr<QObject> anchor = std::make_shared<QObject>();
    std::shared_ptr<int> starts = std::make_shared<int>(0);

    auto body() {
        // Captures the pointers by value and not this, so the body does not depend on the HeldWork
        // object staying alive.
        return [finish = finish, anchor = anchor, starts = starts]() -> QCoro::Task<QString> {
            ++*starts;
            // The lambda is no coroutine itself: it counts the start and returns the task of
            // waitFor(). A coroutine lambda would read its captures from the closure after each
            // suspension, and the closure may be gone by then; waitFor() holds its own copies as
            // parameters.
            return waitFor(finish, anchor);
        };
    }

    static QCoro::Task<QString> waitFor(std::shared_ptr<OneShotResult<QString>> finish, std::shared_ptr<QObject> anchor) {
        co_return co_await finish->wait(*anchor);
    }
};

// The gate is declared last and so destroyed first, before the clock and the hold it was given.
struct GateFixture {
    FakeClock clock;
    FakeIdleSystemSleepHold hold;
    TranscriptionOperationGate gate{clock, clock, &hold};

    // Asks for the entry of this very gate, by source and owner, so a hold taken under another
    // owner would not count.
    bool holdIsOn() const { return hold.isActive(Source::transcriptionGate, &gate); }

    // The lease it yields is not given back when the call object goes; the test must pass it to
    // release().
    std::unique_ptr<GateCall<Lease>> request(Op operation, double seconds, std::stop_token stop = {}) {
        return std::make_unique<GateCall<Lease>>(gate.acquire(operation, seconds, std::move(stop)));
    }

    // Here the gate itself releases the lease once the work has ended, whether by a result or an
    // error.
    std::unique_ptr<GateCall<QString>> scoped(Op operation, double seconds, HeldWork& work,
                                              std::stop_token stop = {}) {
        return std::make_unique<GateCall<QString>>(
            gate.acquireTranscriptionGate(operation, seconds, work.body(), std::move(stop)));
    }
};

} // namespace

TEST(TranscriptionOperationGate, grantsAFreeGateAtOnceAndFallsFreeOnRelease) {
    GateFixture f;
    LogCapture log;
    HeldWork work;
    auto call = f.scoped(Op::fileTranscription, 300, work);
    // No event loop turn has passed yet: on a free gate the work starts within the call itself.
    EXPECT_EQ(*work.starts, 1);
    ASSERT_TRUE(f.gate.activeLease());
    EXPECT_EQ(f.gate.activeLease()->operation, Op::fileTranscription);
    EXPECT_EQ(f.gate.activeLease()->acquiredAt, f.clock.nowSeconds());
    EXPECT_TRUE(f.holdIsOn());

    // The 2.5 s between grant and release are the held_ms=2500 in the log.
    f.clock.advance(2.5);
    work.finish->resolve(u"text"_s);
    settleGate();
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->value, u"text"_s);
    EXPECT_EQ(f.gate.activeLease(), std::nullopt);
    EXPECT_FALSE(f.holdIsOn());
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[TranscriptionGate] acquired operation=file-transcription wait_ms=0 queued=0"_s,
                               u"[TranscriptionGate] released operation=file-transcription held_ms=2500 queued=0"_s,
                           }));
}

// No operation outranks another: three waiters of different kinds are
// queued at 1, 2, 3 and served in that order.
TEST(TranscriptionOperationGate, servesWaitersInArrivalOrderWhateverTheirOperation) {
    GateFixture f;
    LogCapture log;
    auto holder = f.request(Op::voiceTyping, 10);
    settleGate();
    ASSERT_TRUE(holder->value);
    const Op order[] = {Op::speakerDiarization, Op::modelSwitch, Op::voiceTyping};
    std::vector<std::unique_ptr<GateCall<Lease>>> waiters;
    for (Op operation : order)
        waiters.push_back(f.request(operation, 300));
    EXPECT_EQ(f.gate.queuedCount(), 3);
    // The holder leaves no "acquired" line although the capture was already running: that line,
    // like "released", belongs to the scoped calls, not to a bare acquire().
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[TranscriptionGate] queued operation=speaker-diarization position=1"_s,
                               u"[TranscriptionGate] queued operation=model-switch position=2"_s,
                               u"[TranscriptionGate] queued operation=voice-typing position=3"_s,
                           }));

    std::optional<Lease> current = holder->value;
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        SCOPED_TRACE(i);
        f.clock.advance(1);
        f.gate.release(*current);
        settleGate();
        ASSERT_TRUE(waiters[i]->value);
        EXPECT_EQ(waiters[i]->value->operation, order[i]);
        EXPECT_EQ(f.gate.activeLease(), waiters[i]->value);
        // All three were queued at the same moment and the clock moves 1 s before each hand-over,
        // so the waits are 1, 2 and 3 s.
        EXPECT_EQ(waiters[i]->value->acquiredAt - waiters[i]->value->queuedAt, static_cast<double>(i + 1));
        for (std::size_t later = i + 1; later < waiters.size(); ++later)
            EXPECT_FALSE(waiters[later]->done);
        // Handed over, never free in between: the hold stayed on.
        EXPECT_TRUE(f.holdIsOn());
        current = waiters[i]->value;
    }
    f.gate.release(*current);
    EXPECT_FALSE(f.holdIsOn());
    EXPECT_EQ(f.gate.activeLease(), std::nullopt);
}

// The wait time-out is awake time: two hours of suspend (wall clock only)
// count for nothing. The waiter that runs out leaves alone.
TEST(TranscriptionOperationGate, timesOutOnAwakeTimeOnlyAndLeavesTheOthersQueued) {
    GateFixture f;
    auto holder = f.request(Op::fileTranscription, 300);
    settleGate();
    auto first = f.request(Op::recordingTranscription, 120);
    auto dictation = f.request(Op::voiceTyping, 10);
    auto last = f.request(Op::meetingChunk, 30);
    LogCapture log;

    // Moves the wall clock alone; the awake time that the time-outs count stands still until the
    // next advance().
    f.clock.setNowSeconds(f.clock.nowSeconds() + 7'200);
    f.clock.advance(9);
    settleGate();
    EXPECT_EQ(f.gate.queuedCount(), 3);
    EXPECT_FALSE(dictation->done);

    f.clock.advance(1);
    settleGate();
    ASSERT_TRUE(dictation->done);
    const std::optional<TranscriptionOperationGateError> timedOut = dictation->errorAs<TranscriptionOperationGateError>();
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(*timedOut, TranscriptionOperationGateError::waitTimedOut(Op::voiceTyping, 10));
    // The logged wait, unlike the time-out, is wall-clock time: 7200 s of suspend and 10 s awake
    // make 7210000 ms. The queue is counted after the removal, so it shows the two that remain.
    EXPECT_EQ(log.lines(), QStringList{u"[TranscriptionGate] removed operation=voice-typing reason=timeout "
                                       u"wait_ms=7210000 queued=2"_s});
    EXPECT_FALSE(first->done);
    EXPECT_FALSE(last->done);

    // The others kept their places: the recording is next, then the chunk.
    f.gate.release(*holder->value);
    settleGate();
    ASSERT_TRUE(first->value);
    f.gate.release(*first->value);
    settleGate();
    ASSERT_TRUE(last->value);
    EXPECT_EQ(last->value->operation, Op::meetingChunk);
}

// A waiter granted just before its time-out, or at the same instant, is not
// removed afterwards: the hand-off stopped its time-out.
TEST(TranscriptionOperationGate, timeOutAtTheHandOffDoesNothing) {
    // At 29.5 s the waiter still has half a second left; at 30.0 s the hand-off and the time-out
    // fall due together.
    for (const double handOffAt : {29.5, 30.0}) {
        SCOPED_TRACE(handOffAt);
        GateFixture f;
        auto holder = f.request(Op::fileTranscription, 300);
        settleGate();
        // Armed before the waiter's time-out, so at 30 s it runs first.
        const auto handOff = f.clock.singleShot(std::chrono::milliseconds(static_cast<int>(handOffAt * 1000)), nullptr,
                                                [&] { f.gate.release(*holder->value); });
        auto waiter = f.request(Op::modelSwitch, 30);
        LogCapture log;
        f.clock.advance(handOffAt);
        settleGate();
        // The hand-off stopped the waiter's time-out.
        EXPECT_EQ(f.clock.pendingTimerCount(), 0);
        // Goes well past the 30 s in both cases, so a time-out that had survived the hand-off
        // would show up now.
        f.clock.advance(60);
        settleGate();
        ASSERT_TRUE(waiter->value);
        EXPECT_EQ(f.gate.activeLease(), waiter->value);
        EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] removed"_s), 0);
        EXPECT_EQ(f.gate.queuedCount(), 0);
    }
}

TEST(TranscriptionOperationGate, cancellingAQueuedRequestRemovesOnlyThatWaiter) {
    GateFixture f;
    auto holder = f.request(Op::fileTranscription, 300);
    settleGate();
    std::stop_source cancelMiddle;
    auto before = f.request(Op::timestampRecovery, 60);
    // Only the middle waiter gets a stop token that can be triggered, with one request ahead of it
    // and one behind.
    auto middle = f.request(Op::speakerDiarization, 120, cancelMiddle.get_token());
    auto after = f.request(Op::meetingChunk, 30);
    LogCapture log;
    f.clock.advance(4);
    cancelMiddle.request_stop();
    settleGate();
    ASSERT_TRUE(middle->done);
    EXPECT_NE(middle->errorAs<CancelledError>(), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{u"[TranscriptionGate] removed operation=speaker-diarization reason=cancelled "
                                       u"wait_ms=4000 queued=2"_s});
    // Its time-out went with it.
    f.clock.advance(200);
    settleGate();
    // The three lines are the cancellation and the time-outs of the two others, at 30 s and 60 s.
    // At 204 s the cancelled waiter's own 120 s are over too, and add no fourth line.
    EXPECT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(before->done);
    EXPECT_TRUE(after->done);

    // A request cancelled before it asks queues nothing and logs nothing.
    GateFixture other;
    auto held = other.request(Op::fileTranscription, 300);
    std::stop_source already;
    already.request_stop();
    LogCapture quiet;
    // The token is stopped before acquire() is called, so the request is refused although the gate
    // is held and it would otherwise have queued.
    auto refused = other.request(Op::voiceTyping, 10, already.get_token());
    settleGate();
    EXPECT_NE(refused->errorAs<CancelledError>(), std::nullopt);
    EXPECT_EQ(other.gate.queuedCount(), 0);
    EXPECT_TRUE(quiet.lines().isEmpty());
}

// Granted, but cancelled before the work starts: the lease goes back once,
// straight to the next waiter.
TEST(TranscriptionOperationGate, cancelBetweenGrantAndBodyReleasesOnce) {
    GateFixture f;
    auto holder = f.request(Op::fileTranscription, 300);
    settleGate();
    HeldWork work;
    std::stop_source cancel;
    // Queued behind the holder and ahead of next, so the release below grants it the lease.
    auto call = f.scoped(Op::recordingTranscription, 120, work, cancel.get_token());
    auto next = f.request(Op::voiceTyping, 10);
    LogCapture log;
    f.gate.release(*holder->value);
    // The grant is delivered on the next turn of the event loop; the cancel
    // comes first.
    cancel.request_stop();
    settleGate();
    ASSERT_TRUE(call->done);
    EXPECT_NE(call->errorAs<CancelledError>(), std::nullopt);
    EXPECT_EQ(*work.starts, 0);
    ASSERT_TRUE(next->value);
    EXPECT_EQ(f.gate.activeLease(), next->value);
    // The gate counts the grant as real: it logs an acquire with next still queued, then a release
    // held for 0 ms. That release shows queued=0 because next has already left the queue to take
    // the lease.
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[TranscriptionGate] acquired operation=recording-transcription wait_ms=0 queued=1"_s,
                               u"[TranscriptionGate] released operation=recording-transcription held_ms=0 queued=0"_s,
                           }));
}

// Cancelling a call whose work runs keeps the lease until the work ends.
TEST(TranscriptionOperationGate, cancelDuringTheBodyKeepsTheLeaseUntilItEnds) {
    GateFixture f;
    HeldWork work;
    std::stop_source cancel;
    auto call = f.scoped(Op::fileTranscription, 300, work, cancel.get_token());
    cancel.request_stop();
    settleGate();
    EXPECT_TRUE(f.gate.activeLease());
    work.finish->resolve(u"done anyway"_s);
    settleGate();
    // The call ends with the work's result and not with a CancelledError: once the work has
    // started, the stop no longer decides the outcome.
    EXPECT_EQ(call->value, u"done anyway"_s);
    EXPECT_EQ(f.gate.activeLease(), std::nullopt);
}

// Work that fails, before it returned its task or while it ran, hands its
// error on unchanged and still gives the lease back: the next waiter gets it.
TEST(TranscriptionOperationGate, failingWorkGivesTheLeaseBackAndItsErrorOn) {
    for (const bool throwsAtOnce : {true, false}) {
        SCOPED_TRACE(throwsAtOnce ? "throws before returning its task" : "its task fails");
        GateFixture f;
        HeldWork work;
        // A std::function, so that either kind of body fits the same variable.
        std::function<QCoro::Task<QString>()> body = work.body();
        // Without a co_ keyword this lambda is a plain function, so it throws while the gate calls
        // it and no task ever exists. The other case fails later, through the awaited result.
        if (throwsAtOnce)
            body = []() -> QCoro::Task<QString> { throw std::runtime_error("no engine"); };
        LogCapture log;
        auto call = std::make_unique<GateCall<QString>>(f.gate.acquireTranscriptionGate(Op::fileTranscription, 300, body));
        auto next = f.request(Op::voiceTyping, 10);
        settleGate();
        if (!throwsAtOnce) {
            EXPECT_FALSE(call->done);
            work.finish->fail(std::make_exception_ptr(std::runtime_error("no engine")));
            settleGate();
        }
        ASSERT_TRUE(call->done);
        const std::optional<std::runtime_error> error = call->errorAs<std::runtime_error>();
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(), "no engine");
        ASSERT_TRUE(next->value);
        EXPECT_EQ(f.gate.activeLease(), next->value);
        // Exactly one release line, whichever way the work failed. The clock never moved, hence
        // held_ms=0.
        EXPECT_EQ(log.count(u"[TranscriptionGate] released operation=file-transcription held_ms=0 queued=0"_s), 1);
        f.gate.release(*next->value);
        EXPECT_FALSE(f.holdIsOn());
    }
}

TEST(TranscriptionOperationGate, staleReleasesChangeNothing) {
    GateFixture f;
    auto first = f.request(Op::fileTranscription, 300);
    settleGate();
    auto waiter = f.request(Op::voiceTyping, 10);
    // Its 5 s run out before the holder lets go, so the voice typing request is the only waiter
    // left to be granted.
    auto timedOut = f.request(Op::modelSwitch, 5);
    f.clock.advance(5);
    settleGate();
    ASSERT_TRUE(timedOut->done);
    // A fresh id that no gate has handed out.
    const Lease neverGranted{QUuid::createUuid(), Op::meetingChunk, 0, 0};

    LogCapture log;
    f.gate.release(*first->value);
    settleGate();
    ASSERT_TRUE(waiter->value);
    const int holdCalls = f.hold.calls;
    // The first lease was valid once, but the waiter holds the gate now. If release() did not
    // compare the lease with the active one, this late second release would free the gate under
    // the waiter.
    f.gate.release(*first->value);
    f.gate.release(neverGranted);
    EXPECT_EQ(f.gate.activeLease(), waiter->value);
    // A stale release must not reach the sleep hold either, not even with a call that changes
    // nothing.
    EXPECT_EQ(f.hold.calls, holdCalls);
    EXPECT_TRUE(f.holdIsOn());
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[TranscriptionGate] ignored stale release operation=file-transcription"_s,
                               u"[TranscriptionGate] ignored stale release operation=meeting-chunk"_s,
                           }));
}

TEST(TranscriptionOperationGate, logsALongHoldOnceAtNinetySeconds) {
    GateFixture f;
    LogCapture log;
    HeldWork work;
    auto call = f.scoped(Op::timestampRecovery, 60, work);
    // Its 1000 s outlast the whole hold of 590 s, so it is still queued when the long-held line
    // counts the queue.
    auto waiter = f.request(Op::voiceTyping, 1'000);
    f.clock.advance(89);
    settleGate();
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] long-held"_s), 0);
    // Completes the 90 s exactly. The 500 s that follow bring no second line; they only add to the
    // held_ms of the release.
    f.clock.advance(1);
    settleGate();
    f.clock.advance(500);
    settleGate();
    work.finish->resolve(u"late"_s);
    settleGate();
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[TranscriptionGate] acquired operation=timestamp-recovery wait_ms=0 queued=0"_s,
                               u"[TranscriptionGate] queued operation=voice-typing position=1"_s,
                               u"[TranscriptionGate] long-held operation=timestamp-recovery held_ms=90000 queued=1"_s,
                               u"[TranscriptionGate] released operation=timestamp-recovery held_ms=590000 queued=0"_s,
                           }));

    // Given back within 90 s: no line, and the check does not outlive it.
    GateFixture brief;
    LogCapture quiet;
    HeldWork shortWork;
    auto shortCall = brief.scoped(Op::meetingChunk, 30, shortWork);
    brief.clock.advance(89);
    shortWork.finish->resolve(u"quick"_s);
    settleGate();
    auto later = brief.scoped(Op::meetingChunk, 30, work);
    // 89 s and another 60 s pass the 90 s mark counted from the first grant, so a check left over
    // from the first lease would have come due.
    brief.clock.advance(60);
    settleGate();
    EXPECT_EQ(quiet.countStartingWith(u"[TranscriptionGate] long-held"_s), 0);
}

// The hold stays on from the first grant, across every hand-off, until the
// last release; a gate without a hold, as the switch gate, never asks.
TEST(TranscriptionOperationGate, keepsTheIdleSleepHoldUntilTheLastRelease) {
    GateFixture f;
    TranscriptionOperationGate switchGate(f.clock, f.clock, nullptr);
    EXPECT_FALSE(f.holdIsOn());
    auto first = f.request(Op::fileTranscription, 300);
    auto second = f.request(Op::recordingTranscription, 120);
    auto third = f.request(Op::voiceTyping, 10);
    settleGate();
    EXPECT_TRUE(f.holdIsOn());
    f.gate.release(*first->value);
    settleGate();
    EXPECT_TRUE(f.holdIsOn());
    f.gate.release(*second->value);
    settleGate();
    EXPECT_TRUE(f.holdIsOn());
    // The hold must go off within this call; there is no settling before the next check.
    f.gate.release(*third->value);
    EXPECT_FALSE(f.holdIsOn());

    const int calls = f.hold.calls;
    auto onSwitchGate = std::make_unique<GateCall<Lease>>(switchGate.acquire(Op::modelSwitch, 30));
    settleGate();
    ASSERT_TRUE(onSwitchGate->value);
    switchGate.release(*onSwitchGate->value);
    EXPECT_EQ(f.hold.calls, calls);
}

namespace {

// A model switch: the switch gate first, the transcription gate inside it.
QCoro::Task<QString> switchModel(TranscriptionOperationGate& switchGate, TranscriptionOperationGate& transcriptionGate,
                                 HeldWork& work) {
    // The transcription gate is asked for only when the switch gate runs this body. Because every
    // switch takes the two gates in this order, no two switches can each hold one and wait for the
    // other. The reference to the transcription gate must stay valid until then.
    auto inner = [&transcriptionGate, body = work.body()]() {
        return transcriptionGate.acquireTranscriptionGate(Op::modelSwitch, 30, body);
    };
    QCoro::Task<QString> switching = switchGate.acquireTranscriptionGate(Op::modelSwitch, 30, inner);
    // Awaiting here, instead of returning the task, keeps inner alive in this coroutine's frame
    // until the switch has ended.
    co_return co_await std::move(switching);
}

} // namespace

TEST(TranscriptionOperationGate, switchAndTranscriptionWaitForEachOther) {
    GateFixture f;
    TranscriptionOperationGate switchGate(f.clock, f.clock, nullptr);

    // A transcription runs; the switch takes its own gate and waits.
    HeldWork transcription;
    auto running = f.scoped(Op::fileTranscription, 300, transcription);
    HeldWork switchWork;
    auto switching = std::make_unique<GateCall<QString>>(switchModel(switchGate, f.gate, switchWork));
    settleGate();
    EXPECT_TRUE(switchGate.activeLease());
    EXPECT_EQ(f.gate.queuedCount(), 1);
    EXPECT_EQ(*switchWork.starts, 0);

    // A second switch queues on the switch gate, not on the transcription gate.
    HeldWork secondSwitchWork;
    auto secondSwitch = std::make_unique<GateCall<QString>>(switchModel(switchGate, f.gate, secondSwitchWork));
    EXPECT_EQ(switchGate.queuedCount(), 1);
    EXPECT_EQ(f.gate.queuedCount(), 1);

    // Ending the transcription frees its gate for the first switch, which already holds the switch
    // gate and so can start its work.
    transcription.finish->resolve(u"note"_s);
    settleGate();
    EXPECT_EQ(*switchWork.starts, 1);

    // Now a transcription waits for the running switch.
    HeldWork nextNote;
    auto waiting = f.scoped(Op::recordingTranscription, 120, nextNote);
    settleGate();
    EXPECT_EQ(*nextNote.starts, 0);
    // Ends both leases of the first switch, the inner one first: the transcription gate goes to
    // the waiting note, then the switch gate to the second switch.
    switchWork.finish->resolve(u"switched"_s);
    settleGate();
    EXPECT_EQ(switching->value, u"switched"_s);
    // Arrival order: the waiting note was queued on the transcription gate
    // before the second switch got there.
    EXPECT_EQ(*nextNote.starts, 1);
    EXPECT_EQ(*secondSwitchWork.starts, 0);
    nextNote.finish->resolve(u"next"_s);
    settleGate();
    EXPECT_EQ(*secondSwitchWork.starts, 1);
    secondSwitchWork.finish->resolve(u"again"_s);
    settleGate();
    EXPECT_EQ(secondSwitch->value, u"again"_s);
    EXPECT_EQ(f.gate.activeLease(), std::nullopt);
    EXPECT_EQ(switchGate.activeLease(), std::nullopt);
}

// A switch that cannot get the transcription gate in 30 s gives up with the
// model-switch time-out and frees the switch gate.
TEST(TranscriptionOperationGate, switchGivesUpAfterThirtySecondsAndFreesItsGate) {
    GateFixture f;
    TranscriptionOperationGate switchGate(f.clock, f.clock, nullptr);
    HeldWork transcription;
    auto running = f.scoped(Op::fileTranscription, 300, transcription);
    HeldWork switchWork;
    auto switching = std::make_unique<GateCall<QString>>(switchModel(switchGate, f.gate, switchWork));
    LogCapture log;
    // The switch gate was free, so that wait is long over; the 30 s that run out here are those on
    // the transcription gate.
    f.clock.advance(30);
    settleGate();
    ASSERT_TRUE(switching->done);
    const std::optional<TranscriptionOperationGateError> timedOut = switching->errorAs<TranscriptionOperationGateError>();
    ASSERT_TRUE(timedOut);
    // The inner gate's error passes through the outer scoped call unchanged.
    EXPECT_EQ(*timedOut, TranscriptionOperationGateError::waitTimedOut(Op::modelSwitch, 30));
    EXPECT_EQ(switchGate.activeLease(), std::nullopt);
    EXPECT_EQ(*switchWork.starts, 0);
    // The lines come from two gates: the transcription gate removes the waiter, then the switch
    // gate is released after being held for the same 30 s.
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[TranscriptionGate] removed operation=model-switch reason=timeout wait_ms=30000 queued=0"_s,
                               u"[TranscriptionGate] released operation=model-switch held_ms=30000 queued=0"_s,
                           }));
    EXPECT_TRUE(f.gate.activeLease());
}

// A gate that goes away tells its waiters, once, that they were cancelled.
TEST(TranscriptionOperationGate, goneGateCancelsItsWaiters) {
    FakeClock clock;
    // Declared outside the scope, so that the call outlives the gate and can receive its
    // cancellation.
    std::unique_ptr<GateCall<Lease>> waiter;
    {
        TranscriptionOperationGate gate(clock, clock, nullptr);
        auto holder = std::make_unique<GateCall<Lease>>(gate.acquire(Op::fileTranscription, 300));
        waiter = std::make_unique<GateCall<Lease>>(gate.acquire(Op::voiceTyping, 10));
        settleGate();
    }
    settleGate();
    ASSERT_TRUE(waiter->done);
    EXPECT_NE(waiter->errorAs<CancelledError>(), std::nullopt);
    // Goes past the waiter's 10 s, so that a time-out left behind by the destroyed gate would come
    // due here.
    clock.advance(20);
    settleGate();
}
