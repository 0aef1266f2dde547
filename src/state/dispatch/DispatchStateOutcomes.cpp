// How a run's endings other than a failure reach the note being transcribed:
// auto-copy, the empty and too-short results, and a cancellation, with the
// re-transcription snapshot that keeps a good transcript safe meanwhile.
// GUI thread only.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"
#include "state/recording/RecordingState.h"

#include "state/LiveSessionRecords.h"
#include "state/ReTranscriptionSnapshot.h"
#include "state/VirevidStateMessageCommit.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "meeting/MeetingControl.h"
#include "platform/clipboard/Pasteboard.h"
#include "recognition/NoteFollowUpWork.h"
#include "text/StatusPlaceholderTexts.h"
#include "text/TranscriptCleanup.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kCopiedToClipboard{"VirevidState", "Transcription copied to clipboard"};
constexpr LocalizedText kNotRecording{"VirevidState", "Not Recording"};
constexpr LocalizedText kTooShortDetail{"VirevidState", "transcription_error_too_short",
                                        "Grey detail line: the recording was too short for the model to transcribe",
                                        "The recording was too short to transcribe."};

// The status names of the auto-copy log line.
QString statusLogName(MessageTranscriptionStatus status) {
    switch (status) {
    case MessageTranscriptionStatus::normal: return u"normal"_s;
    case MessageTranscriptionStatus::failed: return u"failed"_s;
    case MessageTranscriptionStatus::noSpeech: return u"no_speech"_s;
    }
    // Reached only by a value outside the enumeration; the switch has no default label, so a
    // compiler can warn when a new status is not handled.
    return u"normal"_s;
}

// The dash is followed by a fixed reason, so callers pass just the status name.
void logAutoCopySkipped(const QString& statusName) {
    logLine(u"AutoCopy", u"skipped: message ended %1 \u2014 not a transcript"_s.arg(statusName));
}

} // namespace

// --- Re-transcription snapshots ---------------------------------------------------

bool DispatchState::isMessageBeingReTranscribed(const QUuid& messageID) const {
    // A held snapshot covers the whole retry, including the time its outcome is being saved, when
    // the note may no longer be the current one. The second test does not ask for a snapshot, so a
    // note in its first transcription also answers true. Meetings keep their own set, because
    // reTranscribeMessage refuses them and takes no snapshot.
    if (reTranscriptionSnapshots.contains(messageID))
        return true;
    if (m_state.currentTranscribingMessage() && m_state.currentTranscribingMessage()->id() == messageID)
        return true;
    return m_services.meetings.reTranscribingMessageIDs().contains(messageID);
}

// Marks the run as cancelled in the snapshot without changing the note. It needs both the snapshot
// and the note: the note is handed to recordRunCancelled as it stands at this moment. An id
// without a snapshot is ignored, so calling this for an ordinary transcription has no effect.
void DispatchState::markReTranscriptionAbandoned(const std::optional<QUuid>& messageID) {
    if (!messageID)
        return;
    const std::shared_ptr<ReTranscriptionSnapshot> snapshot = reTranscriptionSnapshots.value(*messageID);
    if (!snapshot)
        return;
    // The first listed note with the id, in the Recycle Bin or not.
    for (const std::shared_ptr<Message>& note : m_state.messages()) {
        if (note->id() == *messageID) {
            snapshot->recordRunCancelled(*note);
            return;
        }
    }
}

// The mark lives in the snapshot, so the answer goes back to false once reTranscribeMessage
// removes that snapshot at the end of the retry.
bool DispatchState::isReTranscriptionAbandoned(const std::optional<QUuid>& messageID) const {
    if (!messageID)
        return false;
    const std::shared_ptr<ReTranscriptionSnapshot> snapshot = reTranscriptionSnapshots.value(*messageID);
    return snapshot && snapshot->wasAbandoned;
}

// True tells the caller to drop the result it is holding. Nothing is restored here:
// resolveReTranscription does that after the run has returned, so a caller must not write to the
// note in between.
bool DispatchState::discardCancelledReTranscriptionResult(const QString& label) const {
    if (!m_state.currentTranscribingMessage())
        return false;
    const QUuid id = m_state.currentTranscribingMessage()->id();
    if (!isReTranscriptionAbandoned(id))
        return false;
    logLine(u"%1 result discarded: re-transcription of %2 was cancelled \u2014 its snapshot is restored"_s.arg(
        label, StoredJson::uuidText(id)));
    return true;
}

// The arguments are taken by value because the coroutine outlives the call: a reference to the
// caller's string could dangle after the await.
QCoro::Task<void> DispatchState::handleTranscriptionCancelled(QString label,
                                                             std::optional<QString> streamedTimestampedText) {
    if (!m_state.currentTranscribingMessage())
        co_return;
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id());
    if (!note)
        co_return;
    if (reTranscriptionSnapshots.contains(note->id())) {
        // The note is left as it is; the re-transcription's resolution puts
        // the snapshot back and saves.
        markReTranscriptionAbandoned(note->id());
        logLine(label + u" Cancelled during re-transcription \u2014 restoring the previous transcript"_s);
        co_return;
    }
    // What had been streamed into the note decides the ending: usable text is committed as a
    // normal result, while a status placeholder or an empty text is replaced by the cancellation
    // line.
    const QString partial = note->text().trimmed();
    if (isUsableTranscriptionText(partial)) {
        // The streamed timing is preferred, but an empty string counts as none. Given an empty
        // streamed text and a note that already has timed lines, the note's own lines are kept.
        const std::optional<QString> timed = streamedTimestampedText && !streamedTimestampedText->isEmpty()
                                                 ? streamedTimestampedText
                                                 : note->timestampedText();
        stateMessageCommit(m_services.clock, m_services.settings)
            .applyTranscriptionResult(*note, partial, timed, std::nullopt);
        logLine(label + u" Cancelled \u2014 kept the streamed partial transcript"_s);
    } else {
        // No result is committed in this case. Text and raw text both get the line, and timings
        // and edits are cleared so that nothing of the interrupted run is shown beside it.
        const QString kept = kTranscriptionCancelledAudioKeptText.text();
        note->setText(kept);
        note->setRawText(kept);
        note->setTimestampedText(std::nullopt);
        note->setRawTimestampedText(std::nullopt);
        note->setEditedText(std::nullopt);
        note->setHasSubtitleEditorEdits(false);
        logLine(label + u" Cancelled with no usable partial \u2014 preserving audio"_s);
    }
    // Nothing of the state is used after this await, which is why no guard pointer is held here.
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    co_await std::move(saving);
}

// --- Lookups about the note being transcribed ----------------------------------------

std::optional<QUuid> DispatchState::transcribingVoiceTypingSessionID() const {
    // Empty in two cases the caller can't tell apart: no note is being transcribed, or the current
    // note did not come from a voice typing session.
    if (!m_state.currentTranscribingMessage())
        return std::nullopt;
    const auto found =
        m_state.voiceTyping().voiceTypingSessionByMessageID.constFind(m_state.currentTranscribingMessage()->id());
    if (found == m_state.voiceTyping().voiceTypingSessionByMessageID.cend())
        return std::nullopt;
    return *found;
}

bool DispatchState::isAppleSpeechLiveSessionForTranscribingNote() const {
    // A missing session is passed on as an empty optional, and isAppleSpeechLiveVoiceTypingSession
    // decides what that means.
    return m_state.systemSpeech().isAppleSpeechLiveVoiceTypingSession(transcribingVoiceTypingSessionID());
}

bool DispatchState::isTranscriptionStillWanted() const {
    // With no current note there is nothing that could have been withdrawn, so the run goes on.
    // From here on the answer turns false as soon as one of the checks fails.
    if (!m_state.currentTranscribingMessage())
        return true;
    const QUuid id = m_state.currentTranscribingMessage()->id();
    if (!m_state.isMessageLive(id))
        return false;
    // Outside an audio import, being live is enough. The checks below apply only while an import
    // generation is set.
    if (!m_state.mediaImport().currentAudioImportGeneration)
        return true;
    // The note must still be registered under the generation now running. If the note is listed
    // under generation A while B is current, the run belongs to an import that has been superseded
    // and its result is not wanted.
    const auto active = m_state.mediaImport().activeAudioImportGenerations.constFind(id);
    if (active == m_state.mediaImport().activeAudioImportGenerations.cend() || *active != *m_state.mediaImport().currentAudioImportGeneration)
        return false;
    for (const std::shared_ptr<Message>& note : m_state.messages()) {
        if (note->id() == id) {
            // The note's own receipt must name the same generation too. A note with no receipt, or
            // one no longer listed, counts as not wanted.
            const std::optional<AudioImportTransactionReceipt>& transaction = note->audioImportTransaction();
            return transaction && transaction->generation == *m_state.mediaImport().currentAudioImportGeneration;
        }
    }
    return false;
}

bool DispatchState::hasVoiceTypingSession(const Message& note) const {
    return m_state.voiceTyping().voiceTypingSessionByMessageID.contains(note.id());
}

void DispatchState::recordVoiceTypingStageForTranscribingNote(VoiceTypingStage stage, const QString& outcome,
                                                             const std::optional<QString>& errorCode) {
    // Does nothing when the current note has no session, so callers need not check for a dictation
    // first.
    if (const std::optional<QUuid> session = transcribingVoiceTypingSessionID())
        m_services.voiceTypingDiagnostics.recordStage(*session, stage, outcome, errorCode, std::nullopt);
}

void DispatchState::markFinalTextReady() {
    if (m_state.currentTranscribingMessage())
        m_state.setFinalTextReadyMessageID(m_state.currentTranscribingMessage()->id());
}

// Returns true only if the panel did show the explanation. The time is recorded per device and
// only after that, so an explanation the panel refused does not count as shown for that device.
bool DispatchState::showQuietInputExplanation(const std::optional<QUuid>& sessionID, double now) {
    if (!sessionID)
        return false;
    const auto found = m_state.voiceTyping().quietInputExplanationBySession.constFind(*sessionID);
    if (found == m_state.voiceTyping().quietInputExplanationBySession.cend())
        return false;
    if (!m_services.floatingRecorder.showQuietInputExplanation(found->message))
        return false;
    m_state.recording().quietInputNoticeLastShown.insert(found->deviceKey, now);
    return true;
}

// --- Auto-copy, empty and too-short results ------------------------------------------

void DispatchState::finishCommittedTranscript(const QString& committed, const Message* copiedNote) {
    const std::shared_ptr<Message> current = m_state.currentTranscribingMessage();
    // Titles and translations are follow-up work for notes other than fnQuick ones. Translation
    // also needs a target language, since an enabled switch with an empty language names nothing
    // to translate into.
    if (current && current->sourceType() != MessageSourceType::fnQuick) {
        m_services.followUpWork.generateAutoTitleIfEnabled(current->id());
        if (m_state.translationEnabled() && !m_state.translationTargetLanguage().isEmpty())
            m_services.followUpWork.startTranscriptTranslation(current->id(), std::nullopt);
    }
    // The outcome of the copy is not looked at: the committed text is remembered as the last
    // transcript even when copying is off or refused.
    autoCopyTranscript(committed, copiedNote);
    m_state.setLastTranscribedText(committed);
}

// Passes on whether the save succeeded and records the same in the dictation's diagnostics. If the
// state was destroyed during the await, the result is returned without a diagnostics entry,
// because the lookup would need the state.
QCoro::Task<bool> DispatchState::saveCommittedTranscript() {
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return saved;
    if (saved) {
        recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::resultPersisted, u"ok"_s, std::nullopt);
    } else {
        recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::resultPersisted, u"failed"_s,
                                                  u"messages_persist_failed"_s);
    }
    co_return saved;
}

// Copies only a real, wanted transcript of a live note; the outcome tells the caller which check
// stopped it. The clipboard is cleared after the last check, so a refusal leaves its content as it
// was.
DispatchState::AutoCopyOutcome DispatchState::autoCopyTranscript(const QString& text, const Message* note) {
    if (!note || !m_state.isMessageLive(note->id()))
        return AutoCopyOutcome::noLiveNote;
    const bool dictation = hasVoiceTypingSession(*note);
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    // Both tests are needed: a note can have the normal status while its text is still a
    // placeholder. A dictation returns its own outcome here too, without the log line, so the
    // caller gets the same answer for it whether the result was good or not.
    if (status != MessageTranscriptionStatus::normal || isShowingStatusPlaceholder(*note)) {
        if (dictation)
            return AutoCopyOutcome::voiceTypingNote;
        logAutoCopySkipped(statusLogName(status));
        return AutoCopyOutcome::notATranscript;
    }
    // A dictation's text goes where the user dictated, never onto the clipboard.
    if (dictation)
        return AutoCopyOutcome::voiceTypingNote;
    // The note can look normal here although its run was cancelled. The text then belongs to a
    // result that is about to be replaced by the snapshot, so it must not reach the clipboard.
    if (isReTranscriptionAbandoned(note->id())) {
        logAutoCopySkipped(statusLogName(MessageTranscriptionStatus::normal));
        return AutoCopyOutcome::notATranscript;
    }
    if (!m_state.autoCopyToClipboard()) {
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(kNotRecording.text());
        return AutoCopyOutcome::autoCopyOff;
    }
    m_services.pasteboard.clearContents();
    m_services.pasteboard.setString(text);
    // Remembered only after the text was put on the clipboard, so the id names a note that was
    // copied, not one that was skipped.
    m_state.setLastCopiedMessageId(note->id());
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(kCopiedToClipboard.text());
    return AutoCopyOutcome::copied;
}

// False means there was no current note, or the empty result was written into a note that is not a
// dictation. True means the ending was fully dealt with here: the note is recycled, its retry was
// cancelled or deferred, or it is a dictation that has been shown its result.
QCoro::Task<bool> DispatchState::handleEmptyTranscriptionResult(QString label) {
    const QString noSpeech = StatusTexts::kNoSpeechDetected.text();
    if (!m_state.currentTranscribingMessage()) {
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(noSpeech);
        co_return false;
    }
    const QUuid id = m_state.currentTranscribingMessage()->id();
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), id);
    if (!note) {
        logLine(label + u" Ignoring empty result for a recycled message"_s);
        co_return true;
    }
    // Asked before the deferral, so that a cancelled retry is not also recorded in the snapshot as
    // a failed one.
    if (discardCancelledReTranscriptionResult(label))
        co_return true;
    if (deferReTranscriptionFailure(id, noSpeech))
        co_return true;

    const bool quickDictation = note->sourceType() == MessageSourceType::fnQuick;
    if (quickDictation)
        logLine(label + u" Empty live dictation result \u2014 preserving audio"_s);
    stateMessageCommit(m_services.clock, m_services.settings)
        .applyTranscriptionResult(*note, noSpeech, std::nullopt, std::nullopt);
    // Set before the await, while the current run is certainly this one, and taken back below if
    // the save fails. Setting it only afterwards could mark the receipt of a different run.
    markVirevidExecutionPersisted(true);
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    // Gives the same answer as the normal ending would, without touching the panel or the status
    // item of a state that is gone.
    if (!self)
        co_return quickDictation;
    // Only the receipt of the run that saved: another may have begun meanwhile.
    if (!saved && m_state.currentTranscribingMessage() && m_state.currentTranscribingMessage()->id() == id)
        markVirevidExecutionPersisted(false);
    if (!quickDictation)
        co_return false;

    m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::noSpeech});
    // Looked up again after the await, since the map may have changed while the save was running.
    const auto session = m_state.voiceTyping().voiceTypingSessionByMessageID.constFind(id);
    // Requested after the plain no-speech panel, so that one remains as the answer when the
    // session has no explanation or the panel refuses it.
    if (session != m_state.voiceTyping().voiceTypingSessionByMessageID.cend())
        showQuietInputExplanation(*session, m_services.clock.nowSeconds());
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(noSpeech);
    co_return true;
}

// Tries the endings in a fixed order: a cancelled retry, a retry protecting a real transcript, a
// dictation, and last a plain note that gets the no-speech result. Each one that applies ends the
// handling, so a note receives a single outcome.
QCoro::Task<void> DispatchState::handleTooShortAudio(QString label, double duration, double minimum) {
    // For the log only. A duration of 0.3 with a minimum of 1 gives "Audio too short (0.30s <
    // 1.00s)"; the note gets the detail line without numbers.
    const QString logDetail = QString::asprintf("Audio too short (%.2fs < %.2fs)", duration, minimum);
    const QString detailLine = kTooShortDetail.text();
    if (discardCancelledReTranscriptionResult(label))
        co_return;
    // resolveTranscriptionFailure makes the same attempt, but only for fnQuick notes. Asking here
    // first protects the old transcript of a note from other sources as well.
    if (m_state.currentTranscribingMessage() && deferReTranscriptionFailure(m_state.currentTranscribingMessage()->id(), detailLine)) {
        logLine(u"%1 %2 \u2014 retry of a real transcript, keeping it"_s.arg(label, logDetail));
        co_return;
    }
    if (resolveTranscriptionFailure(label + u' ' + logDetail, detailLine))
        co_return;

    const QString noSpeech = StatusTexts::kNoSpeechDetected.text();
    const std::shared_ptr<Message> note =
        m_state.currentTranscribingMessage() ? liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id()) : nullptr;
    // Without a live note the result has nowhere to go, and only the status text at the end is
    // updated.
    if (note) {
        note->setCachedAudioDuration(duration);
        stateMessageCommit(m_services.clock, m_services.settings)
            .applyTranscriptionResult(*note, noSpeech, std::nullopt, std::nullopt);
        m_state.currentAudioDuration = duration;
        QPointer<VirevidState> self(&m_state);
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        co_await std::move(saving);
        // The status item below belongs to the state, so it must not be reached once the state is
        // gone.
        if (!self)
            co_return;
    }
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(noSpeech);
}
