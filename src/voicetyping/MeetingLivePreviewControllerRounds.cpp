// The live preview's rounds: the seal and provisional passes and their
// bounded engine calls.
#include "voicetyping/MeetingLivePreviewController.h"

#include "audio/power/AwakeTime.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "voicetyping/BoundedPreviewCall.h"

#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the engine alive for as long as its call runs, also when the race
// was lost and nobody waits for the outcome any more. The call gives up when
// the race's timer fired or the preview was stopped or switched off.
QCoro::Task<MeetingPreviewCallOutcome> transcribeKeepingEngine(std::shared_ptr<MeetingLivePreviewEngine> engine,
                                                               std::vector<float> samples, std::stop_token raceStop,
                                                               std::stop_token previewStop) {
    // The engine takes one token, so both stop sources feed this one. It is declared before the
    // callbacks that refer to it and so outlives them; a token that has already stopped fires its
    // callback at once, and the call then starts cancelled.
    std::stop_source either;
    const std::stop_callback onRaceStop(raceStop, [&either] { either.request_stop(); });
    const std::stop_callback onPreviewStop(previewStop, [&either] { either.request_stop(); });
    QCoro::Task<MeetingPreviewCallOutcome> calling = engine->transcribe(std::move(samples), either.get_token());
    co_return co_await std::move(calling);
}

} // namespace

// A count equal to the cap passes. A larger one comes back as a failure, not a skip, so it counts
// towards the failures in a row that switch the preview off.
std::optional<MeetingPreviewCallOutcome> meetingPreviewCallCapRefusal(qint64 sampleCount) {
    if (sampleCount <= MeetingLivePreviewController::kMaxCallSamples)
        return std::nullopt;
    return MeetingPreviewCallOutcome::failed(u"call of "_s + QString::number(sampleCount) +
                                             u" samples above the 14.5 s cap"_s);
}

// One round: check the verdict, read new audio, transcribe the waiting seals, then redraw the open
// tails and publish. A tick that arrives while a round is suspended in an engine call returns at
// once and is not queued.
QCoro::Task<> MeetingLivePreviewController::tick() {
    if (m_tickInFlight || m_isStopped || m_disabledReason)
        co_return;
    m_tickInFlight = true;
    const qint64 session = m_sessionID;
    // The controller can be destroyed while a pass is suspended. After each co_await this pointer
    // is tested before any member is touched.
    const QPointer<MeetingLivePreviewController> self(this);
    try {
        // Pause and off leave before any audio is read and without publishing. A skip is applied
        // only after both tracks were read, so audio keeps moving through rounds that make no
        // call.
        const Verdict first = verdict();
        if (first.kind == Verdict::Kind::pause || first.kind == Verdict::Kind::off) {
            apply(first);
            m_tickInFlight = false;
            co_return;
        }
        if (m_pauseReason)
            resume();
        readNewAudio(MeetingAudioStream::system);
        readNewAudio(MeetingAudioStream::microphone);
        if (first.kind == Verdict::Kind::skip) {
            apply(first);
            endRound();
            co_return;
        }
        QCoro::Task<PassEnd> sealing = sealPass(session);
        // A pass that does not carry on has already settled the round: it ran endRound(), cleared
        // the in-flight flag itself, or found the controller gone. The tick must then only return.
        const PassEnd sealed = co_await std::move(sealing);
        if (!self || sealed != PassEnd::carryOn)
            co_return;
        QCoro::Task<PassEnd> drawing = provisionalPass(session);
        const PassEnd drawn = co_await std::move(drawing);
        if (!self || drawn != PassEnd::carryOn)
            co_return;
        endRound();
    } catch (...) {
        // Nothing in a round is meant to throw; should something, the next
        // round must still be able to run.
        const QString detail = errorLogValue(std::current_exception());
        if (!self)
            co_return;
        log(u"[MeetingLivePreview] round failed: "_s + detail);
        // Without this the guard at the top of tick() would turn away every later round.
        m_tickInFlight = false;
    }
}

// The flag is cleared last, so a tick started from within publish() is still turned away.
void MeetingLivePreviewController::endRound() {
    publish();
    m_tickInFlight = false;
}

// Works through the waiting seals one at a time and looks at both queues afresh after each,
// because a call suspends in between. It carries on to the provisional pass only once both queues
// are empty.
QCoro::Task<MeetingLivePreviewController::PassEnd> MeetingLivePreviewController::sealPass(qint64 session) {
    const QPointer<MeetingLivePreviewController> self(this);
    while (true) {
        // Oldest first across both tracks; the system track wins a tie.
        std::optional<MeetingAudioStream> next;
        // Only the fronts are compared, so each queue has to stay in start order. With fronts at
        // 4.0 s (system) and 3.5 s (microphone) the microphone goes first; at 4.0 s each, the
        // strict comparison keeps system.
        for (const MeetingAudioStream stream : {MeetingAudioStream::system, MeetingAudioStream::microphone}) {
            const TrackRun& track = run(stream);
            if (!track.pending.empty() &&
                (!next || track.pending.front().start < run(*next).pending.front().start))
                next = stream;
        }
        if (!next)
            co_return PassEnd::carryOn;
        const MeetingAudioStream stream = *next;
        // Asked again for each seal, as the earlier calls took time. The check comes before the
        // seal is popped, so a round that ends here leaves it queued.
        const Verdict current = verdict();
        if (current.kind != Verdict::Kind::run) {
            apply(current);
            endRound();
            co_return PassEnd::ended;
        }
        // Taken out of the queue before the call, so no reference into the queue is held across
        // the suspension.
        PendingSeal seal = std::move(run(stream).pending.front());
        run(stream).pending.pop_front();
        const qint64 count = qint64(seal.samples.size());

        // Two kinds of seal need no call: those already marked as not to be transcribed, and those
        // without evidence of speech. Both count as silent seals, but only the second kind also
        // counts as a quiet skip.
        if (!seal.transcribe || !hasSpeechEvidence(seal.samples, stream, true)) {
            if (seal.transcribe)
                ++m_stats.quietSkips;
            ++m_stats.silentSeals;
            send({.kind = u"seal_silent"_s, .stream = stream, .start = seal.start, .end = seal.end});
            if (coversMostOfGray(stream, count))
                keepGray(stream, u"silent seal"_s);
            continue;
        }

        // The samples are copied into the call, so the seal is still whole if it has to go back
        // into the queue.
        QCoro::Task<std::optional<MeetingPreviewCallOutcome>> calling =
            call(seal.samples, seal.forced ? CallKind::forced : CallKind::sealed, stream, seal.start, seal.end,
                 session);
        const std::optional<MeetingPreviewCallOutcome> outcome = co_await std::move(calling);
        if (!self)
            co_return PassEnd::dropped;
        // No outcome means the preview was stopped or another session began during the call. The
        // text belongs to neither the board nor the statistics, and nothing is published.
        if (!outcome) {
            m_tickInFlight = false;
            co_return PassEnd::dropped;
        }
        switch (outcome->kind) {
        case MeetingPreviewCallOutcome::Kind::skipped:
            seal.transcribe = true;
            // Back to the front, where it came from, so start order holds and a later round takes
            // it first. A call that timed out also arrives here, after call() has disabled the
            // preview.
            run(stream).pending.push_front(std::move(seal));
            ++m_stats.skippedRounds;
            send({.kind = u"skip_round"_s, .reason = outcome->value});
            endRound();
            co_return PassEnd::ended;
        case MeetingPreviewCallOutcome::Kind::failed:
            // A failed seal is not queued again; recordFailure() decides what stands in its place
            // on the board. The loop goes on to the next seal unless this failure disabled the
            // preview.
            recordFailure(outcome->value, stream, count, false, seal.start, seal.end);
            if (m_disabledReason) {
                endRound();
                co_return PassEnd::ended;
            }
            continue;
        case MeetingPreviewCallOutcome::Kind::text: {
            // Any answer ends the row of failures, an empty text included.
            m_consecutiveFailures = 0;
            if (outcome->value.isEmpty() && coversMostOfGray(stream, count)) {
                keepGray(stream, u"empty seal"_s);
            } else {
                m_board.commitTail(outcome->value, stream, seal.start);
                // Later seals of this track must not be measured against grey text from before
                // this commit; at zero, coversMostOfGray() answers false until a new provisional
                // text arrives.
                run(stream).provisionalSamples = 0;
                tellCommitted(stream, MeetingLivePreviewBoard::cleanPreviewText(outcome->value), seal.start, seal.end);
            }
            send({.kind = u"sealed"_s, .stream = stream, .start = seal.start, .end = seal.end, .text = outcome->value});
            continue;
        }
        }
    }
}

// Gives each track at most one call on its still open tail and shows the result as grey text,
// which a later seal replaces or keeps.
QCoro::Task<MeetingLivePreviewController::PassEnd> MeetingLivePreviewController::provisionalPass(qint64 session) {
    const QPointer<MeetingLivePreviewController> self(this);
    for (const MeetingAudioStream stream : {MeetingAudioStream::system, MeetingAudioStream::microphone}) {
        if (!run(stream).pending.empty())
            continue;
        const std::optional<LivePreviewPlanner::ProvisionalAudio> audio = run(stream).planner.provisionalAudio();
        if (audio && hasSpeechEvidence(audio->samples, stream, false)) {
            TrackRun& track = run(stream);
            // While only silence arrives, every other round's call is saved.
            if (track.provisionalUpToDate && m_configuration.skipsSilentRounds && track.newAudioSilent &&
                track.silentRoundsSkippedInARow < 1) {
                ++track.silentRoundsSkippedInARow;
                ++m_stats.silentRoundSkips;
                send({.kind = u"silent_round_skip"_s, .stream = stream});
                continue;
            }
            // Lets the next silent round be skipped again. With nothing but silence arriving the
            // rounds go skip, call, skip, call.
            track.silentRoundsSkippedInARow = 0;
            const Verdict current = verdict();
            if (current.kind != Verdict::Kind::run) {
                apply(current);
                endRound();
                co_return PassEnd::ended;
            }
            // The context samples are sent along but are not part of the stretch being drawn. With
            // 80000 samples, 16000 of them context, 64000 count as heard, which is 4 s at 16 kHz;
            // if 30 s are consumed, the stretch runs from 26 s to 30 s.
            const qint64 heard = qint64(audio->samples.size()) - audio->contextCount;
            const double end = livePreviewSeconds(track.consumed);
            const double start = end - livePreviewSeconds(heard);
            QCoro::Task<std::optional<MeetingPreviewCallOutcome>> calling =
                call(audio->samples, CallKind::provisional, stream, start, end, session);
            const std::optional<MeetingPreviewCallOutcome> outcome = co_await std::move(calling);
            if (!self)
                co_return PassEnd::dropped;
            if (!outcome) {
                m_tickInFlight = false;
                co_return PassEnd::dropped;
            }
            switch (outcome->kind) {
            case MeetingPreviewCallOutcome::Kind::skipped:
                // Unlike a skipped seal, nothing is put back, and the remaining track gets no call
                // in this round.
                ++m_stats.skippedRounds;
                send({.kind = u"skip_round"_s, .reason = outcome->value});
                endRound();
                co_return PassEnd::ended;
            case MeetingPreviewCallOutcome::Kind::failed:
                // Passed as provisional, so the failure is counted and logged but the grey text on
                // the board stays as it was.
                recordFailure(outcome->value, stream, qint64(audio->samples.size()), true, start, end);
                if (m_disabledReason) {
                    endRound();
                    co_return PassEnd::ended;
                }
                continue;
            case MeetingPreviewCallOutcome::Kind::text:
                m_consecutiveFailures = 0;
                m_board.setGray(outcome->value, stream, start);
                // An empty text records zero, so a later empty or failed seal cannot count as
                // covering grey text that does not exist. The track is looked up again after the
                // suspension.
                run(stream).provisionalSamples = outcome->value.isEmpty() ? 0 : heard;
                run(stream).provisionalUpToDate = true;
                send({.kind = u"provisional"_s, .stream = stream, .start = start, .end = end, .text = outcome->value});
                continue;
            }
        }
        // Reached when the track has no open tail or the tail holds no evidence of speech. Only
        // the second case counts as a quiet skip; in both, leftover grey text is kept and its
        // sample count cleared.
        if (audio)
            ++m_stats.quietSkips;
        if (!m_board.grayText(stream).isEmpty())
            keepGray(stream, u"no open tail to read"_s);
        run(stream).provisionalSamples = 0;
    }
    co_return PassEnd::carryOn;
}

// Runs one engine call against the time limit. An empty result tells the pass to drop everything;
// a skip ends the round, and a failure is left for the pass to record.
QCoro::Task<std::optional<MeetingPreviewCallOutcome>> MeetingLivePreviewController::call(
    std::vector<float> samples, CallKind kind, MeetingAudioStream stream, double start, double end, qint64 session) {
    const std::shared_ptr<MeetingLivePreviewEngine> engine = m_engine.lock();
    if (!engine)
        co_return MeetingPreviewCallOutcome::skipped(u"engine gone"_s);
    // Counted here because the samples are moved into the work below.
    const qint64 count = qint64(samples.size());
    if (std::optional<MeetingPreviewCallOutcome> refused = meetingPreviewCallCapRefusal(count))
        co_return *refused;
    const QString kindName = kind == CallKind::provisional ? u"provisional"_s
                             : kind == CallKind::forced    ? u"forced"_s
                                                           : u"sealed"_s;
    const QPointer<MeetingLivePreviewController> self(this);
    // The lambdas hold the clock's address instead of the controller, which may be gone while the
    // race still runs.
    const Clock* uptime = &m_clock;
    const double t0 = uptime->monotonicSeconds();
    std::optional<MeetingPreviewCallOutcome> outcome;
    try {
        const std::function<double()> now = [uptime] { return uptime->monotonicSeconds(); };
        const BoundedPreviewCallSleep sleep = [awake = AwakeClock{m_clock, m_timers}](double seconds,
                                                                                     std::stop_token stop) {
            return sleepOnSuspendingClock(awake, seconds, std::move(stop));
        };
        const BoundedPreviewCallWork work = [engine, samples = std::move(samples),
                                             previewStop = m_callCancel.get_token()](std::stop_token stop) {
            return transcribeKeepingEngine(engine, samples, std::move(stop), previewStop);
        };
        QCoro::Task<std::optional<MeetingPreviewCallOutcome>> racing =
            bounded(m_configuration.callTimeoutSeconds, now, sleep, work);
        outcome = co_await std::move(racing);
    } catch (...) {
        // An engine that throws instead of answering failed this call.
        outcome = MeetingPreviewCallOutcome::failed(errorLogValue(std::current_exception()));
    }
    // The pointer test must come first, since the other two read members. A result from before a
    // stop or a session change is discarded without being counted.
    if (!self || m_isStopped || m_sessionID != session)
        co_return std::nullopt;
    const double elapsed = uptime->monotonicSeconds() - t0;
    // The race gave no outcome, so the time limit won. The failure is counted and the preview
    // disabled right here, and the caller gets a skip so that recordFailure() does not count the
    // same call twice.
    if (!outcome) {
        send({.kind = u"call_timeout"_s,
              .stream = stream,
              .start = start,
              .end = end,
              .seconds = elapsed,
              .samples = count,
              .reason = kindName});
        ++m_stats.failedCalls;
        const double limit = m_configuration.callTimeoutSeconds;
        // Converting an infinite or NaN limit to an integer is undefined, so such a limit is
        // reported as 0. A limit of 10.9 reads as 10 s.
        const qint64 wholeSeconds = std::isfinite(limit) ? qint64(std::trunc(limit)) : 0;
        disable(u"preview call did not return in "_s + QString::number(wholeSeconds) + u" s"_s);
        co_return MeetingPreviewCallOutcome::skipped(u"timed out"_s);
    }
    // Skips stay out of the call counts and times; failures answered by the engine are included
    // below, and forced calls count as sealed ones.
    if (outcome->kind == MeetingPreviewCallOutcome::Kind::skipped)
        co_return outcome;
    if (kind == CallKind::provisional)
        ++m_stats.provisionalCalls;
    else
        ++m_stats.sealedCalls;
    m_stats.procSeconds += elapsed;
    m_stats.maxCallSeconds = std::max(m_stats.maxCallSeconds, elapsed);
    m_stats.maxCallSamples = std::max(m_stats.maxCallSamples, count);
    send({.kind = u"call"_s,
          .stream = stream,
          .start = start,
          .end = end,
          .seconds = elapsed,
          .samples = count,
          .reason = kindName});
    co_return outcome;
}

// A seal that yields nothing keeps the grey text as ink only when it
// replaced most (80 %) of the audio that text was made from; a smaller seal
// leaves the grey text to the next provisional call.
bool MeetingLivePreviewController::coversMostOfGray(MeetingAudioStream stream, qint64 sampleCount) const {
    const qint64 behindGray = run(stream).provisionalSamples;
    // Whole-number form of the 80 % test. For grey text made from 50000 samples, a seal of 40000
    // passes (200000 >= 200000) and one of 39999 does not. Without grey audio the answer is false.
    return behindGray > 0 && sampleCount * 5 >= behindGray * 4;
}

void MeetingLivePreviewController::recordFailure(const QString& message, MeetingAudioStream stream,
                                                 qint64 sampleCount, bool provisional, double start, double end) {
    ++m_stats.failedCalls;
    ++m_consecutiveFailures;
    log(u"[MeetingLivePreview] call failed ("_s + QString::number(m_consecutiveFailures) + u" in a row): "_s +
        message);
    send({.kind = u"call_failed"_s, .stream = stream, .start = start, .end = end, .reason = message});
    // A failed seal's audio will not be read again, so either the grey text stands in for it or
    // the board marks the stretch as dropped.
    if (!provisional) {
        if (coversMostOfGray(stream, sampleCount))
            keepGray(stream, u"failed seal"_s);
        else
            m_board.markDropped(stream, start, end);
    }
    // With a limit of 3, the third failure in a row disables the preview. Both passes check
    // m_disabledReason right after this and end the round.
    if (m_consecutiveFailures >= m_configuration.maxConsecutiveFailures)
        disable(QString::number(m_consecutiveFailures) + u" preview calls failed in a row"_s);
}
