// The close of a dictation whose recording was cut short by recording
// control (an interrupted capture, the system going to sleep): the note's
// text is delivered unless live typing already did, the outcome is logged,
// and the key state, the output and the panel go back to idle. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "core/TimerSleep.h"
#include "library/record/Message.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Closes an interrupted dictation in a fixed order: collect what the session stored, clear its
// entries, deliver the text if needed, release the key state, then hide the panel after a dwell.
// The two small queries tell where the text should go and whether another session has taken over.
// That second question is asked before the shared flags are reset and again after the dwell,
// because other sessions can open while the coroutine is suspended. The dwell is 300 ms after a
// successful insertion and 1200 ms otherwise, which leaves a less expected outcome visible for
// longer.
constexpr std::chrono::milliseconds kInterruptedInsertedDwell{300};
constexpr std::chrono::milliseconds kInterruptedOtherDwell{1200};

// Names the outcome for the diagnostics. The disposition only refines the answer: inserted with
// completed gives the live variant, inserted with no disposition the plain one, and not inserted
// with no disposition gives copied_or_no_speech_after_interruption.
QString interruptionOutcome(bool inserted, const std::optional<VoiceTypingLiveInsertionDisposition>& disposition) {
    using Disposition = VoiceTypingLiveInsertionDisposition;
    if (inserted) {
        return disposition == Disposition::completed ? u"inserted_live_after_interruption"_s
                                                     : u"inserted_after_interruption"_s;
    }
    return disposition == Disposition::partialTextPreserved ? u"partial_text_preserved_after_interruption"_s
                                                            : u"copied_or_no_speech_after_interruption"_s;
}

} // namespace

// Hands back a copy of the stored target, or nothing if the session has none, so the value
// outlives the clean-up that follows in the callers.
std::optional<ApplicationTarget> VoiceTypingState::voiceTypingTargetOf(const QUuid& sessionID) const {
    const auto target = voiceTypingTargetPIDBySession.constFind(sessionID);
    return target == voiceTypingTargetPIDBySession.cend() ? std::nullopt : std::optional(*target);
}

// An empty ID does not count as another session; only a set ID that differs from the given one
// does, for the key as well as for the shortcut.
bool VoiceTypingState::anotherVoiceTypingSessionIsCurrent(const QUuid& sessionID) const {
    return (fnSessionID && *fnSessionID != sessionID) ||
           (shortcutVoiceTypingSessionID && *shortcutVoiceTypingSessionID != sessionID);
}

// Runs once for the interrupted session and may suspend twice, in the insertion and in the dwell.
// After each wait the state is checked first, then who owns the session IDs, before anything
// shared is changed.
QCoro::Task<void> VoiceTypingState::finishVoiceTypingAfterInterruption(QUuid sessionID, std::shared_ptr<Message> note) {
    using Disposition = VoiceTypingLiveInsertionDisposition;
    QPointer<VirevidState> self(&m_state);

    // Taken before the clean-up, which forgets every per-session entry.
    const std::optional<Disposition> qwenDisposition =
        qwen3ASR17BLiveInsertionDispositionBySession.contains(sessionID)
            ? std::optional(qwen3ASR17BLiveInsertionDispositionBySession.take(sessionID))
            : std::nullopt;
    const std::optional<Disposition> appleDisposition =
        appleSpeechLiveInsertionDispositionBySession.contains(sessionID)
            ? std::optional(appleSpeechLiveInsertionDispositionBySession.take(sessionID))
            : std::nullopt;
    // If both live engines left a disposition, the qwen one wins; both entries have been removed
    // from their maps by now.
    const std::optional<Disposition> disposition = qwenDisposition ? qwenDisposition : appleDisposition;
    const std::optional<ApplicationTarget> target = voiceTypingTargetOf(sessionID);
    clearVoiceTypingSessionState(sessionID);

    // A session that is no longer current owns neither the key state nor
    // the panel: they belong to whoever opened a session since.
    if (sessionID != fnSessionID && sessionID != shortcutVoiceTypingSessionID)
        co_return;

    // Removing the ID answers whether the session had failed and forgets the mark in the same
    // step.
    const bool failed = failedVoiceTypingSessionIDs.remove(sessionID);
    if (!failed) {
        m_services.voiceTypingDiagnostics.recordStage(sessionID, VoiceTypingStage::cleanup, u"started"_s,
                                                      std::nullopt, std::nullopt);
    }

    bool inserted = false;
    // A failed session pastes nothing and records no stages here; it counts as inserted only if
    // live typing had completed, which merely shortens the dwell.
    if (failed) {
        inserted = disposition == Disposition::completed;
    } else {
        // Text that live typing completed is not pasted again, and partially typed text is left as
        // it stands. Only without either is the note's finished text inserted, and a missing note
        // or empty optional leaves inserted false.
        if (disposition == Disposition::completed) {
            inserted = true;
        } else if (const std::optional<QString> finished =
                       disposition != Disposition::partialTextPreserved ? finishedDictationText(note.get())
                                                                        : std::nullopt) {
            m_services.voiceTypingDiagnostics.recordStage(sessionID, VoiceTypingStage::paste, u"started"_s,
                                                          std::nullopt, std::nullopt);
            QCoro::Task<bool> inserting = insertVoiceTypingResult(*finished, sessionID, target);
            inserted = co_await std::move(inserting);
            if (!self)
                co_return;
        }
        m_services.voiceTypingDiagnostics.finishSession(sessionID, VoiceTypingStage::completed,
                                                        interruptionOutcome(inserted, disposition), std::nullopt);
    }

    // The insertion may have suspended, so each ID is compared again and reset only if it still
    // names this session.
    if (fnSessionID == sessionID)
        fnSessionID.reset();
    if (shortcutVoiceTypingSessionID == sessionID)
        shortcutVoiceTypingSessionID.reset();
    // The flags and the muted output are shared by all sessions; resetting them while another one
    // is current would break that one's recording.
    if (!anotherVoiceTypingSessionIsCurrent(sessionID)) {
        fnKeyRecordingStarted = false;
        fnKeyPressTime.reset();
        shortcutRecordingInProgress = false;
        m_services.recording.restoreOutputAfterRecording();
    }

    TimerSource& timers = m_services.timers;
    QCoro::Task<> dwelling = sleepOnTimer(timers, inserted ? kInterruptedInsertedDwell : kInterruptedOtherDwell);
    co_await std::move(dwelling);
    // A session opened during the dwell shows its own state on the panel, which must then stay
    // visible.
    if (!self || anotherVoiceTypingSessionIsCurrent(sessionID))
        co_return;
    m_services.floatingRecorder.hide();
}
