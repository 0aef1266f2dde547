// Where a run that gave up ends: deferred into the re-transcription snapshot
// while a good transcript is being retried, kept as a dictation's partial
// text, or written into the note as a failure with its detail line.
// GUI thread only: the clipboard's change count is compared and the partial
// text written in one step.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "state/ReTranscriptionSnapshot.h"
#include "state/VirevidStateMessageCommit.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "platform/clipboard/Pasteboard.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "text/StatusPlaceholderTexts.h"
#include "text/TranscriptCleanup.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/library/LibraryState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shown in the status item only when the kept partial text also replaced the clipboard's contents.
constexpr LocalizedText kPartialCopied{"VirevidState", "voice_typing_partial_copied", "Voice typing partial recovery",
                                       "Transcription failed; the text so far was copied to the clipboard."};

// Log lines say whether a detail was given and leave its text out.
QString setOrNone(const std::optional<QString>& detail) {
    return detail ? u"set"_s : u"none"_s;
}

// Nobody awaits this task, so nothing may escape it.
QCoro::Task<> awaitWrittenFailureSave(QPointer<VirevidState> self, QUuid messageID) {
    // The task starts running inside the caller's call, so self is still valid for the line that
    // begins the save. After the await only messageID and the local flag are used, so it does not
    // matter if the state has gone by then.
    bool saved = false;
    try {
        QCoro::Task<bool> saving = self->library().saveMessagesInBackground();
        saved = co_await std::move(saving);
    } catch (...) {
        // An exception from the save counts the same as a save that answered false: both end in
        // the one log line below.
        saved = false;
    }
    if (!saved)
        logLine(u"TranscriptionFailure",
                u"message=%1 save=failed"_s.arg(StoredJson::uuidText(messageID)));
}

} // namespace

// Starts the save and returns at once, without a result. The failure stays written in memory even
// when storing it fails, and the caller learns nothing of that; only the log does.
void DispatchState::saveWrittenFailure(const QUuid& messageID) {
    awaitWrittenFailureSave(QPointer<VirevidState>(&m_state), messageID);
}

// A session is live while either of the two current session ids still equals it. An unset id
// matches nothing, so with both unset the answer is false for whatever id is passed.
bool DispatchState::isLiveVoiceTypingSession(const QUuid& sessionID) const {
    return (m_state.voiceTyping().fnSessionID && *m_state.voiceTyping().fnSessionID == sessionID) ||
           (m_state.voiceTyping().shortcutVoiceTypingSessionID &&
            *m_state.voiceTyping().shortcutVoiceTypingSessionID == sessionID);
}

// True tells the caller that the failure has been taken over and the note must not be touched. The
// run's failure is then kept only in the shared snapshot, where resolveReTranscription finds it
// and turns it into a retry notice on the restored transcript.
bool DispatchState::deferReTranscriptionFailure(const QUuid& messageID, const std::optional<QString>& detail) {
    const std::shared_ptr<ReTranscriptionSnapshot> snapshot = reTranscriptionSnapshots.value(messageID);
    // Without a real transcript to protect the failure is written normally.
    if (!snapshot || !snapshot->holdsRealTranscript())
        return false;
    snapshot->recordRunFailure(detail);
    logLine(u"ReTranscribe",
            u"failure during retry of a real transcript deferred (not written) message=%1 detail=%2"_s.arg(
                StoredJson::uuidText(messageID), setOrNone(detail)));
    return true;
}

// True means the failure was either deferred or written; false means there was no live note to
// write it to. Deferral is tried first, because once the failure is applied to the note the old
// transcript would no longer be what the note shows.
bool DispatchState::markTranscriptionFailed(const QUuid& messageID, const std::optional<QString>& detail, bool save) {
    if (deferReTranscriptionFailure(messageID, detail))
        return true;
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), messageID);
    if (!note) {
        logLine(u"TranscriptionFailure",
                u"mark failed skipped: message %1 not active"_s.arg(StoredJson::uuidText(messageID)));
        return false;
    }
    // A snapshot found here holds no real transcript, or the failure would have been deferred
    // above. The flag tells resolveReTranscription that this run's failure is already in the note,
    // so that it keeps it instead of writing one from the old detail.
    if (const std::shared_ptr<ReTranscriptionSnapshot> snapshot = reTranscriptionSnapshots.value(messageID))
        snapshot->runFailed = true;
    stateMessageCommit(m_services.clock, m_services.settings).applyTranscriptionFailure(*note, detail);
    logLine(u"TranscriptionFailure",
            u"message=%1 status=failed detail=%2"_s.arg(StoredJson::uuidText(messageID), setOrNone(detail)));
    if (save)
        saveWrittenFailure(messageID);
    return true;
}

// Same result as markTranscriptionFailed, with false also when no note is being transcribed.
bool DispatchState::markTranscribingMessageFailed(const std::optional<QString>& detail, bool save) {
    if (!m_state.currentTranscribingMessage())
        return false;
    return markTranscriptionFailed(m_state.currentTranscribingMessage()->id(), detail, save);
}

// Ends a failed fnQuick note and returns true when it did so, by deferring, keeping the partial
// text or writing the failure. False means nothing was changed because the current note is
// missing, recycled or of another source type, and the caller still has to report the failure. The
// message goes to the log only; the detail is what the note may show.
bool DispatchState::resolveTranscriptionFailure(const QString& message, const std::optional<QString>& detail) {
    const std::shared_ptr<Message> current = m_state.currentTranscribingMessage();
    if (!current || current->sourceType() != MessageSourceType::fnQuick || !m_state.isMessageLive(current->id()))
        return false;
    const QUuid id = current->id();
    if (deferReTranscriptionFailure(id, detail)) {
        logLine(u"Live dictation failure during re-transcription deferred: "_s + message);
        return true;
    }
    // The uses of note below rely on the isMessageLive check above, with no await between the two.
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), id);

    std::optional<QUuid> session;
    if (const auto found = m_state.voiceTyping().voiceTypingSessionByMessageID.constFind(id);
        found != m_state.voiceTyping().voiceTypingSessionByMessageID.cend())
        session = *found;
    // A note without a session is not live, yet it may still show its failure: mayShow is false
    // only for a session that exists and is no longer one of the two current ones.
    const bool live = session && isLiveVoiceTypingSession(*session);
    // Recorded before the partial text is examined, so the session counts as failed whichever of
    // the endings below is taken.
    if (live) {
        m_state.voiceTyping().failedVoiceTypingSessionIDs.insert(*session);
        m_services.voiceTypingDiagnostics.finishSession(*session, VoiceTypingStage::failed,
                                                        u"partial_copied_or_no_speech"_s, u"transcription_failed"_s);
    }
    // Whether the panel and the status item may speak for this dictation:
    // not once another one has taken its place.
    const bool mayShow = !session || live;

    const QString partial = cleanTranscriptionText(note->text());
    // Usable text is kept as the note's transcript. No failure status or detail is written on this
    // path; only the panel, the status item and the log tell of the failure.
    if (isUsableTranscriptionText(partial)) {
        // The cleaned partial becomes both the shown and the raw text, and earlier edits are
        // dropped because they belonged to other text. The timed text is left alone and copied as
        // the raw one.
        note->setText(partial);
        note->setRawText(partial);
        note->setRawTimestampedText(note->timestampedText());
        note->setEditedText(std::nullopt);
        note->setHasSubtitleEditorEdits(false);
        saveWrittenFailure(id);

        // Without a session the iterator is set to the end, so the test below has one form for
        // both cases and is never true for such a note.
        const auto countAtStart =
            session ? m_state.voiceTyping().voiceTypingPasteboardChangeCountAtStart.constFind(*session)
                    : m_state.voiceTyping().voiceTypingPasteboardChangeCountAtStart.cend();
        // The clipboard is replaced only if nobody has written to it since the session started.
        // With a count of 41 at the start, 41 now allows the copy; 42 means something else was
        // copied meanwhile, and that content stays.
        if (live && countAtStart != m_state.voiceTyping().voiceTypingPasteboardChangeCountAtStart.cend() &&
            *countAtStart == m_services.pasteboard.changeCount()) {
            m_services.pasteboard.clearContents();
            m_services.pasteboard.setString(partial);
            m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::pasteFailed});
            if (m_state.statusBarController())
                m_state.statusBarController()->updateStatusText(kPartialCopied.text());
            logLine(u"Live dictation transcription failed \u2014 preserved and copied partial text: "_s + message);
            return true;
        }
        if (mayShow) {
            m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::failedAudioSaved});
            if (m_state.statusBarController())
                m_state.statusBarController()->updateStatusText(kVoiceTypingFailedAudioSavedText.text());
            logLine(u"Live dictation transcription failed \u2014 preserved partial text without changing the "
                    u"clipboard: "_s +
                    message);
            return true;
        }
        // Reached when another session has replaced this one: the text is kept in its note, but
        // the panel and status item are left to the newer dictation.
        logLine(u"Live dictation transcription failed after its session ended \u2014 preserved partial text "
                u"without touching clipboard: "_s +
                message);
        return true;
    }

    // Deferral was already refused above, so this call writes the failure into the note and starts
    // its save.
    markTranscriptionFailed(id, detail, true);
    logLine(u"Live dictation transcription failed with no usable partial \u2014 preserving audio: "_s + message);
    if (mayShow) {
        m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::failedAudioSaved});
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(kVoiceTypingFailedAudioSavedText.text());
    }
    return true;
}

// False means resolveTranscriptionFailure has dealt with the failure as a dictation's. True means
// it was left to the ordinary marking, and is returned even if that found no note to mark.
bool DispatchState::failTranscriptionForUnreadableAudio(const QString& message) {
    const QString detail = transcriptionEmptyAudioLine();
    if (resolveTranscriptionFailure(message, detail))
        return false;
    markTranscribingMessageFailed(detail, true);
    return true;
}
