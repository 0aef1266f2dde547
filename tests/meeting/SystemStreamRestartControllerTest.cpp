/*
 * Drives the restart controller on a fake clock with scripted attempts, and checks when it
 * retries, when it stops and what it leaves in its receipt and log. A stop goes in through
 * handleStreamStop. True means the controller has taken it and will report through its callbacks,
 * and false leaves the meeting's end to the caller. From there time moves in small steps, and
 * after each one the posted events are run so that waits and attempts resume. The expected times
 * come from back-off delays of 0.5, 1, 2, 4 and then 5 s, a 10 s limit on one attempt and a 30 s
 * budget for starting another.
 */
#include "meeting/capture/SystemStreamRestartController.h"

#include "audio/power/AwakeTime.h"
#include "core/CancelledError.h"
#include "core/TimerSleep.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FakeHold.h"
#include "fakes/meeting/FakeSystemAudioCapture.h"
#include "meeting/capture/SystemAudioCapture.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace streamrestarttest {

using Controller = MeetingSystemStreamRestartController;
using Decision = MeetingSystemStreamStopDecision;
using EndReason = MeetingSystemStreamStopDecision::EndReason;
using GiveUpReason = MeetingSystemStreamGiveUpReason;

std::exception_ptr streamStop(int code) {
    return std::make_exception_ptr(SystemAudioStreamError(code, u"scripted"_s));
}

// Empty when the error is not a SystemAudioStreamError, so comparing the result with a number also
// checks the error's type.
std::optional<qint64> streamCodeOf(const std::exception_ptr& error) {
    std::optional<qint64> code;
    visitError(error, [&code](const std::exception& held) {
        if (const auto* stream = dynamic_cast<const SystemAudioStreamError*>(&held))
            code = stream->code();
    });
    return code;
}

// One scripted restart attempt: it ends after `seconds` of awake time by
// succeeding (no error) or throwing `error`. A hanging one ends only when
// its attempt cancels it; one that ignores the cancel ends at its time.
struct RestartStep {
    // Keep this a multiple of 0.125 s, the step of RestartRig::advance(), or the attempt ends at a
    // later step than the script says.
    double seconds = 0;
    std::exception_ptr error;
    // Checked first by runRestartStep(), so the duration, the error and ignoresCancel have no
    // effect on a hanging step.
    bool hangs = false;
    bool ignoresCancel = false;
};

RestartStep succeeds(double seconds = 0) {
    return {seconds, nullptr, false, false};
}
RestartStep fails(std::exception_ptr error, double seconds = 0) {
    return {seconds, std::move(error), false, false};
}
RestartStep hangs() {
    return {0, nullptr, true, false};
}
// Built as a failure because the restart does throw here, yet the controller is expected to treat
// this kind as a recovery.
RestartStep stillRunning() {
    return fails(std::make_exception_ptr(SystemAudioRestartError(SystemAudioRestartError::Kind::streamStillRunning)));
}

// The step and the token are taken by value because the coroutine goes on after the caller's
// locals are gone. The clock and the counter are pointers and must outlive the attempt.
QCoro::Task<> runRestartStep(FakeClock* clock, RestartStep step, std::stop_token cancel, int* cancelled) {
    if (step.hangs) {
        // A day is far beyond the 40 s or so that a test lets pass, so in practice the cancel is
        // what ends this wait.
        QCoro::Task<> waiting = sleepOnTimer(*clock, 24h, cancel);
        co_await std::move(waiting);
        // Reached when the cancelled sleep returns normally. The count therefore covers hanging
        // attempts that were cancelled, not timed ones.
        ++*cancelled;
        throw CancelledError();
    }
    if (step.seconds > 0) {
        const auto delay = std::chrono::milliseconds(std::llround(step.seconds * 1000));
        // A default stop_token can never be asked to stop, so the wait runs its full time. With
        // the real token a cancel cuts the wait short, and the step then still succeeds or throws
        // as scripted, without being counted as cancelled.
        QCoro::Task<> waiting = sleepOnTimer(*clock, delay, step.ignoresCancel ? std::stop_token() : cancel);
        co_await std::move(waiting);
    }
    if (step.error)
        std::rethrow_exception(step.error);
}

// Takes no stop token, so cancelling the back-off has no effect on it. The bool gives it the same
// task type as the awake sleep it replaces in RestartRig::dependencies().
QCoro::Task<bool> waitOnHold(FakeHold* hold) {
    co_await hold->wait();
    co_return true;
}

class ScriptedAccess final : public ScreenCaptureAccess {
public:
    // Read on every call, so a test can withdraw access between two stops.
    bool granted = true;
    bool preflight() const override { return granted; }
    bool request() const override { return granted; }
    bool openSettings() const override { return false; }
};

// A controller on a fake awake clock whose restarts follow a script (with
// nothing scripted an attempt fails as "not running"); records what it
// reported. Time moves only through advance(), in eighths of a second so
// that every delay of the schedule falls on a step.
struct RestartRig {
    // Declared ahead of the controller, which is given a reference to it and whose dependencies
    // read it.
    FakeClock clock;
    // The access check reads this anew each time it is called, so clearing it during an episode
    // affects the next attempt.
    bool granted = true;
    // Each attempt takes one step from the front. Tests that expect no further attempt also check
    // attemptTimes, since an empty script would still answer.
    std::deque<RestartStep> steps;
    // Seconds after the last stop at which each attempt began.
    std::vector<double> attemptTimes;
    // Passed by address to the running attempts, so the rig must stay where it was built.
    int cancelledRestarts = 0;
    // Set by stop() alone. Stops sent straight to the controller during an episode leave it as it
    // is, so attemptTimes stays measured from the stop that began the episode.
    double stoppedAt = 0;
    // When set, the back-off waits never end (nor heed a cancel).
    FakeHold* stuckSleep = nullptr;

    int restartingCalls = 0;
    std::vector<std::pair<int, double>> recoveries;
    struct GaveUp {
        std::exception_ptr error;
        GiveUpReason reason;
    };
    std::vector<GaveUp> giveUps;
    LogCapture log;

    // Declared last so that it is destroyed first, while the clock, the script and the counters
    // its lambdas use still exist.
    std::unique_ptr<Controller> controller;

    // dependencies() runs while the rig is still being built. That works because the members it
    // reads are declared before the controller.
    RestartRig() : controller(std::make_unique<Controller>(dependencies(), clock)) {
        controller->onRestarting = [this] { ++restartingCalls; };
        controller->onRecovered = [this](int attempts, double elapsed) { recoveries.emplace_back(attempts, elapsed); };
        controller->onGaveUp = [this](std::exception_ptr error, GiveUpReason reason) {
            giveUps.push_back({std::move(error), reason});
        };
    }

    // The entries are matched by position: access check, restart, back-off sleep, current time,
    // and a second sleep. The second sleep stays on the fake clock even when stuckSleep is set, so
    // a limit timed with it can still run out while the back-off is stuck.
    Controller::Dependencies dependencies() {
        const AwakeClock awake{clock, clock};
        // Captures the awake clock by value, because the returned functions are called long after
        // this local is gone.
        const auto awakeSleep = [awake](double seconds, std::stop_token cancel) {
            return sleepForAwakeTime(awake, seconds, std::move(cancel));
        };
        return {
            [this] { return granted; },
            [this](std::stop_token cancel) {
                // Noted before the coroutine is made, so this is the time the attempt began, not
                // the time it ended.
                attemptTimes.push_back(sinceStop());
                RestartStep step = fails(
                    std::make_exception_ptr(SystemAudioRestartError(SystemAudioRestartError::Kind::notRunning)));
                if (!steps.empty()) {
                    step = steps.front();
                    steps.pop_front();
                }
                return runRestartStep(&clock, step, std::move(cancel), &cancelledRestarts);
            },
            [this, awakeSleep](double seconds, std::stop_token cancel) {
                // stuckSleep is looked at when a back-off begins, so it has to be set before the
                // stop that starts the episode.
                return stuckSleep ? waitOnHold(stuckSleep) : awakeSleep(seconds, std::move(cancel));
            },
            [this] { return clock.monotonicSeconds(); },
            awakeSleep,
        };
    }

    bool stop(std::exception_ptr error) {
        // Taken before the controller hears of the stop, so that times are counted from the same
        // moment as its first delay.
        stoppedAt = clock.monotonicSeconds();
        return controller->handleStreamStop(std::move(error));
    }
    bool stop(int code) { return stop(streamStop(code)); }

    double sinceStop() const { return clock.monotonicSeconds() - stoppedAt; }

    // Resumptions arrive as posted events, and each may post the next.
    static void settle() {
        for (int pass = 0; pass < 12; ++pass)
            QCoreApplication::sendPostedEvents();
    }

    void advance(double seconds) {
        // Runs what is already posted at the present time. Otherwise a wait about to begin would
        // start one step late and shift every later time in the test.
        settle();
        // Goes in steps of 0.125 s and settles after each, because the end of one wait starts the
        // next: a single jump of 3.5 s would start the second delay at 3.5 instead of 0.5. A time
        // of 10.375 s gives 83 steps, and one that is not a multiple of 0.125 is rounded to the
        // nearest step.
        for (long step = std::lround(seconds * 8); step > 0; --step) {
            clock.advance(125ms);
            settle();
        }
    }

    // Keeps the tag on each line, whereas callers of count() leave it out.
    QStringList lines() const {
        QStringList restart;
        for (const QString& line : log.lines()) {
            if (line.startsWith(u"[SystemStreamRestart]"_s))
                restart.append(line);
        }
        return restart;
    }
    int count(const QString& message) const { return log.count(u"[SystemStreamRestart] "_s + message); }

    // Gives a default receipt when the controller has none. A test that must tell "no receipt"
    // from an empty one asks the controller itself.
    MeetingSystemStreamInterruptionReceipt receipt() const {
        return controller->receipt().value_or(MeetingSystemStreamInterruptionReceipt{});
    }
};

// The table fixes the order of the checks. A domain other than exactly "sck" is unknown whatever
// the code or access. Then -3817 counts as the user's stop even without access, then -3801 or
// missing access means permission, and the code decides last. So -3803 is a permission stop when
// access is denied and not transient when it is granted.
TEST(MeetingSystemStreamStopDecision, restartsOnlyTransientStreamStopsWhileAccessIsGranted) {
    struct Case {
        QString domain;
        qint64 code;
        bool granted;
        Decision expected;
    };
    const Decision restart = Decision::restart();
    const auto end = [](EndReason reason) { return Decision::endMeeting(reason); };
    std::vector<Case> cases = {
        {u"std::runtime_error"_s, -3805, true, end(EndReason::unknown)},
        {u"SystemAudioRestartError"_s, -3817, false, end(EndReason::unknown)},
        {u"SCK"_s, -3805, true, end(EndReason::unknown)},
        {u"sck"_s, -3817, true, end(EndReason::userStopped)},
        {u"sck"_s, -3817, false, end(EndReason::userStopped)},
        {u"sck"_s, -3801, true, end(EndReason::permission)},
        {u"sck"_s, -3805, false, end(EndReason::permission)},
        {u"sck"_s, -3803, false, end(EndReason::permission)},
        {u"sck"_s, -3800, true, end(EndReason::unknown)},
        {u"sck"_s, -3825, true, end(EndReason::unknown)},
        {u"sck"_s, 0, true, end(EndReason::unknown)},
    };
    // Together with the next list and the rows for -3801 and -3817, this covers each code from
    // -3801 to -3824 once. The codes on either side, -3800 and -3825, are unknown.
    for (const qint64 code : {-3802, -3804, -3805, -3811, -3813, -3814, -3815, -3818, -3819, -3821})
        cases.push_back({u"sck"_s, code, true, restart});
    for (const qint64 code : {-3803, -3806, -3807, -3808, -3809, -3810, -3812, -3816, -3820, -3822, -3823, -3824})
        cases.push_back({u"sck"_s, code, true, end(EndReason::notTransient)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain.toStdString() + " " + std::to_string(c.code) + (c.granted ? " granted" : " denied"));
        EXPECT_EQ(Decision::decide(c.domain, c.code, c.granted), c.expected);
    }
    // The raw texts go into the log and are read back, so each must survive the round trip. The
    // enumerator's own spelling is not accepted in their place.
    for (const auto& [reason, raw] : {std::pair{EndReason::userStopped, "user_stopped"},
                                      std::pair{EndReason::permission, "permission"},
                                      std::pair{EndReason::notTransient, "not_transient"},
                                      std::pair{EndReason::unknown, "unknown"}}) {
        EXPECT_EQ(rawText(reason), QString::fromLatin1(raw));
        EXPECT_EQ(meetingSystemStreamEndReasonFromRaw(QString::fromLatin1(raw)), reason);
    }
    EXPECT_FALSE(meetingSystemStreamEndReasonFromRaw(u"userStopped"));
}

// A refused stop must leave no trace but its log line. A receipt or a callback here would tell the
// owner about an episode that never began.
TEST(MeetingSystemStreamRestartController, leavesStopsThatCannotBeRestartedToTheOwner) {
    struct Case {
        std::exception_ptr error;
        bool granted;
        const char* reason;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("not a stream error")), true, "unknown"},
        {std::make_exception_ptr(SystemAudioRestartError(SystemAudioRestartError::Kind::stopped)), true, "unknown"},
        {streamStop(-3805), false, "permission"},
        {streamStop(-3801), true, "permission"},
        {streamStop(-3817), true, "user_stopped"},
        {streamStop(-3803), true, "not_transient"},
        {streamStop(-3800), true, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RestartRig rig;
        rig.granted = c.granted;
        EXPECT_FALSE(rig.stop(c.error));
        EXPECT_EQ(rig.lines(), QStringList{u"[SystemStreamRestart] stop is not restartable ("_s +
                                           QString::fromLatin1(c.reason) + u") — ending the meeting as before"_s});
        // One second is past the first delay of 0.5 s, so an attempt scheduled by mistake would
        // have shown itself.
        rig.advance(1);
        EXPECT_FALSE(rig.controller->isRestarting());
        EXPECT_FALSE(rig.controller->receipt());
        EXPECT_EQ(rig.restartingCalls, 0);
        EXPECT_TRUE(rig.attemptTimes.empty());
        EXPECT_TRUE(rig.giveUps.empty());
    }
}

// Delays of 0.5, 1, 2, 4, 5, 5, 5 and 5 s put the eighth attempt at 27.5 when failures are
// immediate. If that attempt hangs, it gets its full 10 s and ends at 37.5. The 30 s budget is
// weighed before a delay and does not cut off an attempt that is already running.
TEST(MeetingSystemStreamRestartController, retriesOnTheBackOffScheduleUntilTheEighthAttemptFails) {
    struct Case {
        RestartStep last;
        GiveUpReason reason;
        double givesUpAt;
    };
    const Case cases[] = {
        {fails(streamStop(-3811)), GiveUpReason::attemptsExhausted, 27.5},
        {hangs(), GiveUpReason::attemptTimeout, 37.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.reason).toStdString());
        RestartRig rig;
        rig.steps.assign(7, fails(streamStop(-3811)));
        rig.steps.push_back(c.last);
        EXPECT_TRUE(rig.stop(-3805));
        EXPECT_TRUE(rig.controller->isRestarting());
        EXPECT_EQ(rig.restartingCalls, 1);
        EXPECT_EQ(rig.count(u"stream stopped (sck:-3805) — keeping the meeting, restarting (episode 1)"_s), 1);

        // Stops one step short, so that giving up too early fails the test as surely as giving up
        // too late.
        rig.advance(c.givesUpAt - 0.125);
        EXPECT_TRUE(rig.giveUps.empty());
        rig.advance(0.125);
        EXPECT_EQ(rig.attemptTimes, (std::vector<double>{0.5, 1.5, 3.5, 7.5, 12.5, 17.5, 22.5, 27.5}));
        ASSERT_EQ(rig.giveUps.size(), 1u);
        EXPECT_EQ(rig.giveUps[0].reason, c.reason);
        // The owner records the stop that began the episode, not the attempts' errors.
        EXPECT_EQ(streamCodeOf(rig.giveUps[0].error), -3805);
        EXPECT_FALSE(rig.controller->isRestarting());
        EXPECT_EQ(rig.count(u"attempt 1 failed: sck:-3811"_s), 1);
        EXPECT_EQ(rig.count(u"giving up ("_s + rawText(c.reason) + u") — ending the meeting as before"_s), 1);

        // Compared as a whole, so the fields not set here must still have their defaults. The last
        // error code is that of the stop, -3805, although every scripted failure carried -3811.
        MeetingSystemStreamInterruptionReceipt expected;
        expected.interruptions = 1;
        expected.lastErrorCode = -3805;
        expected.gaveUp = true;
        expected.gaveUpReason = rawText(c.reason);
        if (c.reason == GiveUpReason::attemptTimeout)
            expected.attemptTimeouts = 1;
        EXPECT_EQ(rig.receipt(), expected);

        // Long enough for a leftover delay or time-out to fire and show up as a ninth attempt or a
        // second report.
        rig.advance(40);
        EXPECT_EQ(rig.attemptTimes.size(), 8u);
        EXPECT_EQ(rig.giveUps.size(), 1u);
        EXPECT_TRUE(rig.recoveries.empty());
    }
}

// The third attempt falls at 0.5 + 1 + 2 = 3.5 s. Finding a stream already running has to end the
// episode just as a success does, since the meeting has its sound again.
TEST(MeetingSystemStreamRestartController, recoversWhenAnAttemptSucceedsOrFindsAStreamRunning) {
    struct Case {
        RestartStep third;
        QString line;
    };
    const Case cases[] = {
        {succeeds(), u"restarted after 3 attempt(s), 3.5 s"_s},
        {stillRunning(), u"attempt 3: a stream from an earlier attempt is already running — recovered after 3.5 s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        RestartRig rig;
        rig.steps = {fails(streamStop(-3805)), fails(streamStop(-3815)), c.third};
        ASSERT_TRUE(rig.stop(-3815));
        rig.advance(3.5);
        EXPECT_EQ(rig.recoveries, (std::vector<std::pair<int, double>>{{3, 3.5}}));
        EXPECT_EQ(rig.count(c.line), 1);
        EXPECT_FALSE(rig.controller->isRestarting());
        EXPECT_TRUE(rig.giveUps.empty());
        const MeetingSystemStreamInterruptionReceipt receipt = rig.receipt();
        EXPECT_EQ(receipt.interruptions, 1);
        EXPECT_EQ(receipt.recovered, 1);
        EXPECT_FALSE(receipt.gaveUp);
        EXPECT_EQ(receipt.lastErrorCode, -3815);
        rig.advance(30);
        EXPECT_EQ(rig.attemptTimes.size(), 3u);
    }
}

TEST(MeetingSystemStreamRestartController, givesUpWhenTheNextDelayWouldPassTheBudget) {
    // Each attempt takes 2 s to fail: attempts at 0.5, 3.5, 7.5, 13.5, 20.5
    // and 27.5; the sixth fails at 29.5, when a 5 s delay would pass 30 s.
    RestartRig rig;
    // Two more steps than are used, so that the budget and not an empty script ends the episode:
    // 29.5 + 5 = 34.5 is past 30.
    rig.steps.assign(8, fails(streamStop(-3811), 2));
    ASSERT_TRUE(rig.stop(-3811));
    rig.advance(29.375);
    EXPECT_TRUE(rig.giveUps.empty());
    rig.advance(0.125);
    EXPECT_EQ(rig.attemptTimes, (std::vector<double>{0.5, 3.5, 7.5, 13.5, 20.5, 27.5}));
    ASSERT_EQ(rig.giveUps.size(), 1u);
    EXPECT_EQ(rig.giveUps[0].reason, GiveUpReason::budget);
    EXPECT_EQ(rig.receipt().gaveUpReason, u"budget"_s);
}

// The budget ends this episode too, but the reason names the time-out because the last attempt had
// timed out. In the test above the last attempt failed by itself, and the reason is the budget.
TEST(MeetingSystemStreamRestartController, cancelsHungAttemptsAndGivesUpAtTheBudgetWithTheTimeOutAsReason) {
    // Attempts at 0.5, 11.5 and 23.5, each cancelled 10 s later; after the
    // third a 4 s delay would pass the budget.
    RestartRig rig;
    rig.steps.assign(8, hangs());
    ASSERT_TRUE(rig.stop(-3805));
    // One step before the first attempt, begun at 0.5, reaches its 10 s limit.
    rig.advance(10.375);
    EXPECT_EQ(rig.cancelledRestarts, 0);
    rig.advance(0.125);
    EXPECT_EQ(rig.cancelledRestarts, 1);
    EXPECT_EQ(rig.count(u"attempt 1 did not finish in 10 s — counted as failed, cancelled"_s), 1);
    EXPECT_EQ(rig.receipt().attemptTimeouts, 1);
    // From 10.5 to 33.5, where the third attempt times out. It began within the budget and so was
    // allowed to run past 30 s.
    rig.advance(23);
    EXPECT_EQ(rig.attemptTimes, (std::vector<double>{0.5, 11.5, 23.5}));
    EXPECT_EQ(rig.cancelledRestarts, 3);
    ASSERT_EQ(rig.giveUps.size(), 1u);
    EXPECT_EQ(rig.giveUps[0].reason, GiveUpReason::attemptTimeout);
    EXPECT_EQ(rig.receipt().attemptTimeouts, 3);
    EXPECT_EQ(rig.receipt().gaveUpReason, u"attempt_timeout"_s);
}

TEST(MeetingSystemStreamRestartController, dropsARestartThatSucceedsAfterItsTimeOut) {
    RestartRig rig;
    // Begins at 0.5 and is given up at 10.5. Without ignoresCancel the cancel would end it there,
    // and no late result would arrive.
    RestartStep late = succeeds(12);
    late.ignoresCancel = true;
    // The late success lands at 12.5, while the second attempt (11.5 to
    // 13.5) is still running.
    rig.steps = {late, fails(streamStop(-3811), 2), succeeds()};
    ASSERT_TRUE(rig.stop(-3805));
    // Falls after the late success at 12.5 and before the second attempt fails at 13.5. If the old
    // result were taken for the current attempt's, a recovery would be recorded here.
    rig.advance(13);
    EXPECT_TRUE(rig.recoveries.empty());
    EXPECT_TRUE(rig.controller->isRestarting());
    rig.advance(2.5);
    EXPECT_EQ(rig.attemptTimes, (std::vector<double>{0.5, 11.5, 15.5}));
    EXPECT_EQ(rig.recoveries, (std::vector<std::pair<int, double>>{{3, 15.5}}));
    EXPECT_EQ(rig.receipt().recovered, 1);
    EXPECT_EQ(rig.receipt().attemptTimeouts, 1);
}

// The scripted restarts succeed, but a stream that stopped in the meantime is no recovery. The
// first attempt runs from 0.5 to 1.5 with a stop at 1, and the second from 2.5 to 3.5 with a stop
// at 3. Each verdict waits until the attempt ends, and the next back-off delay is counted from
// there.
TEST(MeetingSystemStreamRestartController, countsAnAttemptAsFailedWhenTheStreamStopsWhileItRuns) {
    RestartRig rig;
    rig.steps = {succeeds(1), succeeds(1), succeeds()};
    ASSERT_TRUE(rig.stop(-3805));
    rig.advance(1);
    // Mid-attempt: a stream stop and a stop of another kind are both absorbed.
    EXPECT_TRUE(rig.controller->handleStreamStop(streamStop(-3802)));
    EXPECT_EQ(rig.count(u"stream stopped (sck:-3802) while restarting — that attempt counts as failed"_s), 1);
    rig.advance(0.5);
    EXPECT_EQ(rig.receipt().stoppedWhileRestarting, 1);
    EXPECT_EQ(rig.count(u"attempt 1: the new stream stopped before the attempt finished — retrying"_s), 1);
    EXPECT_TRUE(rig.recoveries.empty());

    rig.advance(1.5);
    ASSERT_EQ(rig.attemptTimes.size(), 2u);
    EXPECT_EQ(rig.attemptTimes[1], 2.5);
    // The same error would be refused outside an episode. During an attempt it only spoils that
    // attempt, and it is logged by type name with code 0.
    EXPECT_TRUE(rig.controller->handleStreamStop(std::make_exception_ptr(std::runtime_error("elsewhere"))));
    EXPECT_EQ(
        rig.count(u"stream stopped (std::runtime_error:0) while restarting — that attempt counts as failed"_s), 1);
    rig.advance(0.5);
    EXPECT_EQ(rig.receipt().stoppedWhileRestarting, 2);
    // After the second attempt the delay is 2 s.
    rig.advance(2);
    EXPECT_EQ(rig.attemptTimes, (std::vector<double>{0.5, 2.5, 5.5}));
    EXPECT_EQ(rig.recoveries, (std::vector<std::pair<int, double>>{{3, 5.5}}));
    const MeetingSystemStreamInterruptionReceipt receipt = rig.receipt();
    // Stops during an episode belong to it: they open no new one and do not replace the error code
    // of the first.
    EXPECT_EQ(receipt.interruptions, 1);
    EXPECT_EQ(receipt.recovered, 1);
    EXPECT_EQ(receipt.lastErrorCode, -3805);
    EXPECT_EQ(rig.restartingCalls, 1);
}

// The stop is answered with true although the episode ends, because the owner hears of it through
// onGaveUp. The error passed on is this new stop's and not the one that began the episode.
TEST(MeetingSystemStreamRestartController, endsTheEpisodeWhenTheUserOrAccessStopsTheStreamDuringIt) {
    struct Case {
        int code;
        GiveUpReason reason;
        QString line;
    };
    const Case cases[] = {
        {-3817, GiveUpReason::userStopped, u"user_stopped (-3817) while restarting — ending the meeting as before"_s},
        {-3801, GiveUpReason::permission, u"permission (-3801) while restarting — ending the meeting as before"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RestartRig rig;
        rig.steps = {hangs()};
        ASSERT_TRUE(rig.stop(-3805));
        rig.advance(1);
        EXPECT_TRUE(rig.controller->handleStreamStop(streamStop(c.code)));
        EXPECT_EQ(rig.count(c.line), 1);
        ASSERT_EQ(rig.giveUps.size(), 1u);
        EXPECT_EQ(rig.giveUps[0].reason, c.reason);
        EXPECT_EQ(streamCodeOf(rig.giveUps[0].error), c.code);
        EXPECT_FALSE(rig.controller->isRestarting());
        // Well past the hung attempt's 10 s limit, to show that the cancelled attempt is neither
        // counted as a time-out nor followed by another.
        rig.advance(40);
        EXPECT_EQ(rig.cancelledRestarts, 1);
        EXPECT_EQ(rig.attemptTimes.size(), 1u);
        EXPECT_EQ(rig.giveUps.size(), 1u);
        EXPECT_EQ(rig.receipt().gaveUpReason, rawText(c.reason));
        EXPECT_FALSE(rig.receipt().attemptTimeouts);
    }
}

// The reported error depends on how the episode was lost. Lost access passes on the stop that
// began it, -3805, even when the attempt itself failed with -3801. An attempt that fails with
// -3817 has its own error reported.
TEST(MeetingSystemStreamRestartController, givesUpOnLostAccessWithoutCallingTheStreamAgain) {
    struct Case {
        RestartStep first;
        bool revokeAfterFirst;
        GiveUpReason reason;
        std::optional<qint64> reportedCode;
        QString line;
    };
    const Case cases[] = {
        // Revoked between two attempts: the second never reaches the stream.
        {fails(streamStop(-3811)), true, GiveUpReason::permission, -3805,
         u"attempt 2: Screen Recording preflight is false — giving up without calling ScreenCaptureKit"_s},
        // The attempt's own failure settles it: access gone, or the server
        // stopped the new stream (then its own error is reported).
        {fails(streamStop(-3801)), false, GiveUpReason::permission, -3805, u"attempt 1 failed: sck:-3801"_s},
        {fails(streamStop(-3817)), false, GiveUpReason::userStopped, -3817, u"attempt 1 failed: sck:-3817"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        RestartRig rig;
        rig.steps = {c.first};
        ASSERT_TRUE(rig.stop(-3805));
        // Lets the first attempt begin and fail before access is withdrawn, so that the check
        // ahead of the second attempt, due at 1.5, is the one that sees it.
        rig.advance(0.5);
        if (c.revokeAfterFirst)
            rig.granted = false;
        rig.advance(10);
        EXPECT_EQ(rig.attemptTimes.size(), 1u);
        EXPECT_EQ(rig.count(c.line), 1);
        ASSERT_EQ(rig.giveUps.size(), 1u);
        EXPECT_EQ(rig.giveUps[0].reason, c.reason);
        EXPECT_EQ(streamCodeOf(rig.giveUps[0].error), c.reportedCode);
        EXPECT_FALSE(rig.controller->isRestarting());
    }
}

// Recovered episodes count towards the limit as well. The eleventh stop is refused by returning
// false, so onGaveUp must stay silent or the owner would be told twice.
TEST(MeetingSystemStreamRestartController, refusesTheEleventhEpisodeOfAMeetingWithoutCallingTheOwner) {
    RestartRig rig;
    for (int episode = 1; episode <= 10; ++episode) {
        rig.steps.push_back(succeeds());
        ASSERT_TRUE(rig.stop(-3805));
        rig.advance(0.5);
        ASSERT_EQ(rig.recoveries.size(), static_cast<size_t>(episode));
    }
    EXPECT_EQ(rig.count(u"stream stopped (sck:-3805) — keeping the meeting, restarting (episode 10)"_s), 1);
    EXPECT_FALSE(rig.stop(-3815));
    EXPECT_EQ(rig.count(u"10 interruptions already this meeting — ending the meeting as before"_s), 1);
    EXPECT_TRUE(rig.giveUps.empty());
    EXPECT_EQ(rig.restartingCalls, 10);
    MeetingSystemStreamInterruptionReceipt expected;
    // The refused stop does not raise the number of interruptions, but its code, -3815, does
    // replace the last one.
    expected.interruptions = 10;
    expected.recovered = 10;
    expected.lastErrorCode = -3815;
    expected.gaveUp = true;
    expected.gaveUpReason = u"too_many_episodes"_s;
    EXPECT_EQ(rig.receipt(), expected);

    // A new capture starts over.
    rig.controller->reset();
    EXPECT_FALSE(rig.controller->receipt());
    EXPECT_EQ(rig.controller->episodes(), 0);
    EXPECT_TRUE(rig.stop(-3815));
    EXPECT_EQ(rig.receipt().interruptions, 1);
    EXPECT_FALSE(rig.receipt().gaveUp);
}

// One NaN or infinity would spoil the sum for good, so such values are dropped, as are zero and
// negatives, and none of them creates a receipt. A real gap creates one even when no stream has
// stopped. The sum can be compared exactly because 0.25 and 0.5 have exact binary forms.
TEST(MeetingSystemStreamRestartController, addsOnlyRealSilenceGapsToTheReceipt) {
    RestartRig rig;
    for (const double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        rig.controller->noteSilencePadded(seconds);
    EXPECT_FALSE(rig.controller->receipt());
    rig.controller->noteSilencePadded(0.25);
    rig.controller->noteSilencePadded(0.25);
    EXPECT_EQ(rig.receipt().gapSeconds, 0.5);
    EXPECT_EQ(rig.receipt().interruptions, 0);
}

// Apart from "pad_write_failed", the texts tried here all come out as the timeline reason. The
// error passed on is the last episode's stop if there was one, even after a recovery. With no stop
// at all it is a stream error with code -3821.
TEST(MeetingSystemStreamRestartController, givesUpWhenTheTimelineRefusesTheRestartedStream) {
    struct Case {
        QString reason;
        bool duringEpisode;
        GiveUpReason expected;
        qint64 reportedCode;
    };
    const Case cases[] = {
        {u"pad_write_failed"_s, false, GiveUpReason::padWriteFailed, -3805},
        {u"timeline"_s, false, GiveUpReason::timeline, -3805},
        {u"timestamps do not line up"_s, true, GiveUpReason::timeline, -3805},
        {u"timeline"_s, false, GiveUpReason::timeline, -3821},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        RestartRig rig;
        // The expected code tells the cases apart: -3821 is the one case in which no stop came
        // first.
        const bool afterAnEpisode = c.reportedCode == -3805;
        if (afterAnEpisode) {
            rig.steps = {c.duringEpisode ? hangs() : succeeds()};
            ASSERT_TRUE(rig.stop(-3805));
            rig.advance(1);
            // At 1 s the hanging attempt is still running, while the successful one recovered at
            // 0.5.
            ASSERT_EQ(rig.controller->isRestarting(), c.duringEpisode);
        }
        rig.controller->timelineRejected(c.reason);
        ASSERT_EQ(rig.giveUps.size(), 1u);
        EXPECT_EQ(rig.giveUps[0].reason, c.expected);
        EXPECT_EQ(streamCodeOf(rig.giveUps[0].error), c.reportedCode);
        EXPECT_FALSE(rig.controller->isRestarting());
        EXPECT_EQ(rig.receipt().gaveUp, true);
        EXPECT_EQ(rig.receipt().gaveUpReason, rawText(c.expected));
        rig.advance(30);
        EXPECT_EQ(rig.attemptTimes.size(), afterAnEpisode ? 1u : 0u);
        EXPECT_EQ(rig.giveUps.size(), 1u);
        // A recovery made before the rejection stays recorded, and giving up does not take it
        // back.
        EXPECT_TRUE(rig.recoveries.size() == (afterAnEpisode && !c.duringEpisode ? 1u : 0u));
    }
}

// With nothing running, the call must return without leaving a receipt or a log line. During an
// episode the reason is recorded but gaveUp stays false and onGaveUp is not called, because the
// meeting was already ending.
TEST(MeetingSystemStreamRestartController, meetingStopAbandonsARunningEpisodeAndWaitsForIt) {
    RestartRig rig;
    runTask(rig.controller->meetingStopped(5));
    EXPECT_FALSE(rig.controller->receipt());
    EXPECT_TRUE(rig.lines().isEmpty());

    rig.steps = {hangs()};
    ASSERT_TRUE(rig.stop(-3805));
    rig.advance(1);
    // Nothing moves the clock: the cancelled attempt ends the episode by itself.
    runTask(rig.controller->meetingStopped(5));
    EXPECT_EQ(rig.cancelledRestarts, 1);
    EXPECT_EQ(rig.count(u"meeting stopped while reconnecting"_s), 1);
    EXPECT_FALSE(rig.controller->isRestarting());
    const MeetingSystemStreamInterruptionReceipt receipt = rig.receipt();
    EXPECT_EQ(receipt.gaveUpReason, u"meeting_stopped"_s);
    EXPECT_FALSE(receipt.gaveUp);
    EXPECT_EQ(receipt.interruptions, 1);
    rig.advance(40);
    EXPECT_EQ(rig.attemptTimes.size(), 1u);
    EXPECT_TRUE(rig.giveUps.empty());
    EXPECT_TRUE(rig.recoveries.empty());
}

// The stuck back-off ignores its cancel, so waiting for the episode alone would not end. The wait
// has to finish at its 5 s limit, no sooner and no later.
TEST(MeetingSystemStreamRestartController, meetingStopWaitsNoLongerThanItWasGiven) {
    RestartRig rig;
    FakeHold stuck;
    stuck.arm();
    rig.stuckSleep = &stuck;
    ASSERT_TRUE(rig.stop(-3805));
    // The controller is a parameter and not a capture: the lambda is a temporary, and its captures
    // would be gone by the time the coroutine resumes.
    RunningTask<bool> stopping([](Controller* controller) -> QCoro::Task<bool> {
        QCoro::Task<> stopped = controller->meetingStopped(5);
        co_await std::move(stopped);
        co_return true;
    }(rig.controller.get()));
    rig.advance(4.875);
    EXPECT_FALSE(stopping.done());
    rig.advance(0.125);
    EXPECT_TRUE(stopping.done());
    // Let the stuck wait go: the episode finds the meeting stopped and does nothing.
    stuck.release();
    rig.advance(1);
    EXPECT_TRUE(rig.attemptTimes.empty());
    EXPECT_TRUE(rig.giveUps.empty());
}

// Unlike a meeting stop, neither case leaves a receipt or reports a reason. The first ends a
// hanging attempt, the second a back-off delay.
TEST(MeetingSystemStreamRestartController, resetOrDestructionSilencesARunningEpisode) {
    {
        RestartRig rig;
        rig.steps = {hangs()};
        ASSERT_TRUE(rig.stop(-3805));
        rig.advance(1);
        rig.controller->reset();
        EXPECT_FALSE(rig.controller->isRestarting());
        EXPECT_FALSE(rig.controller->receipt());
        rig.advance(40);
        EXPECT_EQ(rig.cancelledRestarts, 1);
        EXPECT_EQ(rig.attemptTimes.size(), 1u);
        EXPECT_TRUE(rig.giveUps.empty());
        EXPECT_FALSE(rig.controller->receipt());
    }
    {
        RestartRig rig;
        ASSERT_TRUE(rig.stop(-3805));
        // This is the unique_ptr's reset() and destroys the controller, whereas the call through
        // the arrow above clears a controller that lives on. The clock then runs on past the
        // pending delay, which must find nothing to start.
        rig.controller.reset();
        rig.advance(40);
        EXPECT_TRUE(rig.attemptTimes.empty());
        EXPECT_TRUE(rig.giveUps.empty());
    }
}

// Uses the real set of dependencies in place of the rig's, to check that they reach the capture,
// the access check and the clock. All three are declared before the controller and so outlive it.
TEST(MeetingSystemStreamRestartController, liveDependenciesRestartTheCaptureOnTheAwakeClock) {
    FakeClock clock;
    FakeSystemAudioCapture capture;
    ScriptedAccess access;
    Controller controller(Controller::Dependencies::live(capture, access, AwakeClock{clock, clock}), clock);
    std::vector<GiveUpReason> reasons;
    controller.onGaveUp = [&reasons](std::exception_ptr, GiveUpReason reason) { reasons.push_back(reason); };
    LogCapture log;

    ASSERT_TRUE(controller.handleStreamStop(streamStop(-3805)));
    // 224 steps of 0.125 s make 28 s, half a second more than the eighth attempt needs at 27.5.
    for (int step = 0; step < 8 * 28; ++step) {
        clock.advance(125ms);
        RestartRig::settle();
    }
    // The fake capture's restart always answers "not running".
    EXPECT_EQ(capture.restarts, 8);
    EXPECT_EQ(log.count(u"[SystemStreamRestart] attempt 8 failed: SystemAudioRestartError:0"_s), 1);
    EXPECT_EQ(reasons, std::vector<GiveUpReason>{GiveUpReason::attemptsExhausted});

    controller.reset();
    // Withdrawn after the dependencies were made, so the refusal below shows that access is asked
    // for at each stop and not remembered.
    access.granted = false;
    EXPECT_FALSE(controller.handleStreamStop(streamStop(-3805)));
    EXPECT_EQ(log.count(u"[SystemStreamRestart] stop is not restartable (permission) — ending the meeting as before"_s),
              1);
}

} // namespace streamrestarttest
