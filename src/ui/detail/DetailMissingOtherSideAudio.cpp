#include "ui/detail/DetailMissingOtherSideAudio.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "state/VirevidState.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The journal of the note's own session, or none for any failure on the way.
std::optional<MeetingSessionJournal> noteSessionJournal(const Message& note, MeetingTranscriptStorage& store) {
    const std::optional<QUuid> session = note.meetingSessionID();
    if (!session)
        return std::nullopt;
    const std::optional<QUrl> folder = meetingManifestURL(note);
    if (!folder)
        return std::nullopt;
    std::optional<MeetingSessionJournal> journal;
    try {
        journal = readMeetingSessionJournal(folder->toLocalFile(), store.files());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (journal->sessionID != *session)
        return std::nullopt;
    return journal;
}

} // namespace

DetailMissingOtherSideAudio::DetailMissingOtherSideAudio(VirevidState& state, DetailMeetingServices meeting,
                                                         std::shared_ptr<Message> note, QObject* parent)
    : QObject(parent), m_state(state), m_meeting(meeting), m_note(std::move(note)) {}

DetailMissingOtherSideAudio::~DetailMissingOtherSideAudio() = default;

int DetailMissingOtherSideAudio::status() const {
    return static_cast<int>(m_status.value_or(MeetingMissingOtherSideAudio::unavailable));
}

void DetailMissingOtherSideAudio::setStatus(std::optional<MeetingMissingOtherSideAudio> status, bool needsRestart) {
    if (status == m_status && needsRestart == m_needsRestart)
        return;
    m_status = status;
    m_needsRestart = needsRestart;
    Q_EMIT changed();
}

void DetailMissingOtherSideAudio::loadMissingOtherSideAudio() {
    // A check of an earlier load that has not answered yet no longer counts.
    ++m_loadGeneration;
    const std::optional<MeetingSessionJournal> journal =
        m_meeting.store ? noteSessionJournal(*m_note, *m_meeting.store) : std::nullopt;
    if (!journal) {
        setStatus(std::nullopt, false);
        return;
    }
    // Asked without prompting; where nothing can tell, capture counts as
    // allowed, as it is on a desktop without a permission.
    const bool captureAllowedNow = !m_meeting.screenCapture || m_meeting.screenCapture->preflight();
    const std::optional<MeetingMissingOtherSideAudio> status =
        MeetingMissingOtherSideAudioRules::classify(*journal, captureAllowedNow);
    setStatus(status, false);
    if (status == MeetingMissingOtherSideAudio::permission && m_meeting.screenRecording) {
        [[maybe_unused]] QCoro::Task<void> task = checkScreenRecordingRestartNeeded(
            QPointer<DetailMissingOtherSideAudio>(this), m_meeting.screenRecording, m_loadGeneration);
    }
}

// The resolver outlives every page; the page may not outlive the answer.
QCoro::Task<void> DetailMissingOtherSideAudio::checkScreenRecordingRestartNeeded(
    QPointer<DetailMissingOtherSideAudio> self, ScreenRecordingAccessResolver* resolver, quint64 generation) {
    ScreenRecordingAccess access;
    try {
        QCoro::Task<ScreenRecordingAccess> resolving =
            resolver->resolveScreenRecordingAccessState(QString::fromUtf16(kResolutionReason));
        access = co_await std::move(resolving);
    } catch (const std::exception& error) {
        logLine(u"DetailedTranscriptionView: Screen Recording check failed: "_s + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self || generation != self->m_loadGeneration)
        co_return;
    self->setStatus(self->m_status, access.state == ScreenRecordingAccessState::needsRestart);
}

void DetailMissingOtherSideAudio::openMeetingRecordingSettings() {
    m_state.setPendingSettingsScrollTarget(QString::fromUtf16(kMeetingRecordingSettingsTarget));
    m_state.setPendingNavigation(NavigationItem::settings);
}

void DetailMissingOtherSideAudio::restart() {
    if (m_state.relaunchForScreenRecordingPermission)
        m_state.relaunchForScreenRecordingPermission(QString::fromUtf16(kRestartLogTag));
}
