// The end both Qwen3-ASR paths share, the note run and the live dictation:
// the detected language recorded, the text cleaned and tested for speech,
// committed to the note, a live dictation's typed text brought to it, and
// the follow-up work, save, Markdown transcript and finished cue of the run
// frame. GUI thread only.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/LiveSessionRecords.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/engines/Qwen3RunTag.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "text/TextUtils.h"
#include "text/TranscriptTextRules.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// Turns recognised Qwen3 text into the note's text and settles any live typing that belongs to it.
// handleQwen3ASR17BResult cleans the text, sends a result without speech down its own path, and
// commits the rest before commitLiveVoiceTypingFinalText passes the committed wording to the
// inserter. That helper stores the disposition under the session id, in the map its caller
// selects, before it runs the release callback, so the outcome is on record by the time the live
// state goes. keepLiveTypedTextInNote serves a failed live session instead, putting the typed
// words into the note and saving them.
QCoro::Task<VoiceTypingLiveInsertionDisposition> EngineRunsState::commitLiveVoiceTypingFinalText(
    std::shared_ptr<VoiceTypingStreamingTextInserter> inserter, QUuid sessionID, QString committed,
    LiveInsertionDispositions VoiceTypingState::*dispositions, std::function<void()> releaseLiveState) {
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<VoiceTypingLiveInsertionDisposition> committing = inserter->commitFinalText(committed);
    const VoiceTypingLiveInsertionDisposition disposition = co_await std::move(committing);
    // The insertion has already happened, so its disposition is still returned, but the maps, the
    // recorder window and the diagnostics can no longer be reached.
    if (!self)
        co_return disposition;
    if (disposition == VoiceTypingLiveInsertionDisposition::completed)
        m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::done});
    (m_state.voiceTyping().*dispositions).insert(sessionID, disposition);
    const QString outcome = voiceTypingLiveInsertionOutcome(disposition);
    // The stages recorded depend on the disposition: completed gives inputCompleted alone,
    // partialTextPreserved gives liveInputFallback and then inputCompleted, and
    // fallbackToAtomicPaste gives liveInputFallback alone.
    if (disposition != VoiceTypingLiveInsertionDisposition::completed) {
        m_services.voiceTypingDiagnostics.recordStage(sessionID, VoiceTypingStage::liveInputFallback, outcome,
                                                      inserter->fallbackReason().value_or(u"input_target_unavailable"_s),
                                                      std::nullopt);
    }
    if (releaseLiveState)
        releaseLiveState();
    // An atomic paste is completed by voice typing's own insertion.
    if (disposition != VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste)
        m_services.voiceTypingDiagnostics.recordStage(sessionID, VoiceTypingStage::inputCompleted, outcome,
                                                      std::nullopt, std::nullopt);
    co_return disposition;
}

QCoro::Task<void> EngineRunsState::keepLiveTypedTextInNote(QString typed) {
    // The current transcribing message is dereferenced without a test, so the caller must have
    // checked that there is one. The lookup by id then finds the listed note, or nothing if it has
    // been removed.
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id());
    if (!note)
        co_return;
    stateMessageCommit(m_services.clock, m_services.settings)
        .applyTranscriptionResult(*note, typed, std::nullopt, std::nullopt);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    // Nothing is touched after this wait, so no owner check is needed here; the caller makes its
    // own.
    co_await std::move(saving);
}

QCoro::Task<void> EngineRunsState::handleQwen3ASR17BResult(Qwen3ASR17BTranscriptionResult result,
                                                        TranscriptionLanguage language, bool traditionalSystem) {
    QPointer<VirevidState> self(&m_state);
    m_state.dispatch().recordDetectedLanguage(result);
    // Done before asking whether the result is still wanted, so the preview also ends for a note
    // that was withdrawn.
    if (m_state.isStreamingTranscription())
        stopStreamingTranscription();
    if (!m_state.dispatch().isTranscriptionStillWanted())
        co_return;

    // The live state of the note's own dictation, none for any other note:
    // a dictation running beside this note keeps its typed text.
    const auto ownLiveState = [this]() -> std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> {
        // Evaluated afresh at each use instead of once, because the live state can be replaced
        // while this method waits. The shared pointer it returns keeps the state readable even
        // after the stored one is reset.
        const std::optional<QUuid> session = m_state.dispatch().transcribingVoiceTypingSessionID();
        if (!session || !m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState ||
            m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState->sessionID != *session)
            return nullptr;
        return m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState;
    };

    QString text = result.text.trimmed();
    if (text.isEmpty()) {
        // When the engine returns nothing but blanks, the words already typed into the target
        // stand in for the result and go through the same cleaning. Without this, a dictation with
        // visible text could end as one without speech.
        if (const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> live = ownLiveState(); live && live->inserter)
            text = live->inserter->displayedText().trimmed();
    }

    const TranscriptTextRules::ScriptConversion converted =
        m_services.transcriptTextRules.convertChineseScript(text, result.timestampedText, language, traditionalSystem);
    // The leading dots and spaces are stripped last, so the text is judged by how it begins after
    // conversion and paragraph breaks.
    const QString cleanText = TextUtils::stripLeadingDotsAndSpaces(
        TextUtils::insertParagraphBreaksFromTimestamps(converted.text, nonEmptyText(converted.timestampedText)));
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::finalReady, u"started"_s, std::nullopt);

    // The dictation's own language, not the app's selection.
    const auto [finalText, finalTimestamped] =
        engineRunTextWithoutFillerWords(cleanText, converted.timestampedText, language);

    if (const std::optional<QString> noSpeech =
            engineRunNoSpeechLine(kQwen3Tag, cleanText, finalText, EngineRunNoSpeechWording::result)) {
        logLine(*noSpeech);
        if (const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> live = ownLiveState()) {
            // fallbackToAtomicPaste is stored before the live state is reset, so the session keeps
            // a recorded outcome. The local live pointer still supplies the session id for the
            // diagnostics afterwards.
            m_state.voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.insert(
                live->sessionID, VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste);
            m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState.reset();
            m_services.voiceTypingDiagnostics.recordStage(live->sessionID, VoiceTypingStage::inputCompleted,
                                                          u"no_speech"_s, std::nullopt, std::nullopt);
        }
        QCoro::Task<bool> emptying = m_state.dispatch().handleEmptyTranscriptionResult(kQwen3Tag);
        co_await std::move(emptying);
        co_return;
    }

    // The last test before the commit: a re-transcription cancelled in the meantime must not
    // overwrite the note with its late result.
    if (m_state.dispatch().discardCancelledReTranscriptionResult(kQwen3Tag))
        co_return;

    // The committed text can differ from finalText. The live target below is given the committed
    // one, so it matches the note.
    const auto [note, committed] = commitEngineRunText(finalText, finalTimestamped);

    if (const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> live = ownLiveState(); live && live->inserter) {
        // Ends only this dictation's live state; one started meanwhile stays.
        std::function<void()> release = [this, live] {
            if (m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState == live)
                m_state.voiceTyping().qwen3ASR17BLiveVoiceTypingState.reset();
        };
        QCoro::Task<VoiceTypingLiveInsertionDisposition> inserting =
            commitLiveVoiceTypingFinalText(live->inserter, live->sessionID, committed,
                                           &VoiceTypingState::qwen3ASR17BLiveInsertionDispositionBySession,
                                           std::move(release));
        // The returned disposition is not needed here, because the helper has already stored it
        // and recorded its stages.
        co_await std::move(inserting);
        if (!self)
            co_return;
    }

    // The Markdown keeps the recognised words: the vocabulary rules applied
    // by the commit reach the note, the clipboard and the last text only.
    QCoro::Task<void> finishing = finishEngineRunCommit(kQwen3Tag, note, committed, finalText, finalTimestamped);
    // Runs for notes without a live dictation too, and after the live insertion when there is one,
    // so the follow-up work does not start while the target is still being written.
    co_await std::move(finishing);
}
