/*
 * Turns the file of a stopped recording into a note in the library and hands it to transcription.
 * createNoteFromFinishedRecording drives the sequence: it builds the note, has saveRecordingNote
 * list and store it, releases the recording state through finishRecordingStop, and only then waits
 * for the transcription. A failed save takes the note out of the list again, and a transcription
 * that throws ends in markRecordedTranscriptionFailed. The state can be destroyed during a wait,
 * so the coroutines that go on afterwards hold a QPointer to it and check that before touching a
 * member.
 */
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateMessageCommit.h"

#include "core/Error.h"
#include "core/Log.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"
#include "library/record/MessageCreation.h"
#include "library/status/StatusTexts.h"
#include "library/storage/MessageIndexStore.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFileInfo>

#include <exception>

using namespace Qt::Literals::StringLiterals;

// --- The note of a finished recording -----------------------------------------------

std::shared_ptr<Message> RecordingState::makeRecordingNote(const QUrl& file, std::optional<double> startTime,
                                                         MessageSourceType sourceType, const QString& text) const {
    MessageCreationParameters parameters;
    parameters.id = QUuid::createUuid();
    parameters.text = text;
    // Without a start time the note is dated at the moment it is made.
    parameters.timestamp = noteTimestampText(startTime.value_or(m_services.clock.nowSeconds()));
    parameters.audioFileURL = file;
    parameters.sourceType = sourceType;
    // A recording has no video, so no bookmark is ever made.
    return initFromAudioFile(parameters, m_services.clock, PlainPathBookmarks::shared());
}

QCoro::Task<void> RecordingState::transcribeRecordedMessage(std::shared_ptr<Message> note,
                                                          std::optional<QUuid> sessionID, QUrl file) {
    // The admission rule of the dispatch is the recording's gate choice: a
    // dictation waits 10 s, a recording 120 s, anything else 300 s.
    QCoro::Task<void> transcribing = m_state.dispatch().transcribeMessage(std::move(note), sessionID, std::move(file), false);
    co_await std::move(transcribing);
}

// Answers true only when the note is stored. False means either a failed save, already undone and
// reported here, or a state that is gone, so the caller must check its own pointer before acting
// on it. The parameters are taken by value because they are needed after the waits.
QCoro::Task<bool> RecordingState::saveRecordingNote(std::shared_ptr<Message> note, std::optional<QUuid> sessionID,
                                                  QString failureLine) {
    // The save is not handed the note, so the note has to be in the list first. The caches are
    // refreshed after each change of the list, here and in the undo below.
    m_state.setMessages(withNoteAppended(m_state.messages(), note));
    m_state.refreshMessageIndexCaches();

    // Read before the save: read afterwards, the count would already include a fallback write made
    // by this very save.
    const std::uint64_t fallbackWrites = m_services.messageIndex.nonDurableFallbackWriteCount();
    QPointer<VirevidState> self(&m_state);
    // The stop stays in progress until this answers, so no recording starts
    // meanwhile and the quit waits for it.
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return false;
    if (saved) {
        showLibrarySaveFallbackNotice(fallbackWrites, sessionID);
        co_return true;
    }

    // The list is read afresh instead of being put back from a copy taken before the save, so
    // notes added or removed during the wait keep their change. Only the entry with this note's id
    // goes.
    QList<std::shared_ptr<Message>> remaining = m_state.messages();
    remaining.removeIf([&](const std::shared_ptr<Message>& entry) { return entry->id() == note->id(); });
    m_state.setMessages(std::move(remaining));
    m_state.refreshMessageIndexCaches();
    if (sessionID) {
        const QUuid session = *sessionID;
        m_state.voiceTyping().clearVoiceTypingSessionState(session);
        // Marked as failed before the wait below, so whatever runs during the cancelling already
        // finds the session in the set.
        m_state.voiceTyping().failedVoiceTypingSessionIDs.insert(session);
        try {
            QCoro::Task<void> cancelling = m_state.voiceTyping().cancelVoiceTypingCapture(session);
            co_await std::move(cancelling);
        } catch (...) {
            // An error from the cancelling is only logged: the diagnostics, the panel and the
            // status text below must still report the lost save.
            if (self)
                logLine(u"VirevidState: Cancelling the voice-typing capture failed: "_s +
                        errorLogValue(std::current_exception()));
        }
        if (!self)
            co_return false;
        m_services.voiceTypingDiagnostics.finishSession(session, VoiceTypingStage::failed, u"recording_not_saved"_s,
                                                        u"messages_persist_failed"_s);
        m_services.floatingRecorder.show(FloatingRecorderState::Kind::recordingNotSaved);
    }
    logLine(failureLine);
    m_state.setHasRecordedAudio(false);
    m_state.updateStatusText(recordingSaveFailureMessage(m_services.library.requiresIndexReloadAfterUnavailableLoad() ||
                                                 m_services.library.isLibraryFolderUnreachable()));
    co_return false;
}

// recordedFile must be set, as it is read without a check. The file, source type and start time
// are taken before the first wait, because a new recording may overwrite those members once
// finishRecordingStop has run.
QCoro::Task<void> RecordingState::createNoteFromFinishedRecording(std::optional<QUuid> sessionAtStop) {
    const QUrl file = *recordedFile;
    const MessageSourceType sourceType = currentRecordingSourceType;
    const QString processing = StatusTexts::kProcessingAudio.text();
    const QString transcribing = StatusTexts::kTranscribing.text();
    std::shared_ptr<Message> note = makeRecordingNote(
        file, recordingStartTime, sourceType, sourceType == MessageSourceType::fnQuick ? transcribing : processing);
    // Attached before the save; the binding is looked up again by the note's id once the recording
    // state has been released.
    m_state.voiceTyping().attachVoiceTypingSession(*note, sessionAtStop);
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = saveRecordingNote(
        note, sessionAtStop,
        u"VirevidState: messages.json could not be saved — keeping %1 for launch-time recovery"_s.arg(
            QFileInfo(file.toLocalFile()).fileName()));
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    // The stop has to be finished here too, or the recording state would stay busy. The audio file
    // is left in place.
    if (!saved) {
        finishRecordingStop(sessionAtStop);
        co_return;
    }

    if (sourceType != MessageSourceType::fnQuick) {
        // The entry is looked up again by id, since the list may have changed during the save. If
        // the note is no longer listed, no text is changed.
        const QUuid id = note->id();
        if (const std::shared_ptr<Message> entry =
                listedNoteFromEitherEnd(m_state.messages(), [&id](const Message& listed) { return listed.id() == id; }))
            entry->setText(transcribing);
        // Nothing acts on this save's outcome: the transcription's own next
        // save carries it, one write for both.
        m_services.messageIndex.enqueueMessagesSave(m_state.messages());
    }
    // The recording state is free again: a new recording may start while
    // this note waits for the gate.
    finishRecordingStop(sessionAtStop);

    // The session comes from the map as it stands now, not from sessionAtStop, so a binding
    // dropped in the meantime leaves the transcription without a session and records no queued
    // stage.
    const QHash<QUuid, QUuid>& sessionByNote = m_state.voiceTyping().voiceTypingSessionByMessageID;
    const std::optional<QUuid> boundSession = sessionByNote.contains(note->id())
                                                  ? std::optional<QUuid>(sessionByNote.value(note->id()))
                                                  : std::nullopt;
    if (boundSession)
        m_services.voiceTypingDiagnostics.recordStage(*boundSession, VoiceTypingStage::queued, u"started"_s,
                                                      std::nullopt, std::nullopt);

    std::exception_ptr failure;
    try {
        QCoro::Task<void> transcription = transcribeRecordedMessage(note, boundSession, file);
        co_await std::move(transcription);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the state is gone, a failure is dropped without a log line.
    if (!failure || !self)
        co_return;
    logLine(u"Transcription failed: "_s + errorLogValue(failure));
    markRecordedTranscriptionFailed(note, failure);
}

// The dispatch gets the first chance to settle the failure; if it does, nothing more happens here.
// Otherwise the note is marked only while it is live and still shows one of the two placeholder
// texts, so a note that already holds real text keeps it and the status line stays as it was.
void RecordingState::markRecordedTranscriptionFailed(const std::shared_ptr<Message>& note,
                                                   const std::exception_ptr& failure) {
    const QString processing = StatusTexts::kProcessingAudio.text();
    const QString transcribing = StatusTexts::kTranscribing.text();
    const QString status = u"Error: "_s + errorUserDescription(failure, u"Unknown error"_s);
    const std::optional<QString> detail = failureDetailForError(failure);
    if (m_state.dispatch().resolveTranscriptionFailure(status, detail))
        return;
    const std::shared_ptr<Message> entry = liveMessageWithID(m_state.messages(), note->id());
    if (entry && (entry->text() == processing || entry->text() == transcribing)) {
        m_state.dispatch().markTranscriptionFailed(entry->id(), detail, true);
        m_state.updateStatusText(status);
    }
}
