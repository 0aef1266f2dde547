// A meeting at the end of the program, and a meeting whose files cannot be
// written: the stop a termination signal asks for, within its bound, and the
// notice, the retries and the kept transcript of a disk that refuses the
// meeting's writes.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/DurableWriteError.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoreFiles.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The transcription a termination stop still waits for: windows and tails
// due later are left to Re-Transcribe, so that the note is committed well
// inside the stop's bound.
constexpr double kTerminationTranscriptionSeconds = 3.0;
// How often a session whose commit failed tries to write its transcript.
constexpr std::chrono::milliseconds kUnsavedSessionRetryInterval(5000);

constexpr LocalizedText kDiskFullNotice{
    "MeetingCoordinator", "meeting_storage_full_notice",
    "Live panel notice when the disk is full and the meeting transcript cannot be saved",
    "The disk is full: the transcript is not being saved. Free some space — Murmurscribe keeps the text and "
    "tries again."};
// Also used for an error whose type isOutOfSpaceError() does not know, so it names no cause.
constexpr LocalizedText kWriteFailedNotice{
    "MeetingCoordinator", "meeting_storage_failed_notice",
    "Live panel notice when the meeting transcript cannot be saved for another reason",
    "The transcript could not be saved. Murmurscribe keeps the text and tries again."};
constexpr LocalizedText kDiskFullCommitAlert{
    "MeetingCoordinator", "meeting_storage_full_commit_alert",
    "Alert when a stopped meeting could not be saved as a note because the disk is full",
    "The meeting could not be saved as a note because the disk is full. Its recording and the transcript shown "
    "are kept: free some space and Murmurscribe saves them, and the note appears at the next start."};
constexpr LocalizedText kWriteFailedCommitAlert{
    "MeetingCoordinator", "meeting_storage_failed_commit_alert",
    "Alert when a stopped meeting could not be saved as a note for another reason",
    "The meeting could not be saved as a note. Its recording and the transcript shown are kept, and the note "
    "appears at the next start."};

// Sorts a failure by its dynamic type, since callers hold only a std::exception. A type that is
// neither of the two counts as not out of space and leads to the general texts.
bool isOutOfSpaceError(const std::exception& error) {
    if (const auto* store = dynamic_cast<const MeetingStoreError*>(&error))
        return store->isOutOfSpace();
    // A used-up quota counts as a full disk, because freeing space helps in both cases: EDQUOT
    // gives true, EIO gives false.
    if (const auto* write = dynamic_cast<const DurableWriteError*>(&error))
        return write->errorNumber() == ENOSPC || write->errorNumber() == EDQUOT;
    return false;
}

} // namespace

// reportStorageFailure() compares this text to tell whether the kind of failure changed, so the
// two notices must stay different from each other.
QString MeetingCoordinator::storageProblemText(bool outOfSpace) {
    return outOfSpace ? kDiskFullNotice.text() : kWriteFailedNotice.text();
}

QString MeetingCoordinator::storageCommitAlertText(bool outOfSpace) {
    return outOfSpace ? kDiskFullCommitAlert.text() : kWriteFailedCommitAlert.text();
}

bool MeetingCoordinator::isOutOfSpace(const std::exception& error) {
    return isOutOfSpaceError(error);
}

// Empty until stopForTermination() sets it, on the scale of the monotonic clock; an ordinary stop
// has no such deadline.
std::optional<double> MeetingCoordinator::terminationTranscriptionDeadline() const {
    return m_terminationDeadline;
}

// --- The stop of a termination -------------------------------------------------------

struct MeetingCoordinator::TerminationWait {
    // Null once the wait is finished, which keeps it from being called twice.
    std::function<void()> done;
    QMetaObject::Connection activity;
    std::unique_ptr<TimerSource::Timer> bound;
};

// Calls done once the meeting has ended or the bound has passed, whichever comes first. With
// nothing running, done is called before this method returns, so a caller must be ready for that.
void MeetingCoordinator::stopForTermination(std::function<void()> done) {
    if (!isSessionBusy() && !m_captureManager.isCapturing()) {
        saveUnsavedSessionsNow();
        done();
        return;
    }
    logLine(kCoordinatorTag, u"Termination: stopping the meeting and saving it before the exit"_s);
    // A repeated request keeps the first deadline: asked at 100 s and again at 102 s,
    // transcription still ends at 103 s.
    if (!m_terminationDeadline)
        m_terminationDeadline = m_clock.monotonicSeconds() + kTerminationTranscriptionSeconds;
    // What the panel shows is on disk before anything that the exit may cut.
    m_liveTranscriptSaveIsDirty = true;
    persistLiveTranscript();

    // Registered before the stop is started, so that a stop which ends quickly cannot signal its
    // end unheard.
    auto wait = std::make_shared<TerminationWait>();
    wait->done = std::move(done);
    m_terminationWaits.push_back(wait);
    QPointer<MeetingCoordinator> self(this);
    // The list m_terminationWaits owns the wait. The callbacks hold it weakly, because the wait
    // itself holds the timer and a strong reference would keep both alive in a circle.
    const std::weak_ptr<TerminationWait> weak = wait;
    wait->activity = connect(m_startStopActivity.get(), &MeetingStartStopActivity::inFlightChanged, this,
                             [self, weak](bool inFlight) {
                                 // The end of an activity is only a hint; the method called here
                                 // checks that the meeting is really idle.
                                 if (!inFlight && self)
                                     self->finishTerminationWaitIfIdle(weak);
                             });
    wait->bound = m_timers.singleShot(
        std::chrono::milliseconds(static_cast<qint64>(kTerminationStopSeconds * 1000)), this, [self, weak] {
            if (!self)
                return;
            logLine(kCoordinatorTag, u"The meeting did not finish within %1 s of the termination; its session is "
                                     u"left for the recovery at the next start"_s.arg(kTerminationStopSeconds));
            // Saved before done is called, since the program may exit right after it. The stop
            // itself is not cancelled here, only no longer waited for.
            self->saveTranscriptForRecovery();
            self->finishTerminationWait(weak);
        });

    // A stop already asked for keeps its own trigger, which the journal then records.
    if (!m_pendingStopTrigger)
        m_pendingStopTrigger = MeetingStopTrigger::appQuit;
    m_stopRequestedWhileStarting = true;
    // A stop transaction that is already running journals its own stopping, so the request is
    // noted only when there is none.
    if (runningStopTransaction() == nullptr)
        journalTerminationRequested();
    if (m_isStartingMeeting) {
        // The start serves the stop once its capture runs (see cleanup()).
        logLine(kCoordinatorTag, u"Termination stop left to the starting meeting"_s);
        // The wait stays registered, so done still comes from the activity's end or from the
        // bound.
        return;
    }
    startTask([](MeetingCoordinator& coordinator) { return coordinator.runStopTransaction(); });
}

void MeetingCoordinator::finishTerminationWaitIfIdle(const std::weak_ptr<TerminationWait>& wait) {
    // A start that ends may leave a capture running, so both conditions are needed before the wait
    // may finish.
    if (isSessionBusy() || m_captureManager.isCapturing())
        return;
    logLine(kCoordinatorTag, u"The meeting stopped for the termination"_s);
    finishTerminationWait(wait);
}

// Reached from either callback. The later one finds the wait gone or its done empty and does
// nothing.
void MeetingCoordinator::finishTerminationWait(const std::weak_ptr<TerminationWait>& weak) {
    const std::shared_ptr<TerminationWait> wait = weak.lock();
    if (!wait || !wait->done)
        return;
    disconnect(wait->activity);
    const std::function<void()> done = std::move(wait->done);
    // A moved-from std::function has no specified state, so it is emptied explicitly for the check
    // above to hold.
    wait->done = nullptr;
    std::erase(m_terminationWaits, wait);
    // The last attempt for transcripts kept in memory: after done, the retry timer may never fire
    // again.
    saveUnsavedSessionsNow();
    done();
}

// Does nothing once clearActiveSession() has reset the transcript and folder. It does not throw a
// std::exception from the manifest write, so the caller always gets on to finishing the wait.
void MeetingCoordinator::saveTranscriptForRecovery() {
    if (!m_activeTranscript || !m_activeMeetingFolderURL)
        return;
    try {
        m_store.saveManifest(*m_activeTranscript, *m_activeMeetingFolderURL);
        logLine(kCoordinatorTag, u"Transcript saved for the recovery: "_s +
                                     QString::number(m_activeTranscript->segments.size()) + u" segments"_s);
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Failed to save the transcript for the recovery: "_s + describeMeetingError(error));
        // With the manifest refused, the lines not yet saved are handed to the store's reserve.
        m_store.keepUnsavedLinesInReserve(*m_activeTranscript, *m_activeMeetingFolderURL);
    }
}

// --- Writes that fail ----------------------------------------------------------------

void MeetingCoordinator::reportStorageFailure(const std::exception& error) {
    const bool outOfSpace = isOutOfSpaceError(error);
    const QString text = storageProblemText(outOfSpace);
    // Repeated failures of the same kind stop here, so a disk that stays full does not fill the
    // log. A change from full to another failure passes and replaces the notice.
    if (m_storageProblem == text)
        return;
    const bool first = !m_storageProblem;
    m_storageProblem = text;
    logLine(kCoordinatorTag, (first ? u"Meeting files cannot be written ("_s : u"Meeting write failure now ("_s) +
                                 (outOfSpace ? u"disk full"_s : u"write failed"_s) +
                                 u"): the transcript is kept in memory and saved again"_s);
    m_transcriptPanel.showStorageProblem(m_storageProblem);
    if (!m_isRecording)
        return;
    // An indicator already shown is redrawn with the problem; without one, it is brought up only
    // if the panel is hidden, so the user sees the failure somewhere.
    if (m_panels.hasRecordingIndicator())
        m_panels.updateRecordingIndicator(recordingIndicatorContent());
    else if (!m_transcriptPanel.isPanelVisible())
        showRecordingIndicator(true);
}

void MeetingCoordinator::clearStorageFailure() {
    if (!m_storageProblem)
        return;
    m_storageProblem.reset();
    logLine(kCoordinatorTag, u"Meeting files are written again"_s);
    m_transcriptPanel.showStorageProblem(std::nullopt);
    if (m_isRecording && m_panels.hasRecordingIndicator())
        m_panels.updateRecordingIndicator(recordingIndicatorContent());
}

// Called for a session whose note could not be committed. The entry holds the transcript and
// folder itself, because the active ones are reset when the session is cleared.
void MeetingCoordinator::keepUnsavedSession(const std::exception& error) {
    const bool outOfSpace = isOutOfSpaceError(error);
    if (m_activeTranscript && m_activeMeetingFolderURL) {
        logLine(kCoordinatorTag, u"Keeping the transcript of session "_s +
                                     StoredJson::uuidText(m_activeTranscript->sessionID) +
                                     u" in memory until it can be written; the session is left for the recovery"_s);
        m_unsavedSessions.push_back({m_activeTranscript, *m_activeMeetingFolderURL});
        // One timer serves all kept sessions; a second failed session joins the list and starts no
        // other.
        if (!m_unsavedSessionRetry) {
            QPointer<MeetingCoordinator> self(this);
            m_unsavedSessionRetry = m_timers.repeating(kUnsavedSessionRetryInterval, this, [self] {
                if (self)
                    self->saveUnsavedSessionsNow();
            });
        }
    }
    m_transcriptPanel.showStorageProblem(storageProblemText(outOfSpace));
    m_panels.showCaptureErrorAlert(storageCommitAlertText(outOfSpace), false);
}

void MeetingCoordinator::saveUnsavedSessionsNow() {
    // The predicate does the writing: true means written and dropped, false means kept for the
    // next try. Catching inside it lets one failure pass without stopping the rest: if the first
    // of two sessions fails and the second is written, only the first remains.
    std::erase_if(m_unsavedSessions, [this](const UnsavedSession& session) {
        try {
            m_store.saveManifest(*session.transcript, session.folder);
        } catch (const std::exception& error) {
            logLine(kCoordinatorTag, u"Kept transcript still not written: "_s + describeMeetingError(error));
            return false;
        }
        logLine(kCoordinatorTag, u"Kept transcript of session "_s +
                                     StoredJson::uuidText(session.transcript->sessionID) +
                                     u" written; the next start recovers it as a note"_s);
        return true;
    });
    if (m_unsavedSessions.empty()) {
        m_unsavedSessionRetry.reset();
        // While a session is busy its own writes may still be failing, so its notice is left
        // alone.
        if (!isSessionBusy())
            clearStorageFailure();
    }
}
