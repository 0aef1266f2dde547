// What the engine runs publish while an engine works: the chunk reports of
// the bounded routes (watchdog, progress, remaining time, partial text), the
// progress stream of Parakeet's in-memory route and the close of the
// SenseVoice preview. The handlers run on the engine's thread and only post;
// everything they publish is written on the GUI thread.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/ProgressFractionStream.h"
#include "state/ProgressTicker.h"
#include "state/Qwen3ASR17BPartialResultAccumulator.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "library/record/Message.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/parakeet/engine/ParakeetTranscription.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"
#include "text/SenseVoicePartialPreview.h"
#include "text/TextUtils.h"
#include "text/TranscriptTextRules.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Below this fraction the stream's projection of the remaining time swings
// too widely to show.
constexpr double kMinimumStreamFractionForEstimate = 0.01;

// Posts `work` to the GUI thread. The application object outlives every
// state object, so the post never races the state's destruction; the work
// itself checks the weak pointer it carries.
template <typename Work>
void postToGuiThread(Work work) {
    // The queued connection waits for the event loop even when the caller is already on the GUI
    // thread, so a handler returns before its work runs, and posts from one thread run in the
    // order they were made.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Searches the list by id at the moment of use, so no note pointer has to cross a thread or a
// wait. Gives null when the id is not in the list or its note is marked deleted. The list owns the
// result, so it must not be held over a co_await or a change of the list.
Message* liveNoteWithID(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->id() == id && !note->isDeleted())
            return note.get();
    }
    return nullptr;
}

// A waiting projection carries only what it needs of the run, by value.
struct Qwen3Projection {
    // Weak, because the delay can outlast the state; it reads as null once the state is destroyed.
    QPointer<VirevidState> state;
    std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator;
    // Not owned: it points into the services, which must still exist when the delay has passed.
    const TranscriptTextRules* textRules = nullptr;
    std::optional<QUuid> messageID;
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
    bool traditionalSystem = false;
    // In seconds; zero or less projects at once.
    double delay = 0;
};

// Detached: nobody awaits it, so it must not fail.
QCoro::Task<> runQwen3Projection(Qwen3Projection projection, TimerSource* timers) {
    if (projection.delay > 0) {
        // Rounded to whole milliseconds: 0.25 s waits 250 ms.
        const auto delay = std::chrono::milliseconds(std::lround(projection.delay * 1000));
        QCoro::Task<> sleeping = sleepOnTimer(*timers, delay);
        co_await std::move(sleeping);
    }
    // Taken after the wait instead of travelling with the projection, so the text shown is what
    // the accumulator holds now. An empty answer ends the projection with nothing changed.
    const std::optional<Qwen3ASR17BTranscriptionResult> latest =
        projection.accumulator->take(EngineRunsState::qwen3PartialProjectionInterval);
    if (!latest)
        co_return;
    // Nothing below suspends, so this raw pointer, read after the wait, holds to the end of the
    // function.
    VirevidState* state = projection.state.data();
    if (!state || !projection.messageID || !state->isStreamingTranscription())
        co_return;
    const QUuid& id = *projection.messageID;
    const std::shared_ptr<Message>& transcribing = state->currentTranscribingMessage();
    // Another note's run may have begun during the wait. Both the streaming id and the
    // transcribing message must still name this note, or a late partial would land in the wrong
    // run.
    if (state->streamingMessageId() != id || !transcribing || transcribing->id() != id)
        co_return;
    Message* note = liveNoteWithID(state->messages(), id);
    if (!note)
        co_return;

    // Progress comes before the text, so a partial with blank text still restarts the watchdog and
    // can move the bar.
    state->engineRuns().applyChunkProgress(state->engineRuns().qwenChunkETAEstimator, latest->chunksCompleted, latest->chunksTotal,
                              latest->processingTime);

    const TranscriptTextRules::ScriptConversion converted = projection.textRules->convertChineseScript(
        latest->text.trimmed(), latest->timestampedText, projection.language, projection.traditionalSystem);
    // Both arguments come from the conversion, so the text and the timestamps that place its
    // breaks are in the same script.
    const QString shown = TextUtils::insertParagraphBreaksFromTimestamps(converted.text, converted.timestampedText);
    if (shown.isEmpty())
        co_return;
    // The note and the state's streaming copies take the same strings; a change to one pair has to
    // be made to the other.
    note->setText(shown);
    note->setTimestampedText(converted.timestampedText);
    state->setStreamingAccumulatedText(shown);
    state->setStreamingTimestampedText(converted.timestampedText);
}

} // namespace

// Common to the chunked routes, each of which passes its own estimator to be updated in place. A
// report that does not move the bar still starts the watchdog again, because any chunk shows the
// engine is alive.
void EngineRunsState::applyChunkProgress(ChunkedTranscriptionETAEstimator& estimator, qint64 chunksCompleted,
                                      qint64 chunksTotal, double processingTime) {
    if (m_state.activeTranscriptionWatchdog)
        m_state.activeTranscriptionWatchdog->start();

    // 3 of 12 chunks gives 0.25. A total below one gives 0.0 instead of a division by zero, which
    // leaves progress already shown as it is.
    const double fraction =
        chunksTotal >= 1 ? static_cast<double>(chunksCompleted) / static_cast<double>(chunksTotal) : 0.0;
    const double current = m_state.progressTicker->transcriptionProgress();
    // Progress never falls here: with 0.5 shown, a report of 0.25 keeps 0.5 and the setter is not
    // called. The Parakeet stream below follows another rule.
    const double raised = std::max(current, fraction);
    if (raised != current)
        m_state.setTranscriptionProgress(raised);

    // Without a new estimate the former remaining time stays. The number and its formatted text
    // are set together so that they agree.
    if (const std::optional<double> remaining = estimator.update(chunksCompleted, chunksTotal, processingTime)) {
        m_state.setSmoothedETA(*remaining);
        m_state.setEstimatedRemainingTime(formatShortDuration(*remaining));
    }
}

std::function<void(const ParakeetTranscriptionResult&)> EngineRunsState::parakeetChunkHandler() {
    QPointer<VirevidState> self(&m_state);
    return [self](const ParakeetTranscriptionResult& partial) {
        // Text is not shown on this route: only the counts travel.
        postToGuiThread([self, completed = partial.chunksCompleted, total = partial.chunksTotal,
                         processing = partial.processingTime] {
            // The estimator is reached through the live state inside the posted work. A reference
            // captured earlier could dangle by the time the work runs.
            if (VirevidState* state = self.data())
                state->engineRuns().applyChunkProgress(state->engineRuns().parakeetChunkETAEstimator, completed, total, processing);
        });
    };
}

// The partial is copied whole into the posted work, since the engine's reference need not outlive
// the call. The shared preview receives successive partials, and is updated in the posted work,
// not on the engine's thread.
std::function<void(const SenseVoiceTranscriptionResult&)> EngineRunsState::senseVoiceChunkHandler(
    std::optional<QUuid> messageID, std::shared_ptr<SenseVoicePartialPreview> preview, TranscriptionLanguage language,
    bool traditionalSystem) {
    QPointer<VirevidState> self(&m_state);
    return [self, messageID, preview, language, traditionalSystem](const SenseVoiceTranscriptionResult& partial) {
        postToGuiThread([self, messageID, preview, language, traditionalSystem, partial] {
            VirevidState* state = self.data();
            // Without a message id even the progress is dropped, unlike the Parakeet handler,
            // which needs no note.
            if (!state || !messageID)
                return;
            Message* note = liveNoteWithID(state->messages(), *messageID);
            // A note deleted or recycled during the run takes nothing, not
            // even progress.
            if (!note)
                return;
            state->engineRuns().applyChunkProgress(state->engineRuns().senseVoiceChunkETAEstimator, partial.chunksCompleted,
                                      partial.chunksTotal, partial.processingTime);
            // A null preview is allowed: the counts are published and the note's text stays
            // untouched.
            if (!preview)
                return;
            const std::optional<SenseVoicePartialPreview::Display> shown =
                preview->update(partial.text.trimmed(), partial.timestampedText, language, traditionalSystem);
            if (!shown || shown->text.isEmpty())
                return;
            // The note takes the plain text here; the timestamped text goes to the state's
            // streaming copy, as in closeSenseVoicePartialPreview.
            note->setText(shown->text);
            state->setStreamingAccumulatedText(shown->text);
            state->setStreamingTimestampedText(shown->timestampedText);
        });
    };
}

// The accumulator is used from two threads: offered to on the engine's thread and taken from on
// the GUI thread. The handler decides when to project, and runQwen3Projection does the work.
std::function<void(const Qwen3ASR17BTranscriptionResult&)> EngineRunsState::qwen3PartialResultHandler(
    std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator, std::optional<QUuid> messageID,
    TranscriptionLanguage language, bool traditionalSystem) {
    QPointer<VirevidState> self(&m_state);
    TimerSource* timers = &m_services.timers;
    const TranscriptTextRules* textRules = &m_services.transcriptTextRules;
    return [self, accumulator, textRules, messageID, language, traditionalSystem,
            timers](const Qwen3ASR17BTranscriptionResult& partial) {
        // An empty answer posts nothing for this partial, which spares the GUI thread an update
        // per chunk. A delay of zero still posts, because the test is for a missing value.
        const std::optional<double> delay = accumulator->offer(partial, qwen3PartialProjectionInterval);
        if (!delay)
            return;
        // Filled by position, so the values must follow the order of the struct's fields.
        Qwen3Projection projection{self, accumulator, textRules, messageID, language, traditionalSystem, *delay};
        postToGuiThread([projection = std::move(projection), timers]() mutable {
            // The task runs on by itself; it holds the state weakly.
            runQwen3Projection(std::move(projection), timers);
        });
    };
}

// Publishes one fraction read by followParakeetProgressStream. The remaining time is projected
// from the run's start and does not go through a chunk estimator.
void EngineRunsState::applyParakeetStreamProgress(double fraction) {
    if (m_state.activeTranscriptionWatchdog)
        m_state.activeTranscriptionWatchdog->start();
    // The stream's own value, even when it is lower than before.
    if (m_state.progressTicker->transcriptionProgress() != fraction)
        m_state.setTranscriptionProgress(fraction);
    // After 10 s at 0.25 the whole run is projected at 40 s, which leaves 30 s. The threshold also
    // keeps the division away from zero.
    if (fraction > kMinimumStreamFractionForEstimate && m_state.transcriptionStartTime) {
        const double elapsed = m_services.clock.monotonicSeconds() - *m_state.transcriptionStartTime;
        const double remaining = elapsed / fraction - elapsed;
        // A fraction above 1 would give a negative rest: 10 s at 1.25 gives -2, shown as zero.
        const QString text = formatShortDuration(remaining > 0 ? remaining : 0.0);
        if (m_state.progressTicker->estimatedRemainingTime() != text)
            m_state.setEstimatedRemainingTime(text);
    }
}

QCoro::Task<void> EngineRunsState::followParakeetProgressStream(std::shared_ptr<ProgressFractionStream> stream,
                                                             std::stop_token stop) {
    if (!stream)
        co_return;
    QPointer<VirevidState> self(&m_state);
    try {
        while (true) {
            QCoro::Task<std::optional<double>> reading = stream->next();
            const std::optional<double> fraction = co_await std::move(reading);
            // Tested after the read, so a fraction that arrives once a stop was requested is not
            // published. This loop notices a stop only when the pending read completes.
            if (!fraction || stop.stop_requested())
                co_return;
            // Checked anew for each fraction, because the state may be destroyed during a read;
            // later fractions are then discarded.
            if (VirevidState* state = self.data())
                state->engineRuns().applyParakeetStreamProgress(*fraction);
        }
    } catch (...) {
        // A failed stream only ends the progress display's source; the
        // transcription goes on.
        if (self)
            logLine(u"Parakeet", u"progress stream ended with an error"_s);
    }
}

// Replaces the last partial display with the fully formatted one. It finds the note through the
// current transcribing message, so it must run before finishEngineRun clears that.
void EngineRunsState::closeSenseVoicePartialPreview(SenseVoicePartialPreview& preview) {
    const std::optional<SenseVoicePartialPreview::Display> full = preview.closeWithFullFormatting();
    // With nothing to show, the text of the last partial stays.
    if (!full || full->text.isEmpty())
        return;
    const std::shared_ptr<Message>& transcribing = m_state.currentTranscribingMessage();
    if (!transcribing)
        return;
    Message* note = liveNoteWithID(m_state.messages(), transcribing->id());
    if (!note)
        return;
    note->setText(full->text);
    m_state.setStreamingAccumulatedText(full->text);
    m_state.setStreamingTimestampedText(full->timestampedText);
}
