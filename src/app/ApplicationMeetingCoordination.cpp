#include "app/ApplicationMeetingCoordination.h"

#include "app/AppInfo.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "audio/cues/SoundManager.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "diagnostics/BuildProvenance.h"
#include "library/storage/TranscriptStorage.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/appearance/PortalDesktopAppearance.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/dialogs/QtDialogService.h"
#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "platform/testhost/TestHost.h"
#include "platform/windows/QtQuickWindowSystem.h"

void makeApplicationMeetingCoordination(ApplicationServices& services, const QString& executablePath) {
    // A model switch or delete is refused while the coordinator has a meeting
    // starting, recording or stopping.
    ApplicationMeetings::Services meetingServices {
        *services.idleSleepHold, *services.settings, *services.clock, *services.timers,
        dynamic_cast<SoundManager*>(services.soundCues.get()), *services.screenCapture, *services.audioDevices,
        AppInfo::shortVersion()};
    // Screen Recording access and the relaunch: the probe child is this program.
    meetingServices.probeExecutable = executablePath;
    meetingServices.buildProvenance = services.buildProvenance.get();
    // The far side is recorded without the program's own cues.
    meetingServices.ownCues = services.ownCues.get();
    meetingServices.microphones = services.microphones.get();
    meetingServices.microphonePermission = services.microphonePermission.get();
    // The live transcription's spool lies in the program's private temporary folder.
    meetingServices.temporaryFolders = services.temporaryFolders.get();
    // The meetings' session folders are the library's one meeting store.
    meetingServices.meetingStore = services.meetingStore.get();
    // Calls in other applications are noticed; the microphone fallback reads
    // the library's storage.
    meetingServices.detectionDevices = services.audioDevices;
    meetingServices.libraryStorage = services.storage.get();
    // The clipboard: the live meeting panel copies into it, as the views do.
    services.pasteboard = std::make_unique<QtPasteboard>();
    meetingServices.pasteboard = services.pasteboard.get();
    // The recording indicator and its alert; none under a test host.
    if (auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services.windows.get());
        quickWindows && !isHostedByTestRunner()) {
        meetingServices.qmlEngine = &quickWindows->engine();
        meetingServices.dialogs = services.dialogs.get();
        meetingServices.desktopAppearance = services.desktopAppearance.get();
        meetingServices.accessibilityDisplay = services.accessibilityDisplay.get();
    }
    services.meetingCoordination = std::make_unique<ApplicationMeetings>(meetingServices);
    services.meetingLifecycle = &services.meetingCoordination->coordinator();
    services.meetings = &services.meetingCoordination->coordinator();
}
