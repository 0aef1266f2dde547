/*
 * Runs one microphone recovery from taking over the old stream to reporting the result. It first
 * tries to start the old stream again, then tears it down and loops over new streams until one
 * delivers audio, the decisions say to give up, or a stop intervenes. A stream counts only after
 * the recovery object has adopted it and its first buffer was placed; on failure it is detached
 * and its segment abandoned. The generation number passed to nearly every call ties the work to
 * one capture, since a stop can arrive during any wait. One Ending collects the facts for the log
 * and the receipt.
 */
#include "meeting/capture/MeetingMicrophoneRecoveryEpisodeRun.h"
#include "meeting/capture/MeetingMicrophoneLog.h"

#include "core/CancelledError.h"
#include "core/Log.h"

#include <algorithm>
#include <utility>

namespace {

using namespace MeetingMicrophoneRecoveryEpisode;
using namespace MeetingMicrophoneRestartPolicy;
using Progress = MeetingMicrophoneEpisodeStreams::SegmentProgress;
using Outcome = MeetingMicrophoneRestartOutcome;
using Category = MeetingMicrophoneRouteCategory;

// Clock readings are sums of steps; a window that has run its length must
// not look a hair short of it.
constexpr double kClockSlackSeconds = 1e-6;

// An Error with a non-empty user text supplies that text; anything else falls back to what(), read
// as UTF-8.
QString errorText(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error); own && !own->userText().isEmpty())
        return own->userText();
    return QString::fromUtf8(error.what());
}

// Polls the segment until its first buffer was placed; false when the
// window passed or the segment went stale first.
QCoro::Task<bool> waitForAudio(MeetingMicrophoneEpisodeStreams& streams, const Clock& clock,
                               std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep, qint64 generation,
                               qint64 segment) {
    // The deadline is fixed once, so time spent in the pauses and polls counts against the window.
    const double until = clock.monotonicSeconds() + std::chrono::duration<double>(kFirstAudioWindow).count();
    for (;;) {
        const Progress progress = streams.progress(generation, segment);
        if (progress.placementStarted)
            co_return true;
        // Progress is read before the clock, so audio that arrives during the last pause still
        // counts. With a deadline of 12.0, a reading of 11.9999995 already ends the wait.
        if (!progress.current || clock.monotonicSeconds() >= until - kClockSlackSeconds)
            co_return false;
        QCoro::Task<> pause = sleep(kFirstAudioPollInterval);
        co_await std::move(pause);
    }
}

// Waits until the writer took the new segment's first buffer, after any
// silence pad, and reads the pad and the format at that moment.
QCoro::Task<Progress> confirmPad(MeetingMicrophoneEpisodeStreams& streams, const Clock& clock,
                                 std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep, qint64 generation,
                                 qint64 segment) {
    const double until = clock.monotonicSeconds() + std::chrono::duration<double>(kPadConfirmationWindow).count();
    for (;;) {
        const Progress progress = streams.progress(generation, segment);
        // Unlike the wait for audio, a timeout still returns the last reading: the caller logs its
        // pad and format and marks the pad unconfirmed when placed is false.
        if (progress.placed || !progress.current || clock.monotonicSeconds() >= until - kClockSlackSeconds)
            co_return progress;
        QCoro::Task<> pause = sleep(kFirstAudioPollInterval);
        co_await std::move(pause);
    }
}

} // namespace

// The recovery, host, streams and clock are used by reference across suspensions, so they must
// outlive the task. The sleep function is a by-value parameter and lives in the coroutine's own
// frame.
QCoro::Task<> runMeetingMicrophoneRecoveryEpisode(MeetingMicrophoneRouteRecovery& recovery,
                                                  MeetingMicrophoneRouteHost& host,
                                                  MeetingMicrophoneEpisodeStreams& streams, const Clock& clock,
                                                  std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep,
                                                  MeetingMicrophoneRestartReason reason, qint64 generation) {
    const double episodeStart = clock.monotonicSeconds();
    const std::optional<MeetingMicrophoneRouteRecovery::EpisodeBeginning> beginning =
        recovery.takeEngineForEpisode(generation);
    // Nothing was taken over, so there is nothing to tear down, finish or report.
    if (!beginning)
        co_return;
    // Read once for the whole episode. Without handlers the in-place restart is ruled out and the
    // rebuild loop ends on its first pass as abandoned.
    const bool handlers = streams.handlersPresent();
    // The engine has already been taken from the recovery object, so this early exit must tear it
    // down itself. Handle 0 stands for the old stream.
    if (!streams.retireOldSegment(generation)) {
        if (beginning->hadEngine) {
            QCoro::Task<bool> teardown = streams.teardown(0);
            co_await std::move(teardown);
        }
        co_return;
    }

    Ending ending;
    ending.reason = reason;
    ending.previousSampleRate = beginning->previousSampleRate;
    ending.previousChannelCount = beginning->previousChannelCount;
    ending.previousCategory = beginning->previousCategory;

    // Holds the old stream for as long as this episode still has to tear it down; empty means that
    // there was none or that it is no longer ours.
    std::optional<MeetingMicrophoneEpisodeStreams::StreamHandle> toTearDown;
    if (beginning->hadEngine)
        toTearDown = 0;
    bool succeeded = false;
    qint64 successSegment = 0;

    InPlaceFacts facts;
    facts.reason = reason;
    facts.handlersPresent = handlers;
    facts.hadEngine = beginning->hadEngine;
    facts.previousDeviceId = beginning->previousDeviceId;
    facts.previousSampleRate = beginning->previousSampleRate;
    facts.previousChannelCount = beginning->previousChannelCount;
    if (beginning->hadEngine) {
        facts.currentDeviceId = streams.oldStreamDevice();
        facts.currentSampleRate = streams.oldStreamSampleRate();
        facts.currentChannelCount = streams.oldStreamChannelCount();
    }
    if (inPlaceRestartPossible(facts)) {
        if (std::optional<MeetingMicrophoneEpisodeStreams::Started> started = streams.restartOldStream(generation)) {
            MeetingMicrophoneRouteRecovery::AdoptedEngine adopted = started->adopted;
            // The same stream goes on, so the device asked for and the category carry over from
            // before the episode.
            adopted.requestedDeviceId = beginning->previousDeviceId;
            adopted.category = beginning->previousCategory.value_or(Category::unknown);
            if (recovery.adoptEngine(adopted, generation)) {
                QCoro::Task<bool> wait = waitForAudio(streams, clock, sleep, generation, started->segment);
                if (co_await std::move(wait)) {
                    succeeded = true;
                    successSegment = started->segment;
                    ending.outcome = Outcome::restarted;
                    ending.attempts = 1;
                    ending.inPlace = true;
                    ending.newCategory = beginning->previousCategory;
                } else {
                    // Only the stream this episode adopted can be current here.
                    if (!recovery.detachEngine(generation))
                        toTearDown.reset();
                    streams.abandonSegment(started->segment);
                }
            } else {
                // Adoption was refused. The handle stays set, so the stream is still torn down
                // below, before the loop looks at the generation.
                streams.abandonSegment(started->segment);
            }
        }
        if (!succeeded) {
            logLine(kMicCaptureLogTag, u"⚠️ In-place restart delivered no audio — rebuilding the engine");
            // The in-place try counts as an attempt even if the stream did not start, so the first
            // rebuild is attempt 2. It does not count as a failed rebuild.
            ending.attempts = 1;
        }
    }

    if (!succeeded) {
        if (toTearDown) {
            QCoro::Task<bool> teardown = streams.teardown(*toTearDown);
            if (!co_await std::move(teardown))
                logLine(kMicCaptureLogTag,
                        u"⚠️ Old engine teardown timed out during route recovery — building a new one anyway");
        }
        QCoro::Task<> settle = sleep(kSettleAfterTeardown);
        co_await std::move(settle);

        std::optional<QString> carried = beginning->carriedIntentUid;
        int failedRebuilds = 0;
        bool builtInNext = false;
        bool builtInStage = false;
        for (;;) {
            // Checked at the top of each pass because a stop may have come during the settling
            // pause or the backoff.
            if (!host.isCurrentGeneration(generation) || !handlers) {
                ending.outcome = Outcome::abandonedByStop;
                break;
            }
            ++ending.attempts;
            // Taken afresh on each pass, so a choice or device that changed during the backoff is
            // picked up. The intent found here replaces the carried one and goes into the next
            // snapshot.
            const MeetingMicrophoneRouteTargetSnapshot snapshot = host.targetSnapshot(carried);
            recovery.setExplicitIntent(snapshot.explicitIntentUid, generation);
            carried = snapshot.explicitIntentUid;

            std::optional<AudioDeviceId> target;
            bool usedBuiltIn = false;
            if (builtInNext) {
                if (const std::optional<AudioDeviceId> builtIn = streams.builtInInputDevice()) {
                    target = builtIn;
                    usedBuiltIn = true;
                }
            }
            // Also taken when the built-in microphone was due but has disappeared since; a failure
            // then counts as a rebuild.
            if (!usedBuiltIn)
                target = snapshot.resolvedDeviceId;
            const Category targetCategory = target ? streams.routeCategory(*target) : Category::unknown;
            // With no target, the system default is the device noted as failed if the start does
            // not succeed.
            const std::optional<AudioDeviceId> attemptDevice = target ? target : streams.systemDefaultInputDevice();

            std::optional<AudioDeviceId> failedDevice = attemptDevice;
            Category failedCategory = targetCategory;
            std::optional<MeetingMicrophoneEpisodeStreams::Started> started;
            bool cancelled = false;
            try {
                started = streams.startStream(target, carried, snapshot.explicitDeviceId, builtInNext, generation);
            } catch (const CancelledError&) {
                // Cancellation ends the episode as abandoned instead of leading to another
                // attempt.
                cancelled = true;
            } catch (const std::exception& error) {
                logLine(kMicCaptureLogTag, QStringLiteral("⚠️ Route recovery attempt %1 failed category=%2: %3")
                                     .arg(ending.attempts)
                                     .arg(rawText(targetCategory), errorText(error)));
            }
            if (cancelled) {
                ending.outcome = Outcome::abandonedByStop;
                break;
            }
            if (started) {
                // A refused stream belongs to nobody else, so it is torn down here before the loop
                // is left.
                if (!recovery.adoptEngine(started->adopted, generation)) {
                    streams.abandonSegment(started->segment);
                    QCoro::Task<bool> teardown = streams.teardown(started->stream);
                    co_await std::move(teardown);
                    ending.outcome = Outcome::abandonedByStop;
                    break;
                }
                QCoro::Task<bool> wait = waitForAudio(streams, clock, sleep, generation, started->segment);
                if (co_await std::move(wait)) {
                    succeeded = true;
                    successSegment = started->segment;
                    ending.outcome = usedBuiltIn ? Outcome::fellBackToBuiltIn : Outcome::restarted;
                    // A fallback to the built-in microphone has its own outcome, so the substitute
                    // flag is kept for ordinary restarts.
                    ending.substituted = ending.outcome == Outcome::restarted && snapshot.substituted;
                    ending.newCategory = started->effectiveCategory;
                    break;
                }
                logLine(kMicCaptureLogTag, QStringLiteral("⚠️ Route recovery attempt %1 started but delivered no audio within "
                                                "2.0s category=%2")
                                     .arg(ending.attempts)
                                     .arg(rawText(started->effectiveCategory)));
                const bool detached = recovery.detachEngine(generation);
                streams.abandonSegment(started->segment);
                // Only a stream that was still ours to detach is torn down here.
                if (detached) {
                    QCoro::Task<bool> teardown = streams.teardown(started->stream);
                    co_await std::move(teardown);
                }
                // A stream that did start reports its real device and category, which replace the
                // planned ones.
                failedDevice = started->adopted.currentDeviceId ? started->adopted.currentDeviceId : target;
                failedCategory = started->effectiveCategory;
            }

            recovery.recordFailedDevice(failedDevice, generation);
            if (!usedBuiltIn)
                ++failedRebuilds;
            // The facts are filled by position, and the last three are all bool, so their order
            // must match FailureFacts; a swap would still compile.
            const FailureDecision decision =
                afterFailedAttempt({failedRebuilds, builtInStage, failedCategory, carried.has_value(),
                                    snapshot.explicitDeviceId.has_value(), streams.builtInInputDevice().has_value()});
            if (decision.giveUp) {
                logLine(kMicCaptureLogTag, giveUpLogText(reason, *decision.giveUp, ending.attempts));
                ending.outcome = Outcome::failed;
                break;
            }
            builtInNext = decision.useBuiltInNext;
            // Stays set once the built-in microphone was chosen. The next failure then gives up,
            // which keeps the loop from running on.
            builtInStage = builtInStage || decision.useBuiltInNext;
            QCoro::Task<> backoff = sleep(decision.delay);
            co_await std::move(backoff);
        }
    }

    if (succeeded) {
        QCoro::Task<Progress> confirm = confirmPad(streams, clock, sleep, generation, successSegment);
        const Progress progress = co_await std::move(confirm);
        ending.padConfirmed = progress.placed;
        ending.pad = progress.pad;
        ending.newSampleRate = progress.inputSampleRate;
        ending.newChannelCount = progress.inputChannelCount;
    }

    // Handing back the outcome also yields the problem that waited during the episode. An empty
    // result is logged as a stop, and no receipt goes out.
    const std::optional<MeetingMicrophoneRouteRecovery::EpisodeEnd> end =
        recovery.finishEpisode(ending.outcome, generation);
    if (!end) {
        logLine(kMicCaptureLogTag, QStringLiteral("🔁 Route recovery abandoned by stop reason=%1 attempts=%2")
                             .arg(rawText(reason))
                             .arg(ending.attempts));
        co_return;
    }
    // Includes the wait for the pad confirmation, not just the time until audio arrived.
    ending.elapsedSeconds = clock.monotonicSeconds() - episodeStart;
    logLine(kMicCaptureLogTag, outcomeLogText(ending));
    if (ending.outcome != Outcome::abandonedByStop)
        host.reportRouteRecovery(receipt(ending), episodeStart);

    if (!host.isCurrentGeneration(generation))
        co_return;
    // Uses the engine state as it is now, after the report, not as it was when audio first
    // arrived.
    switch (followUp(end->pendingReason, ending.outcome, recovery.state().hasEngine, host.engineRunning())) {
    case FollowUp::none:
        break;
    case FollowUp::checkTopology:
        recovery.checkTopology(generation);
        break;
    case FollowUp::routeProblem:
        // The dereference holds because followUp returns routeProblem only when a reason was
        // pending.
        recovery.routeProblemDetected(*end->pendingReason, generation);
        break;
    }
}
