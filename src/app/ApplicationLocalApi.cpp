// The local API: its server among the services, and the application object's
// handlers over the state with the recording control of the API's own.

#include "app/ApplicationLocalApi.h"

#include "api/LocalAPIHandlers.h"
#include "api/LocalApiInstance.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/LocalApiRecordingStatus.h"
#include "api/RecordingControlRelay.h"
#include "api/SymlinkLocalAPIHelperInstaller.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/recordingcontrol/RecordingControl.h"
#include "api/RecordingStatusFromControl.h"
#include "api/server/LocalApiServerControl.h"
#include "app/AppInfo.h"
#include "app/ApplicationMeetingEntries.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/ApplicationSpeechEngines.h"
#include "app/VirevidCppDemoApp.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/BuildProvenance.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "models/manager/ModelManager.h"
#include "speakers/DiarizationManager.h"
#include "state/VirevidState.h"
#include "state/localapi/HistoryRoutes.h"
#include "state/localapi/LocalApiLanguageRoutes.h"
#include "state/localapi/LocalApiModelRoutes.h"
#include "state/localapi/SpeakerRoutes.h"
#include "state/localapi/StateLocalApiHost.h"
#include "state/localapi/StatusRoute.h"
#include "state/recordingcontrol/LiveRecordingControlBackend.h"
#include "ui/meetingentry/MeetingEntryStart.h"

#include <QCoreApplication>

void makeApplicationLocalApiServer(ApplicationServices& services) {
    // argv[0] as the program was started, which clients may run again.
    auto server = std::make_unique<LocalApiServerControl>(
        LocalApiInstance::forThisProcess(QCoreApplication::arguments().value(0), AppInfo::shortVersion()),
        *services.settings, LinuxFileOps::shared(), LocalAPI::baseFolder());
    // The sync outlives nothing it captures: the paths are copied, the
    // file layer is the process's own.
    const SymlinkLocalAPIHelperInstaller::Paths helperPaths = SymlinkLocalAPIHelperInstaller::pathsForApplication();
    server->setHelperCopySync(
        [helperPaths] { SymlinkLocalAPIHelperInstaller::syncHelperCopy(helperPaths, LinuxFileOps::shared()); });
    services.localApiServer = server.get();
    services.localApi = std::move(server);
    services.localApiHelperInstaller = std::make_unique<SymlinkLocalAPIHelperInstaller>(helperPaths);
}

// What recording control's live backend drives besides the state. The
// manual meeting start is the main window's entries' one, made later in the
// construction, before the event loop can bring a request.
LiveRecordingControlServices VirevidCppDemoApp::liveRecordingControlServices(ApplicationServices& services) {
    ApplicationMeetings& meetings = *services.meetingCoordination;
    return LiveRecordingControlServices{
        .clock = *services.clock,
        .timers = *services.timers,
        .osFeatures = *services.osFeatures,
        .microphone = *services.microphoneAuthorization,
        .screenCapture = *services.screenCapture,
        .screenRecording = meetings.screenRecordingAccess(),
        .meetings = meetings.coordinator(),
        .detector = meetings.detector(),
        .startManualMeeting = [this]() -> std::optional<MeetingApp> {
            if (!m_meetingEntries)
                return std::nullopt;
            return MeetingEntryStart::startManualMeeting(m_meetingEntries->context());
        },
        .hostedByTestRunner = m_hostedByTestRunner,
    };
}

// The local API's methods over the state, handed to the server before the
// deferred start-up configures it; status, history, models, language and
// transcription, speakers; the record and meeting methods go to a recording
// control of the API's own, whose live backend status reads too.
void VirevidCppDemoApp::makeLocalApiHandlers(ApplicationServices& services) {
    if (!services.localApiServer || !services.buildProvenance)
        return;
    LocalApiStateContext context;
    context.state = m_state.get();
    context.modelManager = services.modelManager.get();
    context.senseVoiceRuntimeAvailable = senseVoiceRuntimeCheck(services);
    context.qwen3RuntimeAvailable = qwen3RuntimeCheck(services);
    context.diarization = services.diarization.get();
    context.speakerNotes = m_diarizationHost.get();
    m_localApiHost = std::make_unique<StateLocalApiHost>(std::move(context));
    const auto backend =
        std::make_shared<LiveRecordingControlBackend>(m_state.get(), liveRecordingControlServices(services));
    m_localApiRecordingStatus = std::make_unique<BackendLocalApiRecordingStatus>(backend);
    m_localApiRecordingControl = std::make_unique<RecordingControl>(backend, *services.clock, *services.timers);
    m_localApiRelay = std::make_unique<RecordingControlRelay>(*m_localApiRecordingControl);
    LocalApiRoutes& routes = m_localApiHost->routes();
    const LocalApiStateContext& hostContext = m_localApiHost->context();
    registerStatusRoute(routes, hostContext, services.localApiServer->instance(), *services.buildProvenance,
                        *m_localApiRecordingStatus);
    registerHistoryRoutes(routes, hostContext);
    registerModelRoutes(routes, hostContext);
    registerLanguageRoutes(routes, hostContext);
    registerSpeakerRoutes(routes, hostContext);
    m_localApiHandlers = std::make_unique<LocalAPIHandlers>(*m_localApiHost, *m_localApiRelay);
    services.localApiServer->setRequestHandler(m_localApiHandlers.get());
}
