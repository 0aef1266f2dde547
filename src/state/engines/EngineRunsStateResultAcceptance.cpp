// How a Virevid run of a note ends: its final text committed, taken as no
// speech, or refused when the detector heard speech and no text came out;
// and the one failure end of the whole Virevid path. The note is only
// touched on the GUI thread; the save and the Markdown file are written off it.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/engines/VirevidRunErrors.h"
#include "state/VirevidRunText.h"
#include "state/VirevidStateMessageCommit.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/VirevidExecutionReceipt.h"
#include "library/record/Message.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "recognition/NoteFollowUpWork.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TranscriptTextRules.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

using Terminal = VirevidExecutionResultReceipt::Terminal;

// The detector merged at least one speech window and every window ended well:
// an empty text then means words were lost, not that nobody spoke.
bool hasSpeechEvidence(const std::optional<VirevidExecutionReceipt>& execution) {
    return execution && execution->detector && execution->detector->mergedWindowCount >= 1 &&
           execution->result.terminal == Terminal::complete;
}

// Transcripts are never logged: their length and a short hash tell runs apart.
QString textSummary(const QString& text) {
    return u"%1 chars, hash=%2"_s.arg(text.size()).arg(shortHash(text));
}

} // namespace

void EngineRunsState::removeTemporaryNormalizedAudio(const std::optional<NormalizedAudioSourceReceipt>& receipt) {
    if (!receipt)
        return;
    const QFileInfo file(receipt->url.toLocalFile());
    // Only a run's own copy in the normaliser's folder; a receipt naming any
    // other file never deletes it.
    if (file.dir().dirName() != NormalizedAudioSource::folderName() || !file.fileName().startsWith(u"normalized-"_s))
        return;
    removeFileQuietly(file.filePath());
}

QCoro::Task<void> EngineRunsState::acceptVirevidResult(QString finalText, QString finalTimestampedText,
                                                    std::optional<VirevidExecutionReceipt> execution,
                                                    std::optional<NormalizedAudioSourceReceipt> normalized,
                                                    std::shared_ptr<VirevidContext> engine) {
    Q_UNUSED(engine);
    QPointer<VirevidState> self(&m_state);
    // The services outlive the state: a state gone during a write must still
    // let the watchdog run again and leave no copy behind.
    VirevidRunServices& runs = m_services.virevidRuns;
    const auto cleanUpWithoutState = [&runs, &normalized] {
        runs.resumeMainThreadWatchdog();
        removeTemporaryNormalizedAudio(normalized);
    };
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::finalReady, u"started"_s, std::nullopt);
    logLine(u"Final transcribed text (%1)"_s.arg(textSummary(finalText)));

    // Every way out but the speech-evidenced failure ends here.
    auto cleanUp = [this, &normalized] {
        resumeMainThreadWatchdog();
        removeTemporaryNormalizedAudio(normalized);
        m_state.dispatch().finishTranscriptionState();
        m_state.systemSpeech().appleSpeechStatusBypassLocale.reset();
    };

    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(u"Ignoring Virevid result because its message was recycled"_s);
        cleanUp();
        co_return;
    }

    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const auto [cleaned, cleanedTimestamped] =
        engineRunTextWithoutFillerWords(finalText, finalTimestampedText, language);
    const QString trimmed = finalText.trimmed();
    const QString cleanedTrimmed = cleaned.trimmed();
    const bool noSpeech = trimmed.isEmpty() || isNonSpeechOnly(trimmed);

    if (noSpeech && hasSpeechEvidence(execution)) {
        execution->result.terminal = Terminal::needsAttention;
        const VirevidExecutionReceipt flagged = *execution;
        m_state.dispatch().recordASRRouteReceipt([&flagged](ASRRouteReceipt& receipt) { receipt.virevidExecution = flagged; });
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        co_await std::move(saving);
        if (!self) {
            cleanUpWithoutState();
            co_return;
        }
        resumeMainThreadWatchdog();
        removeTemporaryNormalizedAudio(normalized);
        const VirevidExecutionCompletenessError error(VirevidExecutionCompletenessError::Kind::speechWithoutTranscript);
        logLine(u"Transcription error: "_s + error.userText());
        QCoro::Task<void> failing = failVirevidTranscription(std::make_exception_ptr(error));
        co_await std::move(failing);
        co_return;
    }

    if (noSpeech || cleanedTrimmed.isEmpty() || isNonSpeechOnly(cleanedTrimmed)) {
        if (trimmed.isEmpty())
            logLine(u"⚠️ Transcription result is empty after cleanup"_s);
        else if (noSpeech)
            logLine(u"⚠️ Transcription produced only non-speech annotations (%1)"_s.arg(textSummary(trimmed)));
        else
            logLine(u"[Virevid] Result was only filler words: no letters or digits left after filler-word removal "
                    u"(%1 characters; content redacted) — treated as no text"_s.arg(trimmed.size()));
        QCoro::Task<bool> emptying = m_state.dispatch().handleEmptyTranscriptionResult(u"[Virevid]"_s);
        co_await std::move(emptying);
        if (!self) {
            cleanUpWithoutState();
            co_return;
        }
        cleanUp();
        co_return;
    }

    if (m_state.dispatch().discardCancelledReTranscriptionResult(u"[Virevid]"_s)) {
        cleanUp();
        co_return;
    }

    // The note as it is now; a run keeps a pointer to the note it started
    // with, which a reload of the library may have replaced.
    std::shared_ptr<Message> note;
    if (const std::optional<qsizetype> index = m_state.dispatch().currentTranscribingNoteIndex())
        note = m_state.messages().at(*index);
    QString resulting = cleaned;
    if (note) {
        resulting = stateMessageCommit(m_services.clock, m_services.settings)
                        .applyTranscriptionResult(*note, cleaned, cleanedTimestamped, std::nullopt);
        m_state.dispatch().markFinalTextReady();
    }
    const std::shared_ptr<Message> current = m_state.currentTranscribingMessage();
    m_state.dispatch().finishCommittedTranscript(resulting, note ? note.get() : current.get());

    m_state.dispatch().markVirevidExecutionPersisted(true);
    QCoro::Task<bool> saving = m_state.dispatch().saveCommittedTranscript();
    const bool saved = co_await std::move(saving);
    if (!self) {
        cleanUpWithoutState();
        co_return;
    }
    if (!saved) {
        m_state.dispatch().markVirevidExecutionPersisted(false);
        logLine(u"TranscriptStorage: Failed to persist Virevid result"_s);
    }

    // The Markdown carries the run's own texts, before the filler words went.
    co_await writeMarkdownTranscript(note ? note : current, m_state.recording().recordingStartTime, finalText, finalTimestampedText);
    if (!self) {
        cleanUpWithoutState();
        co_return;
    }
    if (m_state.isSoundEffectsEnabled() && !(current && current->sourceType() == MessageSourceType::meeting))
        m_services.virevidRuns.playFinishedSound();
    cleanUp();
}

QCoro::Task<void> EngineRunsState::failVirevidTranscription(std::exception_ptr error) {
    if (m_state.isStreamingTranscription())
        stopStreamingTranscription();
    const QString description = errorUserDescription(error, u"Unknown error"_s);
    std::optional<QString> detail = failureDetailForError(error);
    // A fail-closed run tells the user, under the note, that the audio was kept.
    if (!detail) {
        visitError(error, [&detail](const std::exception& held) {
            if (const auto* incomplete = dynamic_cast<const VirevidExecutionCompletenessError*>(&held))
                detail = incomplete->userText();
        });
    }
    if (!m_state.dispatch().resolveTranscriptionFailure(u"Error: "_s + description, detail)) {
        m_state.dispatch().markTranscribingMessageFailed(detail, true);
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(u"Transcription failed: "_s + description);
    }
    m_state.dispatch().finishTranscriptionState();
    m_state.systemSpeech().appleSpeechStatusBypassLocale.reset();
    co_return;
}

QCoro::Task<void> EngineRunsState::writeMarkdownTranscript(std::shared_ptr<Message> note,
                                                        std::optional<double> recordingStartTime, QString text,
                                                        QString timestampedText) {
    // The recording start is not the note's: the recording control clears it
    // before the run ends, and a newer recording replaces it. The note's own
    // creation dates the file, and only audio the library owns gets one.
    Q_UNUSED(recordingStartTime);
    if (!note)
        co_return;
    const std::optional<QString> timed = timestampedText.isEmpty() ? std::nullopt : std::optional(timestampedText);
    TranscriptMarkdownRequest request = TranscriptMarkdownRequest::forNote(*note, text, timed);
    QCoro::Task<bool> write = m_services.virevidRuns.writeMarkdownTranscript(std::move(request));
    co_await std::move(write);
}
