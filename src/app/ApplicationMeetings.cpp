#include "app/ApplicationMeetings.h"

#include "export/MeetingTranscriptMarkdown.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "state/meeting/VirevidMeetingAppState.h"
// Re-transcription of a stored meeting.
#include "state/VirevidState.h"
#include "state/meeting/MeetingState.h"

#include <QPointer>

namespace {

// The note card's re-transcription, as long as the coordinator lives.
QCoro::Task<bool> reTranscribeThroughCoordinator(QPointer<MeetingCoordinator> coordinator,
                                                 std::shared_ptr<Message> note) {
    if (!coordinator)
        co_return false;
    QCoro::Task<bool> running = coordinator->reTranscribeMeeting(std::move(note));
    co_return co_await std::move(running);
}

} // namespace

bool CoordinatorMeetingLibraryServices::isCapturing() const {
    return m_coordinator.isCapturing() || m_coordinator.isSessionBusy();
}

QSet<QUuid> CoordinatorMeetingLibraryServices::reTranscribingMessageIDs() const {
    return m_coordinator.reTranscribingMessageIDs();
}

ApplicationMeetings::ApplicationMeetings(const Services& services) {
    MeetingCoordinatorServices parts{m_detector, m_capture, m_settings,         m_prompt,
                                     m_panel,    m_panels,  m_store,            m_pipelines,
                                     m_livePreviews, services.sleepHold, services.defaults, m_appState,
                                     services.clock, services.timers};
    parts.screenRecordingAccess = &m_screenRecording;
    parts.screenCaptureAccess = &services.screenCaptureAccess;
    parts.sounds = services.sounds;
    parts.appVersion = services.appVersion;
    parts.appBuild = services.appVersion;
    parts.saveTranscriptMarkdown = [](const MeetingTranscript& transcript, const QString& folder,
                                      const QDateTime& now) {
        return saveMeetingTranscriptMarkdown(transcript, folder, now);
    };
    m_coordinator = std::make_unique<MeetingCoordinator>(parts);
    m_library = std::make_unique<CoordinatorMeetingLibraryServices>(*m_coordinator);
}

void ApplicationMeetings::attachState(VirevidState& state) {
    auto view = std::make_unique<VirevidMeetingAppState>(state);
    m_appState.attach(view.get());
    m_stateView = std::move(view);
    // --- Re-transcription of a stored meeting ----------------------------------------
    QPointer<MeetingCoordinator> coordinator(m_coordinator.get());
    state.meetings().meetingReTranscription = [coordinator](std::shared_ptr<Message> note) {
        return reTranscribeThroughCoordinator(coordinator, std::move(note));
    };
}

ApplicationMeetings::~ApplicationMeetings() {
    // The library's services ask the coordinator; the coordinator's
    // neighbours are members declared before it and go after it.
    m_library.reset();
    m_coordinator.reset();
    m_appState.attach(nullptr);
}
