#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Log.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "text/TranscriptCleanup.h"
#include "voicetyping/MeetingLivePreviewController.h"

#include <chrono>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Continuous text is saved at most this long after its first unsaved change.
constexpr std::chrono::milliseconds kLiveSaveDelay(2000);

} // namespace

bool MeetingCoordinator::isCurrentSession(const std::weak_ptr<MeetingTranscript>& captured) const {
    const std::shared_ptr<MeetingTranscript> transcript = captured.lock();
    return transcript && m_activeTranscript && m_activeTranscript->sessionID == transcript->sessionID;
}

bool MeetingCoordinator::isLiveTranscriptPanelVisible() const {
    return m_transcriptPanel.isPanelVisible();
}

bool MeetingCoordinator::handleTranscribedSegment(const std::weak_ptr<MeetingTranscript>& captured,
                                                  const QString& folder, const ChunkedTranscriptResult& result) {
    if (!isCurrentSession(captured))
        return false;
    const std::shared_ptr<MeetingTranscript> transcript = captured.lock();
    const QString text = result.text.trimmed();
    if (isTextWithoutLetters(text))
        return false;
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = result.source;
    segment.startTime = result.startTime;
    segment.endTime = result.endTime;
    segment.text = text;
    segment.sentences = result.sentences;
    // The window's text takes the place of the preview's, before it is saved,
    // so the manifest never holds the same speech twice.
    if (!result.isContinuousLiveSegment)
        dropPreviewTextCoveredBy(result.source.isMe() ? MeetingAudioStream::microphone : MeetingAudioStream::system,
                                 result.startTime, result.endTime);
    transcript->segments.append(segment);
    publishTranscriptChange();
    if (result.isContinuousLiveSegment) {
        // Kept in the transcript whether or not the last save went through:
        // a failed one is tried again until the disk takes it.
        scheduleLiveTranscriptSave();
        return true;
    }
    try {
        m_store.saveManifest(*transcript, folder);
    } catch (const std::exception& error) {
        // The text stays where the user sees it and goes to disk with the
        // next save that succeeds; dropping it would lose what was heard,
        // and would make the pipeline compare the next window with an older
        // tail, so the overlap would come back twice.
        logLine(kCoordinatorTag, u"Failed to persist live transcript: "_s + describeMeetingError(error));
        // Where a kill cannot take it, before the panel next draws it.
        m_store.keepUnsavedLinesInReserve(*transcript, folder);
        m_liveTranscriptSaveFailed = true;
        scheduleLiveTranscriptSave();
        reportStorageFailure(error);
        placeWindowTextOnPreview(segment);
        return true;
    }
    noteSuccessfulWrite();
    placeWindowTextOnPreview(segment);
    return true;
}

void MeetingCoordinator::noteSuccessfulWrite() {
    if (m_unsavedSessions.empty())
        clearStorageFailure();
}

void MeetingCoordinator::placeWindowTextOnPreview(const TranscriptSegment& segment) {
    // The session guard passed, so the preview is this session's.
    if (!m_livePreview)
        return;
    const MeetingAudioStream stream = segment.speaker.isMe() ? MeetingAudioStream::microphone : MeetingAudioStream::system;
    m_livePreview->placeWindowText(stream, segment.text, segment.startTime, segment.endTime);
}

void MeetingCoordinator::keepPreviewText(MeetingAudioStream stream, const QString& text, double start, double end) {
    if (!m_activeTranscript || isTextWithoutLetters(text))
        return;
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = stream == MeetingAudioStream::microphone ? SpeakerLabel::me() : SpeakerLabel::remote();
    segment.startTime = start;
    segment.endTime = end;
    segment.text = text;
    m_activeTranscript->segments.append(segment);
    m_previewSegmentIDs.insert(segment.id);
    // Not published: the panel shows the preview's own rows, and the live
    // transcript's list would show them twice once the preview is gone.
    scheduleLiveTranscriptSave();
}

bool MeetingCoordinator::dropPreviewTextCoveredBy(MeetingAudioStream stream, double start, double end) {
    if (m_previewSegmentIDs.isEmpty() || !m_activeTranscript)
        return false;
    const bool microphone = stream == MeetingAudioStream::microphone;
    const qsizetype dropped = m_activeTranscript->segments.removeIf([&](const TranscriptSegment& segment) {
        if (!m_previewSegmentIDs.contains(segment.id) || segment.speaker.isMe() != microphone)
            return false;
        const double middle = (segment.startTime + segment.endTime) / 2.0;
        if (middle < start || middle >= end)
            return false;
        m_previewSegmentIDs.remove(segment.id);
        return true;
    });
    return dropped > 0;
}

void MeetingCoordinator::dropAllPreviewText() {
    if (m_previewSegmentIDs.isEmpty() || !m_activeTranscript) {
        m_previewSegmentIDs.clear();
        return;
    }
    const qsizetype dropped = m_activeTranscript->segments.removeIf(
        [this](const TranscriptSegment& segment) { return m_previewSegmentIDs.contains(segment.id); });
    m_previewSegmentIDs.clear();
    if (dropped > 0)
        m_liveTranscriptSaveIsDirty = true;
}

void MeetingCoordinator::scheduleLiveTranscriptSave() {
    m_liveTranscriptSaveIsDirty = true;
    if (m_liveTranscriptSaveTask)
        return;
    m_liveTranscriptSaveTask = m_timers.singleShot(kLiveSaveDelay, this, [this] {
        // Dropped before the save, which would cancel it otherwise; the
        // timer source allows a handle to go inside its own action.
        const std::unique_ptr<TimerSource::Timer> expired = std::move(m_liveTranscriptSaveTask);
        persistLiveTranscript();
    });
}

void MeetingCoordinator::persistLiveTranscript() {
    m_liveTranscriptSaveTask.reset();
    if (!m_liveTranscriptSaveIsDirty)
        return;
    if (!m_activeTranscript || !m_activeMeetingFolderURL)
        return;
    try {
        m_store.saveManifest(*m_activeTranscript, *m_activeMeetingFolderURL);
    } catch (const std::exception& error) {
        m_liveTranscriptSaveFailed = true;
        logLine(kCoordinatorTag, u"Failed to persist live transcript: "_s + describeMeetingError(error));
        // Continuous text reaches the reserve within the save delay of its
        // showing, as it would the manifest.
        m_store.keepUnsavedLinesInReserve(*m_activeTranscript, *m_activeMeetingFolderURL);
        reportStorageFailure(error);
        // Tried again on its own, not only when more text comes: a meeting
        // gone quiet must still reach the disk once there is room.
        scheduleLiveTranscriptSave();
        return;
    }
    m_liveTranscriptSaveIsDirty = false;
    m_liveTranscriptSaveFailed = false;
    noteSuccessfulWrite();
}
