/*
 * Gathers what the support texts report into one set of sources and hands it to the builder. The
 * sources come in two kinds: plain values such as the version, system name, machine and locale are
 * fixed when the object is constructed, while the lambdas are evaluated when called and so show
 * the state of that moment. A new source whose value can change during the run belongs in a
 * lambda.
 */
#include "app/ApplicationSupportContext.h"

#include "app/AppInfo.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "audio/devices/MicrophoneManager.h"
#include "diagnosticsreport/SupportContextBuilder.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "meeting/capture/ScreenRecordingAccessResolution.h"
#include "models/ModelDiskSpacePolicy.h"
#include "models/manager/ModelManager.h"
#include "models/ModelStore.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/permissions/MicrophoneAuthorization.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/virevid/VirevidEncoderLoadDiagnostics.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"
#include "speakers/store/Nemotron3ModelStore.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "speakers/store/SpeakerModelLastCheck.h"
#include "state/VirevidStateSettings.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QLocale>
#include <QSysInfo>

#include <sys/utsname.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString kernelMachineName() {
    struct utsname names {};
    // A non-zero result means the structure was not filled, so its machine field is not used. On
    // success it holds the kernel's hardware name, such as x86_64.
    if (uname(&names) != 0)
        return u"unknown"_s;
    return QString::fromUtf8(names.machine);
}

} // namespace

ApplicationSupportContext::ApplicationSupportContext(ApplicationServices& services) {
    SettingsStore& settings = *services.settings;
    // Fetched once and then captured by reference below, so the meeting coordination must exist
    // before this constructor runs, and the resolver must stay the same object afterwards.
    ScreenRecordingAccessResolver& screenRecording = services.meetingCoordination->screenRecordingAccess();
    const ScreenCaptureAccess& screenCapture = *services.screenCapture;
    m_builder = std::make_unique<SupportContextBuilder>(SupportContextBuilder::Sources{
        .settings = settings,
        .clock = *services.clock,
        .version = AppInfo::programVersion(),
        .operatingSystem = QSysInfo::prettyProductName(),
        .machine = kernelMachineName(),
        .locale = QLocale().name(),
        .microphone = *services.microphoneAuthorization,
        .accessibility = *services.keyboard,
        .voiceTyping = *services.voiceTypingDiagnostics,
        // The backend and model in use: a fresh profile stores neither until
        // the user chooses, and still has its default engine loaded.
        .activeBackend = [&settings]() -> std::optional<QString> {
            return VirevidStateSettings::activeASRBackend.read(settings);
        },
        .selectedVirevidModel = [&services]() -> std::optional<QString> {
            // Without a model manager the answer is empty. Otherwise the name comes from the
            // manager's current model and not from a stored choice.
            if (!services.modelManager)
                return std::nullopt;
            return virevidModelFileStem(services.modelManager->currentModel());
        },
        .virevidEncoderLine = [] { return VirevidEncoderLoadDiagnostics::shared().supportContextSummary(); },
        .screenRecordingLine =
            [&screenRecording, &screenCapture] {
                // Read once per call, so both branches below judge the same preflight answer.
                const bool preflight = screenCapture.preflight();
                // Only the probing resolver holds fresh readings; any other
                // answers from the preflight alone.
                if (auto* probing = dynamic_cast<ProbingScreenRecordingAccessResolver*>(&screenRecording))
                    return probing->screenRecordingDiagnosticsToken(preflight);
                // With a preflight of true the line is "system_audio=" followed by the raw text of
                // the granted state; with false, that of notGranted.
                return u"system_audio="_s
                    + rawText(preflight ? ScreenRecordingAccessState::granted : ScreenRecordingAccessState::notGranted);
            },
        .inputDeviceLine = [&services](bool preferBuiltIn) {
            return services.microphones->inputDeviceDiagnosticsLine(preferBuiltIn);
        },
        .historyIndexWriteSummary = [&services] { return services.storage->messageIndexDiagnostics().writeSummary(); },
        .historyIndexSnapshotCacheSummary =
            [&services] { return services.storage->messageIndexDiagnostics().snapshotCacheSummary(); },
        .modelStorageFreeSpace =
            [&services] {
                // Measured at the speech models folder, which can lie on another volume than the
                // library reported next.
                return services.modelDiskSpace->modelStorageFreeSpaceText(services.modelStore->speechModelsDirectory());
            },
        .libraryFreeSpace = [&services] { return services.storage->availableSpaceDescription(); },
        .virevidModelFiles = [&services] { return services.modelStore->installationSummaryLine(); },
        .virevidModelLoad = [] { return VirevidModelLoadDiagnostics::shared().summaryLine(); },
        .speakerModel =
            [&services] {
                // The ONNX files take precedence over the Nemotron 3 store. This choice is made at
                // each call, but the speaker model name below is chosen at construction, so the
                // ONNX files must be settled before then for the two to agree.
                if (const OnnxSpeakerModelFiles* files = services.onnxSpeakerModelFiles.get())
                    return files->statusLine(*services.speakerModelLastCheck);
                const Nemotron3ModelStore& store = *services.speakerModelStore;
                return store.statusLine(store.modelDirectory(), *services.speakerModelLastCheck);
            },
        .computeLines = [] { return QStringList{u"Compute: CPU (Linux has no Core ML or Metal)"_s}; },
        .speakerModelName = services.onnxSpeakerModelFiles ? u"ONNX"_s : u"Nemotron 3"_s,
    });
}

// Defined here because the header only forward-declares the builder, and the unique pointer needs
// the complete type to delete it.
ApplicationSupportContext::~ApplicationSupportContext() = default;
