// The application object's pages of settings: the shortcuts page and the
// settings page, with what they read of the services and the state.

#include "app/VirevidCppDemoApp.h"

#include "app/AppInfo.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/ApplicationSpeechEngines.h"
#include "app/BuildConstants.h"
#include "app/WindowScenes.h"
#include "audio/devices/MicrophoneManager.h"
#include "core/LinuxFileOps.h"
#include "library/storage/TranscriptStorage.h"
#include "llm/models/LLMModelManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "models/manager/ModelManager.h"
#include "platform/keyboard/KeyboardKeymap.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/resources/ResourceLocator.h"
#include "state/BackgroundQueue.h"
#include "state/KeyboardShortcutManager.h"
#include "state/VirevidState.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/settings/LibraryStorageSettingsActions.h"
#include "ui/settings/LicenseNotices.h"
#include "ui/settings/ManagedStorageSizeModel.h"
#include "ui/settings/SettingsPageFactory.h"
#include "ui/shortcuts/ShortcutsPageFactory.h"
#include "ui/sidebar/SupportDiagnostics.h"
#include "ui/statusbar/StatusBarController.h"
#include "ui/statusbar/StatusBarHotKeys.h"
#include "ui/update/UpdaterViewModel.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/DelayedSteps.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/VoiceTypingReadiness.h"

#include <QLocale>
#include <QStandardPaths>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Builds the shortcuts pages and the settings pages by handing two page factories the services,
// state and small callbacks they work with. Both methods first make the helper objects kept as
// members of the application, then pass them on dereferenced, so the state, the readiness object
// and the services used must exist before either call. Values that can change while the program
// runs are mostly passed as lambdas and read at each question. The settings half ends by putting
// its factory into the window scenes' content, which is how windows made afterwards get at the
// pages.
void VirevidCppDemoApp::makeShortcutsPages(ApplicationServices& services) {
    m_keyboardKeymap = std::make_unique<XcbKeyboardKeymap>(QString());
    m_shortcutsPageSteps = std::make_unique<DelayedSteps>(*services.timers, this);
    // The lambdas below capture this bare pointer, not the owning member, so the state must
    // outlive every call the shortcuts pages can make. They go through it at each call instead of
    // keeping the status bar controller or voice typing object they find.
    VirevidState* state = m_state.get();
    VoiceTypingReadiness* readiness = m_voiceTypingReadiness.get();
    m_shortcutsPages = std::make_unique<ShortcutsPageFactory>(ShortcutsContentViewModel::Services{
        .settings = *services.settings,
        .shortcuts = state->keyboardShortcutManager(),
        .monitor = *services.keyMonitor,
        .accessibility = *services.accessibility,
        .trust = *services.keyboard,
        .bundle = AppInfo::bundleInfo(),
        .dialogs = *services.dialogs,
        .keymap = *m_keyboardKeymap,
        .taskContext = *state,
        .delayedSteps = *m_shortcutsPageSteps,
        .statusBarController = [state] { return state->statusBarController(); },
        .setKeyboardShortcutsEnabled = [state](bool enabled) { state->setKeyboardShortcutsEnabled(enabled); },
        .installFnKeyHandlers = [state] { state->voiceTyping().installFnKeyHandlers(); },
        // X hands a grabbed combination to the grab, not to the recorder.
        .setHotKeysSuspended =
            [state](bool suspended) {
                // The controller is looked up at each call. The cast gives null both when there is
                // no controller and when it is of another type; in either case there are no hot
                // keys to suspend and the request is dropped.
                auto* controller = dynamic_cast<StatusBarController*>(state->statusBarController());
                if (!controller)
                    return;
                if (suspended)
                    controller->hotKeys().suspend();
                else
                    controller->hotKeys().resume();
            },
        .fnKeyDictationSettingChanged = [readiness] { Q_EMIT readiness->changed(); },
    });
}

// The settings page of the settings window and of the main window's settings
// destination; the windows are made later, when the launch has finished.
void VirevidCppDemoApp::makeSettingsPages(ApplicationServices& services) {
    // One for the process: two cards of one model announce each step once.
    m_modelDownloadAnnouncer = std::make_unique<ModelDownloadAnnouncer>(*services.announcer);
    m_storageSizes = std::make_unique<ManagedStorageSizeModel>(*services.timers, *services.background);
    MeetingCoordinator* meetings =
        services.meetingCoordination ? &services.meetingCoordination->coordinator() : nullptr;
    // Made before the settings pages, which take it dereferenced. The callback lets it follow
    // meeting activity without knowing the coordinator.
    m_storageSettingsActions = std::make_unique<LibraryStorageSettingsActions>(
        *services.storage, *services.library, *m_state,
        [meetings](QObject* context, std::function<void()> changed) {
            // The connection is tied to `context`: Qt drops it when that object is destroyed, so
            // `changed` may safely use what lives as long as `context`. It runs only at later
            // changes, not once at connecting.
            if (meetings)
                QObject::connect(meetings, &MeetingCoordinator::meetingLifecycleActiveChanged, context,
                                 std::move(changed));
        });
    // The helpers above must already be made here. So must the speech engines:
    // senseVoiceRuntimeCheck and qwen3RuntimeCheck take the runtime pointers at this moment, and
    // with a null pointer their answer would stay false even if a runtime were made later.
    m_settingsPages = std::make_unique<SettingsPageFactory>(
        SettingsPageServices{
            .state = *m_state,
            .settings = *services.settings,
            .clock = *services.clock,
            .timers = *services.timers,
            .theme = *m_themeManager,
            .updater = *m_updaterViewModel,
            .microphones = *services.microphones,
            .loginItem = *services.loginItem,
            .workspace = *services.workspace,
            .dialogs = *services.dialogs,
            .storage = *m_storageSettingsActions,
            .storageSizes = *m_storageSizes,
            .background = *services.background,
            // Looked up, never created: the legacy files lie there or nowhere.
            .documentsFolder = []() -> std::optional<QString> {
                const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
                // Qt returns an empty path when it can't determine the location. A path that is
                // returned need not exist on disk, so a value here doesn't prove there is a
                // folder.
                if (folder.isEmpty())
                    return std::nullopt;
                return folder;
            },
            // The Meeting Recording section.
            // The program detects meetings, so its settings are the stored
            // ones; a build without them stops here rather than later.
            .meetingSettings = dynamic_cast<StoredMeetingRecordingSettings&>(services.meetingCoordination->settings()),
            .screenCaptureAccess = *services.screenCapture,
            .screenRecordingAccess = services.meetingCoordination->screenRecordingAccess(),

            // The Integrations, Translation and AI features sections.
            .languageModels = *services.languageModels,
            .helperInstaller = *services.localApiHelperInstaller,

            // The Feedback & Support section and the acknowledgements.
            .pasteboard = *services.pasteboard,
            // The sidebar's diagnostics where the build names a support address.
            .diagnostics = [this]() -> SupportDiagnostics& {
                // Static because a reference to it is handed out and must stay valid after the
                // lambda returns. The lambda is called on the spot, so the choice is made once,
                // while the pages are built: m_supportDiagnostics has to be set before then to be
                // used.
                static NullSupportDiagnostics none;
                return m_supportDiagnostics ? *m_supportDiagnostics : none;
            }(),
            .desktop = *services.desktop,
            .fileOps = LinuxFileOps::shared(),
            .preferredLanguages = [] { return QLocale::system().uiLanguages(); },
            .supportEmail = QString::fromUtf8(BuildConstants::kSupportEmail),
            .communityChatAddress = QString::fromUtf8(BuildConstants::kCommunityChatAddress),
            .communityForumAddress = QString::fromUtf8(BuildConstants::kCommunityForumAddress),
            .websiteAddress = QString::fromUtf8(BuildConstants::kWebsiteAddress),
            // Read once for the process, at the first opening of the page.
            .licenseNotices = []() -> LicenseNotices& {
                static LicenseNotices notices([] {
                    const QString index = ResourceLocator::forApplication().locate(u"ThirdPartyNotices/index.json"_s);
                    // The folder is found through a file inside it, then the file name is cut off:
                    // "/opt/app/ThirdPartyNotices/index.json" loses 11 characters and leaves
                    // "/opt/app/ThirdPartyNotices". An empty result means the index was not found;
                    // it is tested first because chopping more characters than a string has is
                    // undefined.
                    return index.isEmpty() ? QString() : index.chopped(u"/index.json"_s.size());
                });
                return notices;
            }(),

            // The speech model section.
            .speechModels = *services.modelManager,
            .modelDownloadAnnouncer = *m_modelDownloadAnnouncer,
            .physicalMemoryBytes = []() -> qint64 {
                const long pages = sysconf(_SC_PHYS_PAGES);
                const long pageSize = sysconf(_SC_PAGE_SIZE);
                // sysconf gives -1 on failure, so 0 stands for an unknown size. The cast comes
                // before the multiplication to keep it in 64 bits where long has 32: 4194304 pages
                // of 4096 bytes make 17179869184.
                return pages > 0 && pageSize > 0 ? static_cast<qint64>(pages) * pageSize : 0;
            },
            .senseVoiceRuntimeAvailable = senseVoiceRuntimeCheck(services),
            .qwen3RuntimeAvailable = qwen3RuntimeCheck(services),
        },
        *m_recycleBin);
    // Changes a copy and writes it back, so the other fields of the content keep their values. The
    // scenes get a bare pointer while m_settingsPages keeps ownership; replacing that member later
    // would need another setContent.
    WindowContent content = m_scenes->content();
    content.settingsPages = m_settingsPages.get();
    m_scenes->setContent(content);
}
