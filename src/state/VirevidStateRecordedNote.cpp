/*
 * Turns a finished recording into a note, saves it, has it transcribed and writes a failure into
 * it, and passes voice-typing calls on to their service. createNoteFromFinishedRecording runs the
 * whole path: it builds the note, binds it to its dictation session, saves it, ends the recording
 * stop and only then waits for the transcription. The binding has to come before the
 * transcription, which gets its session from that map. Where members are used after a co_await, a
 * QPointer taken before it tells whether the state still exists.
 */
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
#include "recognition/TranscriptionFailureDetails.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QFileInfo>

#include <exception>

using namespace Qt::Literals::StringLiterals;

// --- Voice-typing sessions as recording control sees them ---------------------------

bool VirevidState::isVoiceTypingSessionCurrent(const std::optional<QUuid>& fnSessionID,
                                               const std::optional<QUuid>& shortcutSessionID) const {
    // Either slot will do: an id passed as the fn session also counts while the shortcut slot
    // holds it. An absent id is not checked, so two absent ids give true.
    const auto isCurrent = [this](const QUuid& id) {
        return id == this->fnSessionID || id == shortcutVoiceTypingSessionID;
    };
    if (fnSessionID && !isCurrent(*fnSessionID))
        return false;
    if (shortcutSessionID && !isCurrent(*shortcutSessionID))
        return false;
    return true;
}

// Only fnQuick notes are bound. The session handed in wins over the one the state holds now; with
// neither, the map gets no entry and createNoteFromFinishedRecording transcribes the note without
// a session.
void VirevidState::attachVoiceTypingSession(const Message& note, const std::optional<QUuid>& sessionAtStop) {
    if (note.sourceType() != MessageSourceType::fnQuick)
        return;
    if (const std::optional<QUuid> session = sessionAtStop ? sessionAtStop : currentRecordingVoiceTypingSessionID)
        voiceTypingSessionByMessageID.insert(note.id(), *session);
}

QCoro::Task<void> VirevidState::cancelVoiceTypingCapture(QUuid sessionID) {
    QCoro::Task<> cancelling = m_services.voiceTyping.cancelVoiceTypingCapture(sessionID);
    co_await std::move(cancelling);
}

QCoro::Task<void> VirevidState::endVoiceTypingSessionStoppedOutsideOwner(QUuid sessionID) {
    QCoro::Task<> ending = m_services.voiceTyping.endVoiceTypingSessionStoppedOutsideOwner(sessionID);
    co_await std::move(ending);
}

QCoro::Task<void> VirevidState::finishVoiceTypingAfterInterruption(QUuid sessionID, std::shared_ptr<Message> note) {
    QCoro::Task<> finishing = m_services.voiceTyping.finishVoiceTypingAfterInterruption(sessionID, std::move(note));
    co_await std::move(finishing);
}

QCoro::Task<void> VirevidState::attachVoiceTypingLivePreviewSink(std::optional<QUuid> sessionID) {
    QPointer<VirevidState> self(this);
    // Taken before the wait: if the serial has changed afterwards, another recording is running,
    // which isRecording() alone could not tell.
    const quint64 serial = recordingSerial;
    QCoro::Task<bool> attaching = m_services.voiceTyping.attachVoiceTypingLivePreviewSink(sessionID);
    const bool installed = co_await std::move(attaching);
    if (!self)
        co_return;
    // A stop that came meanwhile has already taken the sink away: one
    // installed after it would feed a preview nobody shows.
    if (recordingSerial == serial && isRecording() && !recordingStopInProgress) {
        voiceTypingLivePreviewSinkInstalled = installed;
    } else if (installed) {
        QCoro::Task<void> detaching = removeVoiceTypingLiveAudioSink();
        co_await std::move(detaching);
    }
}

QCoro::Task<void> VirevidState::startAppleSpeechLiveVoiceTyping(std::optional<QUuid> sessionID) {
    QCoro::Task<> starting = m_services.voiceTyping.startAppleSpeechLiveVoiceTyping(sessionID);
    co_await std::move(starting);
}

// --- The note of a finished recording -----------------------------------------------

std::shared_ptr<Message> VirevidState::makeRecordingNote(const QUrl& file, std::optional<double> startTime,
                                                         MessageSourceType sourceType, const QString& text) const {
    MessageCreationParameters parameters;
    parameters.id = QUuid::createUuid();
    parameters.text = text;
    // Without a start time the note is stamped with the present moment.
    parameters.timestamp = noteTimestampText(startTime.value_or(m_services.clock.nowSeconds()));
    parameters.audioFileURL = file;
    parameters.sourceType = sourceType;
    // A recording has no video, so no bookmark is ever made.
    return initFromAudioFile(parameters, m_services.clock, PlainPathBookmarks::shared());
}

QCoro::Task<void> VirevidState::transcribeRecordedMessage(std::shared_ptr<Message> note,
                                                          std::optional<QUuid> sessionID, QUrl file) {
    // The admission rule of the dispatch is the recording's gate choice: a
    // dictation waits 10 s, a recording 120 s, anything else 300 s.
    QCoro::Task<void> transcribing = transcribeMessage(std::move(note), sessionID, std::move(file), false);
    co_await std::move(transcribing);
}

QCoro::Task<bool> VirevidState::saveRecordingNote(std::shared_ptr<Message> note, std::optional<QUuid> sessionID,
                                                  QString failureLine) {
    // The note goes into the list before the save, as saveMessages() takes no list of its own. A
    // failed save takes it out again below.
    QList<std::shared_ptr<Message>> list = messages();
    list.append(note);
    setMessages(std::move(list));
    refreshMessageIndexCaches();

    // Read before the save, so that the notice can tell a fallback write made by this save from
    // earlier ones.
    const std::uint64_t fallbackWrites = m_services.messageIndex.nonDurableFallbackWriteCount();
    if (saveMessages()) {
        showLibrarySaveFallbackNotice(fallbackWrites, sessionID);
        co_return true;
    }

    // Starts from the present list and removes by id, so every other note stays, instead of
    // putting back an old copy.
    QList<std::shared_ptr<Message>> remaining = messages();
    remaining.removeIf([&](const std::shared_ptr<Message>& entry) { return entry->id() == note->id(); });
    setMessages(std::move(remaining));
    refreshMessageIndexCaches();
    if (sessionID) {
        QPointer<VirevidState> self(this);
        const QUuid session = *sessionID;
        clearVoiceTypingSessionState(session);
        // Marked as failed before the wait below, so code that runs meanwhile already finds the
        // session in this set.
        failedVoiceTypingSessionIDs.insert(session);
        try {
            QCoro::Task<void> cancelling = cancelVoiceTypingCapture(session);
            co_await std::move(cancelling);
        } catch (...) {
            // A failed cancel is only logged: the diagnostics, the recorder's notice and the
            // status below must still be reached.
            if (self)
                logLine(u"VirevidState: Cancelling the voice-typing capture failed: "_s +
                        errorLogValue(std::current_exception()));
        }
        // Stands after the try block because the state may have gone whether the cancel succeeded
        // or threw.
        if (!self)
            co_return false;
        m_services.voiceTypingDiagnostics.finishSession(session, VoiceTypingStage::failed, u"recording_not_saved"_s,
                                                        u"messages_persist_failed"_s);
        m_services.floatingRecorder.show(FloatingRecorderState::Kind::recordingNotSaved);
    }
    logLine(failureLine);
    setHasRecordedAudio(false);
    updateStatusText(recordingSaveFailureMessage(m_services.library.requiresIndexReloadAfterUnavailableLoad() ||
                                                 m_services.library.isLibraryFolderUnreachable()));
    co_return false;
}

QCoro::Task<void> VirevidState::createNoteFromFinishedRecording(std::optional<QUuid> sessionAtStop) {
    // recordedFile must be set here, as it is read unchecked. File and source type are copied
    // before the first wait, since a later recording may change the members.
    const QUrl file = *recordedFile;
    const MessageSourceType sourceType = currentRecordingSourceType;
    const QString processing = StatusTexts::kProcessingAudio.text();
    const QString transcribing = StatusTexts::kTranscribing.text();
    std::shared_ptr<Message> note = makeRecordingNote(
        file, recordingStartTime, sourceType, sourceType == MessageSourceType::fnQuick ? transcribing : processing);
    // Bound before the save, whose cache refresh already announces the note to listeners.
    attachVoiceTypingSession(*note, sessionAtStop);
    QPointer<VirevidState> self(this);
    QCoro::Task<bool> saving = saveRecordingNote(
        note, sessionAtStop,
        u"VirevidState: messages.json could not be saved — keeping %1 for launch-time recovery"_s.arg(
            QFileInfo(file.toLocalFile()).fileName()));
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (!saved) {
        finishRecordingStop(sessionAtStop);
        co_return;
    }

    if (sourceType != MessageSourceType::fnQuick) {
        // The entry is looked up by id, so the text goes to whatever object the list holds for the
        // note.
        for (const std::shared_ptr<Message>& entry : messages()) {
            if (entry->id() == note->id()) {
                entry->setText(transcribing);
                break;
            }
        }
        // The result is not used: the note is already stored with its first text, and the
        // transcription goes on either way.
        saveMessages();
    }
    // The recording state is free again: a new recording may start while
    // this note waits for the gate.
    finishRecordingStop(sessionAtStop);

    // Read from the map and not from sessionAtStop: attachVoiceTypingSession may have used the
    // current session instead, and it binds no note of another source even when sessionAtStop is
    // set.
    const std::optional<QUuid> boundSession = voiceTypingSessionByMessageID.contains(note->id())
                                                  ? std::optional<QUuid>(voiceTypingSessionByMessageID.value(note->id()))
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
    if (!failure || !self)
        co_return;
    logLine(u"Transcription failed: "_s + errorLogValue(failure));
    markRecordedTranscriptionFailed(note, failure);
}

void VirevidState::markRecordedTranscriptionFailed(const std::shared_ptr<Message>& note,
                                                   const std::exception_ptr& failure) {
    const QString processing = StatusTexts::kProcessingAudio.text();
    const QString transcribing = StatusTexts::kTranscribing.text();
    const QString status = u"Error: "_s + errorUserDescription(failure, u"Unknown error"_s);
    const std::optional<QString> detail = failureDetailForError(failure);
    // A failure that resolveTranscriptionFailure reports as handled ends here, with neither the
    // note nor the status touched by this method.
    if (resolveTranscriptionFailure(status, detail))
        return;
    const std::shared_ptr<Message> entry = liveMessageWithID(messages(), note->id());
    // Only a live note that still shows one of the two placeholder texts is marked. If a text such
    // as "Hello" has arrived meanwhile, both it and the status line stay.
    if (entry && (entry->text() == processing || entry->text() == transcribing)) {
        markTranscriptionFailed(entry->id(), detail, true);
        updateStatusText(status);
    }
}
