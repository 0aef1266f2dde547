/*
 * Keeps the session journal, in memory and on disk, in step with the meeting as it records, stops
 * or fails. State changes share one path: a copy is edited, written under a fresh path generation,
 * and taken into memory only once the store accepts it. Capture receipts and processed
 * transcription windows are held in memory even when their write fails, so a later write can carry
 * them. Checkpoints are written from the thread pool, everything else on the calling thread. The
 * captured duration is also forwarded from here to the recording state.
 */
#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Log.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/capture/MeetingCaptureStopResult.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QPointer>
#include <QThreadPool>

#include <cstdint>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {


using Journal = MeetingSessionJournal;

// The cast cuts the fraction off, so 59.9 gives "59" and a coverage note never claims more than
// was covered.
QString wholeSeconds(double seconds) {
    return QString::number(static_cast<qint64>(seconds));
}

} // namespace

// Returns true only when the file took the change; on false the held journal is as it was. The
// mutation runs at most once and before this returns, which is why callers may capture their
// arguments by reference.
bool MeetingCoordinator::persistSessionJournal(const JournalMutation& mutation) {
    if (!m_activeSessionJournal)
        return false;
    Journal copy = *m_activeSessionJournal;
    if (!m_activeMeetingFolderURL)
        return false;
    mutation(copy);
    // Stamped after the mutation, so the time of this write wins over anything the mutation set.
    copy.updatedAt = meetingDateAt(m_clock.nowSeconds());
    const QString folder = *m_activeMeetingFolderURL;
    bool written = false;
    try {
        // Taking a new generation also retires checkpoints still queued in the pool. Nothing is
        // lost by that: their receipts were put in the held journal first, and this copy was made
        // from it.
        const std::int64_t generation = m_store.nextPathGeneration(folder);
        written = m_store.performIfCurrentPathGeneration(copy, folder, generation);
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Failed to persist session journal: "_s + describeMeetingError(error));
        reportStorageFailure(error);
        return false;
    }
    // A newer generation wrote meanwhile: what is held here must never run
    // ahead of the file.
    if (!written)
        return false;
    m_activeSessionJournal = std::move(copy);
    return true;
}

// The first recorded trigger stays: a stop journaled as userButton keeps it when a later one comes
// with another trigger.
bool MeetingCoordinator::journalStopping(MeetingStopTrigger trigger) {
    return persistSessionJournal([trigger](Journal& journal) {
        journal.lifecycle = Journal::Lifecycle::stopping;
        if (!journal.stopTrigger)
            journal.stopTrigger = trigger;
    });
}

// The lifecycle is overwritten even if a stop is under way, but appQuit is recorded only when no
// earlier trigger explains the stop.
bool MeetingCoordinator::journalTerminationRequested() {
    return persistSessionJournal([](Journal& journal) {
        journal.lifecycle = Journal::Lifecycle::terminationRequested;
        journal.lastError = u"Application termination requested while meeting capture was active"_s;
        if (!journal.stopTrigger)
            journal.stopTrigger = MeetingStopTrigger::appQuit;
    });
}

bool MeetingCoordinator::journalStartFailed(const QString& reason) {
    return persistSessionJournal([&reason](Journal& journal) {
        journal.lifecycle = Journal::Lifecycle::needsAttention;
        journal.transcriptionState = Journal::TranscriptionState::failed;
        journal.lastError = reason;
    });
}

bool MeetingCoordinator::journalTimelineLead(const Journal::TimelineLead& lead) {
    return persistSessionJournal([&lead](Journal& journal) { journal.timelineLead = lead; });
}

// Only the note in lastError changes; lifecycle and transcription state stay. Coverage of 61.8 s
// and 40.2 s in a 90 s meeting reads "primary→61s, mic→40s of 90s".
bool MeetingCoordinator::journalCoverageGap(bool tailIncomplete, double primaryCoveredSeconds,
                                            double microphoneCoveredSeconds, double durationSeconds) {
    QString note = u"Live coverage gap (primary→"_s + wholeSeconds(primaryCoveredSeconds) + u"s, mic→"_s +
                   wholeSeconds(microphoneCoveredSeconds) + u"s of "_s + wholeSeconds(durationSeconds) +
                   u"s); per-track tail fallback ran"_s;
    if (tailIncomplete)
        note += u"; tail transcription did not complete every window (MQ-119 re-transcribe can rebuild the full "
                u"transcript)"_s;
    return persistSessionJournal([&note](Journal& journal) { journal.lastError = note; });
}

bool MeetingCoordinator::journalVirevidStateUnavailable() {
    return persistSessionJournal([](Journal& journal) {
        journal.lifecycle = Journal::Lifecycle::needsAttention;
        journal.lastError = u"VirevidState was unavailable during finalization"_s;
    });
}

bool MeetingCoordinator::journalFallbackFailed() {
    return persistSessionJournal([](Journal& journal) {
        if (journal.timelineLead)
            journal.timelineLead->appliedToManifest = true;
        journal.lifecycle = Journal::Lifecycle::needsAttention;
        journal.transcriptionState = Journal::TranscriptionState::failed;
        journal.lastError = u"Fallback transcription failed before covering every track"_s;
    });
}

// The lead passed in only tells whether this commit involved one; its values are not read. The
// change is made to the journal's own lead.
bool MeetingCoordinator::journalManifestCommitFailed(const std::optional<Journal::TimelineLead>& lead,
                                                     const QString& errorDescription) {
    return persistSessionJournal([&lead, &errorDescription](Journal& journal) {
        // The manifest was not committed, so the journal must not say that it holds the lead, nor
        // keep the combined offset that went with it.
        if (lead && journal.timelineLead) {
            journal.timelineLead->appliedToManifest = false;
            journal.timelineLead->combinedMicrophoneOffsetSamples.reset();
        }
        journal.lifecycle = Journal::Lifecycle::needsAttention;
        journal.transcriptionState = Journal::TranscriptionState::failed;
        journal.lastError = u"Failed to commit manifest: "_s + errorDescription;
    });
}

void MeetingCoordinator::updateSessionJournal(const MeetingCaptureTrackReceipts& checkpoint) {
    if (!m_activeSessionJournal || !m_activeMeetingFolderURL)
        return;
    Journal copy = *m_activeSessionJournal;
    copy.systemTrack.captureReceipt = checkpoint.system;
    // A checkpoint without a microphone receipt leaves the last one in place, and a journal
    // without a microphone track takes none.
    if (checkpoint.microphone && copy.microphoneTrack)
        copy.microphoneTrack->captureReceipt = *checkpoint.microphone;
    copy.updatedAt = meetingDateAt(m_clock.nowSeconds());
    // Held before it is written: the next writer on this thread carries the
    // receipts to disk even when this write is skipped or fails.
    m_activeSessionJournal = copy;
    const QString folder = *m_activeMeetingFolderURL;
    std::int64_t generation = 0;
    try {
        // Taken here and not in the pool task, so generations follow the order of the checkpoints.
        // Tasks may run in any order, and an older copy could otherwise draw the newer number.
        generation = m_store.nextPathGeneration(folder);
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Failed to persist capture checkpoint: "_s + describeMeetingError(error));
        return;
    }
    // The task works on its own copies and this pointer, never on the coordinator's members, so
    // the store has to live until the task has run. Priority -1 queues it behind work of the
    // default priority 0.
    MeetingSessionStore* store = &m_store;
    // A checkpoint comes every 5 s for the whole meeting; its file work stays
    // off the GUI thread. A later generation taken by any writer makes this
    // write a no-op, so it can never replace a newer journal.
    QThreadPool::globalInstance()->start(
        [store, copy = std::move(copy), folder, generation] {
            try {
                store->performIfCurrentPathGeneration(copy, folder, generation);
            } catch (const std::exception& error) {
                logLine(kCoordinatorTag, u"Failed to persist capture checkpoint: "_s + describeMeetingError(error));
            } catch (...) {
                // An exception must not leave a pool task, as Qt does not carry it back to the
                // caller.
                logLine(kCoordinatorTag, u"Failed to persist capture checkpoint: unknown error"_s);
            }
        },
        -1);
}

// Merges results into the given journal, in order of arrival and not of time. Applying the same
// results again leaves the same windows, since each replaces its earlier entry.
void MeetingCoordinator::applyLiveTranscriptionWindows(Journal& journal,
                                                       const QList<ChunkedTranscriptionWindowResult>& results) const {
    // Unset means no result touched that track, and its stored list is then left alone instead of
    // being replaced by an empty one.
    std::optional<QList<Journal::LiveTranscriptionWindow>> system;
    std::optional<QList<Journal::LiveTranscriptionWindow>> microphone;
    for (const ChunkedTranscriptionWindowResult& result : results) {
        Journal::TrackRecord* track = nullptr;
        std::optional<QList<Journal::LiveTranscriptionWindow>>* windows = nullptr;
        if (result.stream == MeetingAudioStream::microphone) {
            // Skipping here also guarantees that the microphone track exists when its list is
            // stored at the end.
            if (!journal.microphoneTrack)
                continue;
            track = &*journal.microphoneTrack;
            windows = &microphone;
        } else {
            track = &journal.systemTrack;
            windows = &system;
        }
        // The stored list is copied at the track's first result only; later results of the batch
        // build on that copy.
        if (!*windows)
            *windows = track->liveTranscriptionWindows.value_or(QList<Journal::LiveTranscriptionWindow>());
        (*windows)->removeIf([&](const Journal::LiveTranscriptionWindow& window) {
            // Start and rate identify a window. A second result for start 160000 at 16000 Hz
            // replaces the first, and with 80000 samples is stored as 160000 to 240000.
            return window.startSample == result.window.startSample && window.sampleRate == result.sampleRate;
        });
        (*windows)->append(Journal::LiveTranscriptionWindow{result.window.startSample,
                                                            result.window.startSample + result.window.sampleCount,
                                                            result.sampleRate, result.terminal});
    }
    if (system)
        journal.systemTrack.liveTranscriptionWindows = std::move(system);
    if (microphone)
        journal.microphoneTrack->liveTranscriptionWindows = std::move(microphone);
}

void MeetingCoordinator::recordProcessedWindow(const ChunkedTranscriptionWindowResult& result) {
    recordProcessedWindows({result});
}

void MeetingCoordinator::recordProcessedWindows(const QList<ChunkedTranscriptionWindowResult>& results) {
    if (results.isEmpty())
        return;
    // A window found silent covers the preview's text there as its own text
    // would; a failed one leaves it, the only text of that stretch.
    bool droppedPreviewText = false;
    for (const ChunkedTranscriptionWindowResult& result : results) {
        // The rate check also keeps the divisions below from dividing by zero.
        if (result.terminal != Journal::LiveTranscriptionWindow::Terminal::empty || result.sampleRate <= 0)
            continue;
        // Samples become seconds: start 160000 with 80000 samples at 16000 Hz covers 10 to 15 s.
        // Preview text is judged by its middle, so a segment from 9 to 12 s goes and one from 14
        // to 17 s stays.
        const double start = double(result.window.startSample) / result.sampleRate;
        const double end = double(result.window.startSample + result.window.sampleCount) / result.sampleRate;
        // The call stands left of the || so that it runs for every silent window; the other way
        // round, the first drop would skip the rest.
        droppedPreviewText = dropPreviewTextCoveredBy(result.stream, start, end) || droppedPreviewText;
    }
    if (droppedPreviewText)
        scheduleLiveTranscriptSave();
    if (persistSessionJournal([this, &results](Journal& journal) { applyLiveTranscriptionWindows(journal, results); }))
        return;
    // Held even when session.json did not take them, as the capture's
    // receipts are: the stop reads the live coverage from here, and without
    // them it would read the tracks again over text the live pipeline made
    // while the disk was full, and drop that text where the file lacks the
    // audio. The next write that succeeds carries them to disk.
    if (m_activeSessionJournal)
        applyLiveTranscriptionWindows(*m_activeSessionJournal, results);
}

// Any earlier subscription goes first, so a repeated call does not deliver each change twice.
void MeetingCoordinator::observeCaptureDuration() {
    stopObservingCaptureDuration();
    m_captureDurationSubscription = connect(&m_captureManager, &MeetingCaptureManager::capturedDurationChanged, this,
                                            [this](double seconds) { setRecordingDuration(seconds); });
}

// May be called with nothing subscribed: an empty connection tests false, and clearing the handle
// makes a second call do nothing.
void MeetingCoordinator::stopObservingCaptureDuration() {
    if (m_captureDurationSubscription)
        disconnect(m_captureDurationSubscription);
    m_captureDurationSubscription = {};
}
