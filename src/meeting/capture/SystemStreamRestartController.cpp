/*
 * Decides whether a stopped system audio stream ends the meeting or is restarted, and runs the
 * restart. handleStreamStop classifies the error and starts one detached episode coroutine, which
 * waits, tries a restart raced against a time-out, and repeats with growing delays until it
 * recovers or gives up. Coroutines may outlive the controller, so they hold a QPointer, shared
 * state and a generation number, and check these after each wait before they touch it. The outcome
 * goes into the receipt and then out through the callbacks.
 */
#include "meeting/capture/SystemStreamRestartController.h"

#include "audio/power/AwakeTime.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/RawText.h"
#include "core/TaskHandle.h"
#include "core/WithTimeout.h"
#include "meeting/capture/ErrorDomainAndCode.h"
#include "meeting/capture/SystemAudioCapture.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using StopEndReason = MeetingSystemStreamStopDecision::EndReason;

constexpr QStringView kRestartTag = u"SystemStreamRestart";
// The wait before the first attempt, doubled after each failed one up to the longest delay.
constexpr double kFirstRestartDelaySeconds = 0.5;
constexpr double kLongestRestartDelaySeconds = 5;

// The stream domain's codes, by what a stop with them means; the labels
// say what each code stands for. The sound server's layer ends a stream
// with -3805, -3811 and -3815 of these, and with -3801 and -3817 of the
// ending ones; the tables stay whole so that any layer's codes read alike.
struct RestartableStopCode {
    qint64 code;
    const char* label;
};
constexpr std::array kRestartableCodes = {
    RestartableStopCode{-3802, "failed_to_start"},
    RestartableStopCode{-3804, "application_connection_invalid"},
    RestartableStopCode{-3805, "application_connection_interrupted"},
    RestartableStopCode{-3811, "internal_error"},
    RestartableStopCode{-3813, "no_window_list"},
    RestartableStopCode{-3814, "no_display_list"},
    RestartableStopCode{-3815, "no_capture_source"},
    RestartableStopCode{-3818, "failed_to_start_audio_capture"},
    RestartableStopCode{-3819, "failed_to_stop_audio_capture"},
    RestartableStopCode{-3821, "system_stopped_stream"},
};

struct EndingStopCode {
    qint64 code;
    StopEndReason reason;
};
constexpr std::array kEndingCodes = {
    EndingStopCode{-3801, StopEndReason::permission},   EndingStopCode{-3817, StopEndReason::userStopped},
    EndingStopCode{-3803, StopEndReason::notTransient}, EndingStopCode{-3806, StopEndReason::notTransient},
    EndingStopCode{-3807, StopEndReason::notTransient}, EndingStopCode{-3808, StopEndReason::notTransient},
    EndingStopCode{-3809, StopEndReason::notTransient}, EndingStopCode{-3810, StopEndReason::notTransient},
    EndingStopCode{-3812, StopEndReason::notTransient}, EndingStopCode{-3816, StopEndReason::notTransient},
    EndingStopCode{-3820, StopEndReason::notTransient}, EndingStopCode{-3822, StopEndReason::notTransient},
    EndingStopCode{-3823, StopEndReason::notTransient}, EndingStopCode{-3824, StopEndReason::notTransient},
};

// The values that text can be parsed back into; a reason left out here would still be written by
// rawText but not read again.
constexpr std::array kEndReasons = {StopEndReason::userStopped, StopEndReason::permission, StopEndReason::notTransient,
                                    StopEndReason::unknown};

// The code a stream refused by its timeline stands for when no stop began
// an episode.
constexpr int kSystemStoppedStream = -3821;

bool isStreamErrorDomain(const ErrorDomainAndCode& facts) {
    return facts.domain == QLatin1String(SystemAudioStreamError::kDomain);
}

// True only for the restart's own refusal because a stream is already running; errors of other
// types give false.
bool isStillRunningRefusal(const std::exception_ptr& error) {
    bool stillRunning = false;
    visitError(error, [&stillRunning](const std::exception& held) {
        const auto* refusal = dynamic_cast<const SystemAudioRestartError*>(&held);
        stillRunning = refusal && refusal->kind() == SystemAudioRestartError::Kind::streamStillRunning;
    });
    return stillRunning;
}

QString restartSecondsText(double seconds) {
    return QString::number(seconds, 'f', 1);
}

void logRestart(const QString& message) {
    logLine(kRestartTag, message);
}

// Resolves the episode's end however its coroutine leaves.
struct EpisodeEndSignal {
    std::shared_ptr<OneShotResult<void>> ended;
    // A destructor does this because the episode has many early returns and may throw; one path
    // without it would leave meetingStopped waiting for its whole time-out.
    ~EpisodeEndSignal() { ended->resolve(); }
};

} // namespace

QString rawText(MeetingSystemStreamStopDecision::EndReason reason) {
    switch (reason) {
    case StopEndReason::userStopped:
        return u"user_stopped"_s;
    case StopEndReason::permission:
        return u"permission"_s;
    case StopEndReason::notTransient:
        return u"not_transient"_s;
    case StopEndReason::unknown:
        return u"unknown"_s;
    }
    // Reached only by a value that is none of the enumerators; the result is then a null string.
    return {};
}

std::optional<MeetingSystemStreamStopDecision::EndReason> meetingSystemStreamEndReasonFromRaw(QStringView raw) {
    return valueFromRawText<StopEndReason>(kEndReasons, raw, [](StopEndReason value) { return rawText(value); });
}

// The order of the checks matters. A foreign domain is settled first, since its numbers may
// coincide with codes of the stream domain. The two codes that name their own cause come before
// the access check, so a stop by the server is reported as userStopped even when access is missing
// too. Only then are the tables consulted, and a code found in neither ends the meeting as
// unknown.
MeetingSystemStreamStopDecision MeetingSystemStreamStopDecision::decide(QStringView domain, qint64 code,
                                                                        bool screenRecordingGranted) {
    if (domain != QLatin1String(SystemAudioStreamError::kDomain))
        return endMeeting(StopEndReason::unknown);
    if (code == SystemAudioStreamError::stoppedByServer)
        return endMeeting(StopEndReason::userStopped);
    if (code == SystemAudioStreamError::accessDenied)
        return endMeeting(StopEndReason::permission);
    // Without access a restart could not succeed, so even a restartable code ends here: -3805
    // gives permission when access is missing and a restart when it is granted.
    if (!screenRecordingGranted)
        return endMeeting(StopEndReason::permission);
    if (std::any_of(kRestartableCodes.begin(), kRestartableCodes.end(),
                    [code](const RestartableStopCode& entry) { return entry.code == code; }))
        return restart();
    for (const EndingStopCode& entry : kEndingCodes) {
        if (entry.code == code)
            return endMeeting(entry.reason);
    }
    return endMeeting(StopEndReason::unknown);
}

// One episode's task: cancelled to abandon it; `ended` resolves when its
// coroutine has left, so the capture stop can wait for it.
struct MeetingSystemStreamRestartController::Episode {
    TaskHandle handle;
    std::shared_ptr<OneShotResult<void>> ended = std::make_shared<OneShotResult<void>>();
};

// One attempt's race between the restart and its time-out; the first
// finish wins and later ones are dropped.
struct MeetingSystemStreamRestartController::AttemptRace {
    std::shared_ptr<OneShotResult<AttemptOutcome>> result = std::make_shared<OneShotResult<AttemptOutcome>>();
    std::stop_source work;
    std::stop_source timer;

    // Only the finish that wins stops the timer. The work is not stopped here: it has either ended
    // by itself or was told to stop by the timer or by the cancelled episode.
    void finish(AttemptOutcome outcome) {
        if (result->resolve(std::move(outcome)))
            timer.request_stop();
    }
};

MeetingSystemStreamRestartController::Dependencies
MeetingSystemStreamRestartController::Dependencies::live(SystemAudioCapture& capture, const ScreenCaptureAccess& access,
                                                         AwakeClock awake) {
    // Serves both as the pause between attempts and as the attempt's time-out, on the same awake
    // clock that measures the episode's budget. The capture and access objects are held by
    // reference, so they must outlive these dependencies and the copy each running episode keeps.
    const auto awakeSleep = [awake](double seconds, std::stop_token cancel) {
        return sleepForAwakeTime(awake, seconds, std::move(cancel));
    };
    return Dependencies{
        [&access] { return access.preflight(); },
        [&capture](std::stop_token cancel) { return capture.restartStream(std::move(cancel)); },
        awakeSleep,
        [awake] { return awake.now(); },
        awakeSleep,
    };
}

MeetingSystemStreamRestartController::MeetingSystemStreamRestartController(Dependencies dependencies,
                                                                           TimerSource& timers, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_timers(timers) {}

MeetingSystemStreamRestartController::~MeetingSystemStreamRestartController() {
    // The episode's tasks see the controller gone; cancelling also ends a
    // restart that is still running.
    cancelEpisode();
}

// Created on first need, so a meeting without interruptions or padding has no receipt at all.
MeetingSystemStreamInterruptionReceipt& MeetingSystemStreamRestartController::ensureReceipt() {
    if (!m_receipt)
        m_receipt.emplace();
    return *m_receipt;
}

void MeetingSystemStreamRestartController::cancelEpisode() {
    // The member is emptied before the cancel, so whatever the cancel sets off already finds no
    // current episode.
    if (const std::shared_ptr<Episode> episode = std::exchange(m_task, nullptr))
        episode->handle.cancel();
}

// Gives an episode the right to report its result. An episode from before a reset or a stop gets
// false and must stay silent. Dropping m_task cancels nothing, as the coroutine holds its own
// reference to the episode.
bool MeetingSystemStreamRestartController::finishEpisode(quint64 generation) {
    if (m_generation != generation)
        return false;
    m_isRestarting = false;
    m_task.reset();
    return true;
}

void MeetingSystemStreamRestartController::reset() {
    // Raised before the cancel, so that an episode resumed by it already counts as outdated.
    ++m_generation;
    cancelEpisode();
    m_isRestarting = false;
    m_stopSeenDuringAttempt = false;
    m_episodes = 0;
    m_episodeError = nullptr;
    m_receipt.reset();
}

// True means the controller has taken the stop over, either by restarting or by reporting the end
// through onGaveUp. False leaves it to the caller to end the meeting, and onGaveUp is not called
// in that case.
bool MeetingSystemStreamRestartController::handleStreamStop(std::exception_ptr error) {
    const bool wasRestarting = m_isRestarting;
    const bool granted = m_dependencies.preflight();
    const ErrorDomainAndCode facts = errorDomainAndCode(error);
    const MeetingSystemStreamStopDecision decision =
        MeetingSystemStreamStopDecision::decide(facts.domain, facts.code, granted);

    if (wasRestarting) {
        // During a restart only these two reasons end the meeting. Any other stop, even one that
        // would not be restartable by itself, is charged to the running attempt, because it may
        // come from a stream that attempt was just bringing up.
        if (decision.endReason == StopEndReason::userStopped || decision.endReason == StopEndReason::permission) {
            logRestart(rawText(*decision.endReason) + u" ("_s + QString::number(facts.code) +
                u") while restarting — ending the meeting as before"_s);
            // The running episode is made outdated before giveUp reports, so it cannot report a
            // second result later.
            ++m_generation;
            cancelEpisode();
            m_isRestarting = false;
            m_stopSeenDuringAttempt = false;
            giveUp(error, decision.endReason == StopEndReason::userStopped ? GiveUpReason::userStopped
                                                                       : GiveUpReason::permission);
            return true;
        }
        m_stopSeenDuringAttempt = true;
        logRestart(u"stream stopped ("_s + facts.domain + u':' + QString::number(facts.code) +
            u") while restarting — that attempt counts as failed"_s);
        return true;
    }

    if (!decision.isRestart()) {
        logRestart(u"stop is not restartable ("_s + rawText(*decision.endReason) +
                   u") — ending the meeting as before"_s);
        return false;
    }

    // Episodes are counted since the last reset, recovered ones included, so a stream that keeps
    // dropping out cannot be restarted without end.
    if (m_episodes >= kMaxEpisodes) {
        logRestart(QString::number(m_episodes) +
                   u" interruptions already this meeting — ending the meeting as before"_s);
        MeetingSystemStreamInterruptionReceipt& receipt = ensureReceipt();
        receipt.gaveUp = true;
        receipt.gaveUpReason = rawText(GiveUpReason::tooManyEpisodes);
        receipt.lastErrorCode = facts.code;
        return false;
    }

    ++m_episodes;
    // Kept after a recovery as well, because the timeline may refuse the restarted stream later
    // and timelineRejected then reports this error.
    m_episodeError = error;
    m_isRestarting = true;
    m_stopSeenDuringAttempt = false;
    MeetingSystemStreamInterruptionReceipt& receipt = ensureReceipt();
    ++receipt.interruptions;
    receipt.lastErrorCode = facts.code;
    // An earlier outcome does not apply to the new episode; the counters and the padded seconds
    // carry on.
    receipt.gaveUp.reset();
    receipt.gaveUpReason.reset();
    logRestart(u"stream stopped (sck:"_s + QString::number(facts.code) +
               u") — keeping the meeting, restarting (episode "_s + QString::number(m_episodes) + u')');

    // Noted before the callback runs, so that a reset made inside it can be told apart afterwards.
    const quint64 generation = m_generation;
    if (const std::function<void()> restarting = onRestarting)
        restarting();
    // The owner may have reset or stopped the capture from its callback.
    if (m_generation != generation || !m_isRestarting)
        return true;
    auto episode = std::make_shared<Episode>();
    // Stored before the coroutine is started: a QCoro task runs at once up to its first real
    // suspension, and an episode that ended that early would clear m_task before it was set.
    m_task = episode;
    // Detached: it ends by itself, and the capture stop waits for `ended`.
    runEpisode(QPointer<MeetingSystemStreamRestartController>(this), generation, error, episode);
    return true;
}

QCoro::Task<> MeetingSystemStreamRestartController::runEpisode(QPointer<MeetingSystemStreamRestartController> self,
                                                               quint64 generation, std::exception_ptr error,
                                                               std::shared_ptr<Episode> episode) {
    const EpisodeEndSignal endSignal{episode->ended};
    const std::stop_token stop = episode->handle.stopToken();
    if (!self)
        co_return;
    // A copy, so that nothing the episode awaits belongs to a controller
    // that may be gone when it resumes.
    const Dependencies dependencies = self->m_dependencies;
    // To be asked after each co_await, before the controller is used: meanwhile it may have been
    // destroyed, reset or stopped, or the episode cancelled.
    const auto isCurrent = [&self, &stop, generation] {
        return self && self->m_generation == generation && !stop.stop_requested();
    };
    // finishEpisode clears the restarting state first, so the owner's callback sees a controller
    // that is no longer restarting and may call back into it.
    const auto giveUpIfCurrent = [&self, generation](std::exception_ptr giveUpError, GiveUpReason reason) {
        if (self && self->finishEpisode(generation))
            self->giveUp(std::move(giveUpError), reason);
    };
    const auto recoverIfCurrent = [&self, generation](int attempts, double elapsed) {
        if (self && self->finishEpisode(generation))
            self->recordRecovery(attempts, elapsed);
    };

    try {
        const double start = dependencies.now();
        const auto elapsed = [&dependencies, start] { return dependencies.now() - start; };
        int attempt = 1;
        double delay = kFirstRestartDelaySeconds;
        bool lastTimedOut = false;
        // The coming delay is counted in advance, so a wait that would end beyond the budget is
        // not begun.
        if (elapsed() + delay > kEpisodeBudgetSeconds) {
            giveUpIfCurrent(error, GiveUpReason::budget);
            co_return;
        }
        for (;;) {
            QCoro::Task<bool> sleeping = dependencies.sleep(delay, stop);
            const bool slept = co_await std::move(sleeping);
            if (!slept || !isCurrent())
                co_return;

            // Asked anew before each attempt, since access can be withdrawn while the episode
            // sleeps.
            if (!dependencies.preflight()) {
                logRestart(u"attempt "_s + QString::number(attempt) +
                    u": Screen Recording preflight is false — giving up without calling ScreenCaptureKit"_s);
                giveUpIfCurrent(error, GiveUpReason::permission);
                co_return;
            }

            // Only a stop seen from here on counts against this attempt; one that arrived during
            // the delay concerns a stream the attempt replaces anyway.
            self->m_stopSeenDuringAttempt = false;
            QCoro::Task<AttemptOutcome> attempting = runBoundedAttempt(dependencies, stop);
            const AttemptOutcome outcome = co_await std::move(attempting);
            if (!isCurrent())
                co_return;

            MeetingSystemStreamRestartController& controller = *self;
            switch (outcome.result) {
            case AttemptResult::succeeded:
                // A restart that returned normally is not yet a recovery: the new stream may have
                // stopped before this coroutine resumed. Such a stop was only noted by
                // handleStreamStop, which starts no second episode, so it must be dealt with here
                // or the meeting would go on without system sound.
                if (!controller.m_stopSeenDuringAttempt) {
                    const double took = elapsed();
                    logRestart(u"restarted after "_s + QString::number(attempt) + u" attempt(s), "_s +
                               restartSecondsText(took) + u" s"_s);
                    recoverIfCurrent(attempt, took);
                    co_return;
                }
                controller.m_stopSeenDuringAttempt = false;
                {
                    MeetingSystemStreamInterruptionReceipt& receipt = controller.ensureReceipt();
                    // The counter stays empty until the first such stop, so none at all remains
                    // distinct from a number.
                    receipt.stoppedWhileRestarting = receipt.stoppedWhileRestarting.value_or(0) + 1;
                }
                logRestart(u"attempt "_s + QString::number(attempt) +
                    u": the new stream stopped before the attempt finished — retrying"_s);
                lastTimedOut = false;
                break;
            case AttemptResult::timedOut: {
                MeetingSystemStreamInterruptionReceipt& receipt = controller.ensureReceipt();
                receipt.attemptTimeouts = receipt.attemptTimeouts.value_or(0) + 1;
                logRestart(u"attempt "_s + QString::number(attempt) + u" did not finish in "_s +
                    QString::number(std::llround(kAttemptTimeoutSeconds)) + u" s — counted as failed, cancelled"_s);
                // Remembered for the reason given at the end: if attempts or budget run out right
                // after a time-out, attemptTimeout is reported. Any other kind of failure clears
                // it again.
                lastTimedOut = true;
                break;
            }
            case AttemptResult::failed: {
                // An attempt that timed out is told to stop but not waited for, so its stream may
                // have come up after all. The next attempt is then refused because a stream is
                // running, which is the state wanted. If a stop was seen meanwhile, that stream
                // may be gone, and the refusal counts as a plain failure.
                if (isStillRunningRefusal(outcome.error) && !controller.m_stopSeenDuringAttempt) {
                    const double took = elapsed();
                    logRestart(u"attempt "_s + QString::number(attempt) +
                               u": a stream from an earlier attempt is already running — recovered after "_s +
                               restartSecondsText(took) + u" s"_s);
                    recoverIfCurrent(attempt, took);
                    co_return;
                }
                controller.m_stopSeenDuringAttempt = false;
                const ErrorDomainAndCode facts = errorDomainAndCode(outcome.error);
                logRestart(u"attempt "_s + QString::number(attempt) + u" failed: "_s + facts.domain + u':' +
                    QString::number(facts.code));
                // Access is checked again because its loss may be what made the attempt fail;
                // further attempts would then be pointless.
                const bool granted = dependencies.preflight();
                const bool streamDomain = isStreamErrorDomain(facts);
                const bool stoppedByServer = streamDomain && facts.code == SystemAudioStreamError::stoppedByServer;
                const bool accessDenied = streamDomain && facts.code == SystemAudioStreamError::accessDenied;
                if (!granted || stoppedByServer || accessDenied) {
                    // A stop by the server is reported with the attempt's own error and takes
                    // precedence over missing access. The permission case passes on the error that
                    // began the episode.
                    if (stoppedByServer)
                        giveUpIfCurrent(outcome.error, GiveUpReason::userStopped);
                    else
                        giveUpIfCurrent(error, GiveUpReason::permission);
                    co_return;
                }
                lastTimedOut = false;
                break;
            }
            }

            if (attempt == kMaxAttempts) {
                giveUpIfCurrent(error, lastTimedOut ? GiveUpReason::attemptTimeout : GiveUpReason::attemptsExhausted);
                co_return;
            }
            // Here attempt is the number of the one that just failed: after the first the delay is
            // 1 s, after the second 2 s, after the third 4 s, and after the fourth 8 s is cut to 5
            // s.
            delay = std::min(kFirstRestartDelaySeconds * std::pow(2.0, attempt), kLongestRestartDelaySeconds);
            ++attempt;
            if (elapsed() + delay > kEpisodeBudgetSeconds) {
                giveUpIfCurrent(error, lastTimedOut ? GiveUpReason::attemptTimeout : GiveUpReason::budget);
                co_return;
            }
        }
    } catch (...) {
        // Nobody awaits the episode: what escapes here would vanish.
        logRestart(u"episode failed: "_s + errorLogValue(std::current_exception()));
    }
}

// Runs one restart and returns its outcome, the time-out or a cancellation, whichever comes first.
// It does not wait for the loser, so a restart that ignores its stop request cannot hold up the
// episode. Errors come back inside the outcome, not as exceptions from the restart.
QCoro::Task<MeetingSystemStreamRestartController::AttemptOutcome>
MeetingSystemStreamRestartController::runBoundedAttempt(Dependencies dependencies, std::stop_token episodeStop) {
    const auto cancelled = [] {
        return AttemptOutcome{AttemptResult::failed, std::make_exception_ptr(CancelledError())};
    };
    // Leaves before the work is started; a stop callback registered on an already stopped token
    // would run at once, but the restart would still be called.
    if (episodeStop.stop_requested())
        co_return cancelled();
    auto race = std::make_shared<AttemptRace>();
    // Cancelling the episode ends the race at once and stops both sides;
    // the waiting attempt still resumes through the event loop.
    const std::stop_callback onCancel(episodeStop, [race, cancelled] {
        race->work.request_stop();
        race->timer.request_stop();
        race->finish(cancelled());
    });
    QObject anchor;
    // Detached: each ends by itself, and whichever finishes later is dropped.
    runAttemptWork(dependencies.attemptRestart, race);
    runAttemptTimer(dependencies.timeoutSleep, race);
    AttemptOutcome outcome = co_await race->result->wait(anchor);
    co_return outcome;
}

// The parameters are taken by value because this detached coroutine can outlive the episode that
// started it; the frame then keeps the function and the race alive.
QCoro::Task<> MeetingSystemStreamRestartController::runAttemptWork(
    std::function<QCoro::Task<>(std::stop_token)> attemptRestart, std::shared_ptr<AttemptRace> race) {
    try {
        QCoro::Task<> restarting = attemptRestart(race->work.get_token());
        co_await std::move(restarting);
        race->finish({AttemptResult::succeeded, nullptr});
    } catch (...) {
        race->finish({AttemptResult::failed, std::current_exception()});
    }
}

QCoro::Task<> MeetingSystemStreamRestartController::runAttemptTimer(
    std::function<QCoro::Task<bool>(double, std::stop_token)> timeoutSleep, std::shared_ptr<AttemptRace> race) {
    try {
        QCoro::Task<bool> waiting = timeoutSleep(kAttemptTimeoutSeconds, race->timer.get_token());
        const bool passed = co_await std::move(waiting);
        // The second check covers a wait that ran its full length while the restart finished just
        // before this coroutine resumed; a finished restart must not be asked to stop.
        if (!passed || race->timer.stop_requested())
            co_return;
        // Asks the restart to give up but does not wait for it, so it may still be running when
        // the next attempt begins.
        race->work.request_stop();
        race->finish({AttemptResult::timedOut, nullptr});
    } catch (...) {
        // Nobody awaits the timer; without it the attempt is bounded only by
        // the restart itself.
        logRestart(u"attempt time-out wait failed: "_s + errorLogValue(std::current_exception()));
    }
}

// Holds the episode by value, so the wait stays valid after the controller has let go of it.
QCoro::Task<> MeetingSystemStreamRestartController::waitForEnd(std::shared_ptr<Episode> episode) {
    QObject anchor;
    co_await episode->ended->wait(anchor);
}

// The receipt is complete before the callback is called, and nothing of the controller is used
// after it, since the owner may react by resetting it.
void MeetingSystemStreamRestartController::giveUp(std::exception_ptr error, GiveUpReason reason) {
    MeetingSystemStreamInterruptionReceipt& receipt = ensureReceipt();
    receipt.gaveUp = true;
    receipt.gaveUpReason = rawText(reason);
    logRestart(u"giving up ("_s + rawText(reason) + u") — ending the meeting as before"_s);
    if (const auto gaveUp = onGaveUp)
        gaveUp(std::move(error), reason);
}

void MeetingSystemStreamRestartController::recordRecovery(int attempts, double elapsedSeconds) {
    ++ensureReceipt().recovered;
    if (const auto recovered = onRecovered)
        recovered(attempts, elapsedSeconds);
}

// Ends a running restart without calling onGaveUp, because the owner is already stopping the
// meeting. The receipt gets the reason only if a restart was in progress. The wait for the episode
// is bounded by waitSeconds, so a hanging restart cannot block the stop.
QCoro::Task<> MeetingSystemStreamRestartController::meetingStopped(double waitSeconds) {
    if (m_isRestarting) {
        ensureReceipt().gaveUpReason = rawText(GiveUpReason::meetingStopped);
        logRestart(u"meeting stopped while reconnecting"_s);
    }
    // Raised before the cancel, so the episode cannot report a recovery or a failure while it
    // winds down.
    ++m_generation;
    m_isRestarting = false;
    const std::shared_ptr<Episode> episode = std::exchange(m_task, nullptr);
    if (!episode)
        co_return;
    episode->handle.cancel();
    TimerSource& timers = m_timers;
    // Whether the episode ended in time changes nothing: the stop goes on.
    QCoro::Task<> ending = waitForEnd(episode);
    QCoro::Task<bool> bounded = withTimeoutOrNone(timers, waitSeconds, std::move(ending));
    co_await std::move(bounded);
}

void MeetingSystemStreamRestartController::noteSilencePadded(double seconds) {
    // One NaN or infinite value would spoil the running sum for the rest of the meeting.
    if (!std::isfinite(seconds) || seconds <= 0)
        return;
    ensureReceipt().gapSeconds += seconds;
}

// Called when the timeline refuses the restarted stream, possibly long after the episode has
// recovered. Text that names no known reason is reported as timeline. An episode still running is
// cancelled and leaves at its next isCurrent check through its stop token, as the generation is
// not changed here.
void MeetingSystemStreamRestartController::timelineRejected(const QString& reason) {
    const GiveUpReason giveUpReason = meetingSystemStreamGiveUpReasonFromRaw(reason).value_or(GiveUpReason::timeline);
    const std::exception_ptr error =
        m_episodeError ? m_episodeError
                       : std::make_exception_ptr(SystemAudioStreamError(
                             kSystemStoppedStream, u"the restarted stream did not line up with the track"_s));
    cancelEpisode();
    m_isRestarting = false;
    giveUp(error, giveUpReason);
}
