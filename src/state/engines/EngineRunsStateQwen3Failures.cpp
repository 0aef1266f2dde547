// What a Qwen3-ASR run of a note ends with when it is incomplete: windows
// the engine gave up on, a cancellation, any other error. A note being
// re-transcribed keeps its previous transcript; any other note keeps the
// text already recognised. GUI thread.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateMessageCommit.h"
#include "state/engines/Qwen3RunTag.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "text/TextUtils.h"
#include "text/TranscriptTextRules.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Decides which text survives an incomplete Qwen3 run. applyQwen3FailedWindows deals with a result
// that has gaps and tells its caller, through the returned step, whether to go on committing;
// handleQwen3RunFailure deals with a thrown error or a cancellation and settles the note itself.
// Both recognise a re-transcription by the snapshot stored under the note's id. For other notes a
// cancellation may keep the newest partial text, whereas the commit after an error takes finished
// chunks alone, because the tail of a failed run may be unfinished.
constexpr LocalizedText kTranscriptionErrorLine{"VirevidState", "transcription_error", "Transcription error",
                                                "The transcription failed."};

// A text a failed or cancelled run can keep, with its timestamped lines.
struct KeptText {
    QString text;
    QString timestampedText;
};

// Turns an empty string into an absent value, so a note without timestamped lines is given none
// instead of an empty text.
std::optional<QString> presentTimestamps(const QString& timestampedText) {
    return timestampedText.isEmpty() ? std::nullopt : std::optional(timestampedText);
}

// Trimmed, in the script the language and the system ask for, with the
// paragraph breaks the timestamps give.
KeptText shapeKeptText(const TranscriptTextRules& rules, const QString& text, const QString& timestampedText,
                       TranscriptionLanguage language, bool traditionalSystem) {
    // Text and timestamps are converted together and the breaks are placed afterwards, from the
    // converted timestamps, so both are in the same script when they are matched.
    const TranscriptTextRules::ScriptConversion converted =
        rules.convertChineseScript(text.trimmed(), timestampedText, language, traditionalSystem);
    return {TextUtils::insertParagraphBreaksFromTimestamps(converted.text, presentTimestamps(converted.timestampedText)),
            converted.timestampedText};
}

} // namespace

EngineRunsState::EngineRunStep EngineRunsState::applyQwen3FailedWindows(const Qwen3ASR17BTranscriptionResult& result,
                                                                  double duration) {
    if (result.failedWindowsSeconds.empty())
        return EngineRunStep::proceed;
    const int count = static_cast<int>(result.failedWindowsSeconds.size());
    // For windows 30-60 and 90-120.5 the count is 2, the ranges read "30.0-60.0,90.0-120.5" and
    // failedSeconds is 60.5. Rounding to one decimal affects the text alone; the sum uses the
    // exact bounds.
    double failedSeconds = 0;
    QStringList ranges;
    for (const auto& [start, end] : result.failedWindowsSeconds) {
        failedSeconds += end - start;
        ranges.append(QString::asprintf("%.1f-%.1f", start, end));
    }
    // Recorded before the branches below, so the gaps are noted whether the result is committed or
    // given up.
    m_state.dispatch().recordFailedWindows(count, ranges.join(u','), duration, failedSeconds);

    const std::shared_ptr<Message>& note = m_state.currentTranscribingMessage();
    // Without a current note the run counts as an ordinary one and proceeds.
    if (note && m_state.dispatch().reTranscriptionSnapshots.contains(note->id())) {
        // One failed window is enough: an incomplete re-transcription never
        // replaces what the note had.
        m_state.dispatch().markTranscribingMessageFailed(kTranscriptionErrorLine.text(), true);
        logLine(kQwen3Tag + QString::asprintf(" %d window(s) exceeded the token limit during re-transcription \u2014 "
                                         "keeping the previous transcript (%.1fs of %.1fs would have been lost)",
                                         count, failedSeconds, duration));
        // The preview is stopped here because an ended run does not reach the result handling,
        // which stops it on the other path.
        if (m_state.isStreamingTranscription())
            stopStreamingTranscription();
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(u"Re-transcription incomplete ("_s + QString::number(count) +
                                                    u" segment(s) failed) \u2014 previous transcript kept"_s);
        return EngineRunStep::ended;
    }
    logLine(kQwen3Tag + QString::asprintf(" %d window(s) exceeded the token limit after the split retry \u2014 %.1fs of "
                                     "%.1fs not transcribed; committing the rest",
                                     count, failedSeconds, duration));
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(u"Transcription finished with "_s + QString::number(count) +
                                                u" untranscribed segment(s)"_s);
    return EngineRunStep::proceed;
}

QCoro::Task<void> EngineRunsState::handleQwen3RunFailure(std::exception_ptr error,
                                                      std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator,
                                                      TranscriptionLanguage language, bool traditionalSystem) {
    QPointer<VirevidState> self(&m_state);
    const bool cancelled = isEngineRunCancellation(error);
    const QString description = errorUserDescription(error, u"Unknown error"_s);
    logLine(cancelled ? kQwen3Tag + u" Transcription cancelled"_s : kQwen3Tag + u" Transcription error: "_s + description);

    // Closed and read in one step: no later partial result changes what is kept.
    const std::optional<Qwen3ASR17BTranscriptionResult> latest = accumulator->closeTakingLatest();
    // Copied before the preview is stopped, so nothing that stopping does to the streaming state
    // can change what may be kept.
    const KeptText preview{m_state.streamingAccumulatedText().trimmed(), m_state.streamingTimestampedText()};
    if (m_state.isStreamingTranscription())
        stopStreamingTranscription();

    const TranscriptTextRules& rules = m_services.transcriptTextRules;
    // The preview is the fallback: the engine's latest partial text replaces it only if something
    // is left after shaping. A partial text of spaces trims to nothing, so the preview stands.
    // finishedText has no such fallback and stays empty when the engine delivered no partial
    // result.
    KeptText latestText = preview;
    KeptText finishedText;
    if (latest) {
        KeptText shaped = shapeKeptText(rules, latest->text, latest->timestampedText, language, traditionalSystem);
        if (!shaped.text.isEmpty())
            latestText = std::move(shaped);
        finishedText = shapeKeptText(rules, latest->completedText, latest->completedTimestampedText, language,
                                     traditionalSystem);
    }

    // Holds its own reference, since the calls and waits below may change which note is current.
    const std::shared_ptr<Message> note = m_state.currentTranscribingMessage();
    // True only with a note present, so the branches that depend on it can use note->id() without
    // another test.
    const bool reTranscribing = note && m_state.dispatch().reTranscriptionSnapshots.contains(note->id());
    // Looked up again by id because the note may have left the list during the run. A null result
    // means there is nothing to commit to, and the text is not written to a removed note.
    const std::shared_ptr<Message> listed = note ? liveMessageWithID(m_state.messages(), note->id()) : nullptr;
    const auto showStatus = [this](const QString& text) {
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(text);
    };

    if (cancelled) {
        // Comes before any commit, so partial text cannot overwrite the transcript that the
        // snapshot protects.
        if (reTranscribing) {
            m_state.dispatch().markReTranscriptionAbandoned(note->id());
            logLine(kQwen3Tag + u" Cancelled during re-transcription \u2014 restoring the previous transcript"_s);
            showStatus(u"Transcription cancelled"_s);
            co_return;
        }
        // A cancellation keeps the newest text, including words from a chunk that had not
        // finished. This is more generous than the error path below, which commits completed
        // chunks.
        if (!latestText.text.isEmpty() && listed) {
            stateMessageCommit(m_services.clock, m_services.settings)
                .applyTranscriptionResult(*listed, latestText.text, presentTimestamps(latestText.timestampedText),
                                          std::nullopt);
            QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
            co_await std::move(saving);
            if (self)
                showStatus(u"Transcription cancelled"_s);
            co_return;
        }
        // Nothing recognised: the note must not keep its placeholder.
        if (m_state.dispatch().resolveTranscriptionFailure(u"Transcription cancelled"_s, std::nullopt))
            co_return;
        // Reached when there was no text to keep or no listed note, and the failure resolution did
        // not settle the outcome.
        QCoro::Task<void> handling = m_state.dispatch().handleTranscriptionCancelled(kQwen3Tag, std::nullopt);
        co_await std::move(handling);
        if (self)
            showStatus(u"Transcription cancelled"_s);
        co_return;
    }

    // A dictation has no partial results of its own: what the preview showed
    // is what its failure resolution finds in the note.
    if (!latestText.text.isEmpty() && listed && listed->sourceType() == MessageSourceType::fnQuick) {
        // Set directly on the note, without a commit or a save, and it has to happen before
        // resolveTranscriptionFailure below, which looks for the text there.
        listed->setText(latestText.text);
        listed->setTimestampedText(presentTimestamps(latestText.timestampedText));
    }
    const std::optional<QString> detail = failureDetailForError(error);
    // A true result means the outcome is settled. Carrying on would mark the note a second time or
    // commit over it.
    if (m_state.dispatch().resolveTranscriptionFailure(u"Error: "_s + description, detail))
        co_return;
    const QString failedStatus = u"Transcription failed: "_s + description;
    if (reTranscribing) {
        m_state.dispatch().markTranscribingMessageFailed(detail ? detail : std::optional(kTranscriptionErrorLine.text()), true);
        logLine(kQwen3Tag + u" Failed during re-transcription \u2014 restoring the previous transcript"_s);
        showStatus(failedStatus);
        co_return;
    }
    if (!listed) {
        showStatus(failedStatus);
        co_return;
    }
    // Covers both a run without partial results and one whose first chunk never finished. Past
    // this test latest is known to hold a value, since finishedText is filled from nowhere else;
    // the code below dereferences it on that ground.
    if (finishedText.text.isEmpty()) {
        m_state.dispatch().markTranscriptionFailed(listed->id(), detail, true);
        showStatus(failedStatus);
        co_return;
    }
    stateMessageCommit(m_services.clock, m_services.settings)
        .applyTranscriptionResult(*listed, finishedText.text, presentTimestamps(finishedText.timestampedText),
                                  std::nullopt);
    logLine(kQwen3Tag + u" Kept %1 characters of finished chunks after the failure; the remainder was not transcribed"_s.arg(
                       userPerceivedCharacterCount(finishedText.text)));
    // The receipt tells how much of the audio the kept text covers: the
    // share of the engine's windows that finished.
    if (latest->chunksTotal > 0) {
        // With 3 of 4 chunks finished, covered is 0.75 and the receipt is given a total of 1.0
        // with 0.25 failed. The cast prevents integer division, which would turn 3/4 into 0, and
        // the clamp keeps a completed count above the total from producing a negative failed
        // share.
        const double covered =
            std::clamp(static_cast<double>(latest->chunksCompleted) / latest->chunksTotal, 0.0, 1.0);
        m_state.dispatch().recordASRRouteReceipt([covered](ASRRouteReceipt& receipt) { receipt.recordFailedWindows(1.0, 1.0 - covered); });
    }
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    co_await std::move(saving);
    // The save may outlive the owner, and showStatus reaches the state through this, so the
    // pointer is tested first.
    if (self)
        showStatus(failedStatus);
}
