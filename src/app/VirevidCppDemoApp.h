#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class AppDelegate;
class ApplicationDesktopActions;
class AppRelaunch;
class DetachedProcessLauncher;
class GentleUpdaterDriver;
class SparkleDelegate;
class UpdateBadgeModel;
class Updater;
class UpdaterViewModel;
class ManagedStorageSizeModel;
class SettingsPageFactory;
class StorageSettingsActions;
struct ApplicationServices;
class KeyboardShortcutManager;
class ImportAdmissionViewModel;
class LibraryRecycleBinActions;
class ApplicationMeetingEntries;
class MainWindowViewModel;
class MediaImportControl;
class ModelLoadingViewModel;
class AudioDurationReader;
class AudioMetadataFetcher;
class Onboarding;
class RecordingControlsViewModel;
class VoiceTypingReadiness;
class DelayedSteps;
class KeyboardKeymap;
class ShortcutsPageFactory;
class LLMModelsPageFactory;
class MainThreadWatchdog;
class QuitController;
class RecycleBinViewModel;
class ShellViewModel;
class SingleInstance;
class TerminationSignals;
class DetailSpeakers;
class DiarizationNoteHost;
class LocalAPIHandlers;
class LocalApiRecordingRelay;
class RecordingControl;
class LocalApiRecordingStatus;
struct LiveRecordingControlServices;
class StateLocalApiHost;
class Message;
class ThemeManager;
class ModelDownloadAnnouncer;
class VoiceOverStateAnnouncer;
class VocabularyPageFactory;
class VocabularyPromptFitter;
class TranscriptTranslation;
class VirevidState;
class WindowScenes;
class MessageCommit;
class SidebarFeedbackViewModel;
class SidebarModelSwitcherViewModel;
class AIChatFactory;
class MarkdownLinkOpener;
class StatusBarMeetings;
class StatusItem;
class SidebarUpdateBadgeViewModel;
class SupportDiagnostics;
class ApplicationSupportContext;
class UpdateBadgeActions;
class VideoSubtitleSettings;
struct VideoPageServices;

// The application object: builds the state object with its start-up
// deferred, the delegate, the quit interception and the windows, in the
// order start-up needs them, and runs the launch services. The floors and
// rooms it wires: docs/design.md. Design notes: docs/design/application.md.
class VirevidCppDemoApp final : public QObject {
    Q_OBJECT
public:
    // `instance` (may be null) delivers reopen, Open With and quit requests.
    VirevidCppDemoApp(ApplicationServices& services, SingleInstance* instance, bool hostedByTestRunner,
                      double processStartMonotonic, QObject* parent = nullptr);
    ~VirevidCppDemoApp() override;

    // Will finish launching: termination interceptors.
    void applicationWillFinishLaunching();
    // Windows, then the launch services: watchdog, crash-report check,
    // main-window registration.
    void applicationDidFinishLaunching();
    // Files handed over before or after start-up (command line, second launch).
    void openFiles(const QList<QUrl>& urls);
    // A launcher action given on the command line or handed over by a later
    // launch; held until start-up has ended.
    void runLauncherAction(const QString& actionId);

    VirevidState& state() { return *m_state; }
    // The state as the speaker run and the speaker edits are handed it.
    DiarizationNoteHost& diarizationHost() { return *m_diarizationHost; }
    WindowScenes& scenes() { return *m_scenes; }
    AppDelegate& delegate() { return *m_delegate; }
    QuitController& quit() { return *m_quit; }
    ShellViewModel& shell() { return *m_shell; }
    UpdateBadgeModel& updateBadge() { return *m_updateBadge; }
    GentleUpdaterDriver& updateDriver() { return *m_updateDriver; }
    Updater& updater() { return *m_sparkleUpdater; }
    UpdaterViewModel& updaterViewModel() { return *m_updaterViewModel; }
    // Null where the machine has no translation service.
    TranscriptTranslation* transcriptTranslation() const { return m_transcriptTranslation; }

private:
    void onMainWindowAppeared();
    void onMainWindowFirstFrameDrawn();
    void registerMainWindowLater();
    void createQuitController(ApplicationServices& services);
    void createUpdater();
    void attachStatusBar();
    void createWindowContent();
    void makeVideoPageServices(ApplicationServices& services);
    void makeSidebarFooter(ApplicationServices& services);
    void makeSidebarModelSwitcher(ApplicationServices& services);
    void makeAIChatFactory(ApplicationServices& services);
    void makeLocalApiHandlers(ApplicationServices& services);
    LiveRecordingControlServices liveRecordingControlServices(ApplicationServices& services);

    void makeDesktopActions(ApplicationServices& services);
    void makeShortcutsPages(ApplicationServices& services);
    void makeSettingsPages(ApplicationServices& services);
    void createRelaunch();
    void wireTranscriptTranslation(ApplicationServices& services);
    void makeSubtitleExportSavePanel(ApplicationServices& services);
    std::function<std::unique_ptr<DetailSpeakers>(std::shared_ptr<Message>)> detailPageSpeakers(
        ApplicationServices& services);

    ApplicationServices& m_services;
    SingleInstance* m_instance;
    bool m_hostedByTestRunner;
    double m_processStartMonotonic;

    std::unique_ptr<ThemeManager> m_themeManager;
    std::unique_ptr<VoiceOverStateAnnouncer> m_voiceOverAnnouncer;
    std::unique_ptr<ModelDownloadAnnouncer> m_modelDownloadAnnouncer;
    // The updater refers to its delegate and its driver; the driver to the badge.
    std::unique_ptr<UpdateBadgeModel> m_updateBadge;
    std::unique_ptr<GentleUpdaterDriver> m_updateDriver;
    std::unique_ptr<SparkleDelegate> m_sparkleDelegate;
    // Outlives the state, whose status-bar controller draws on it.
    std::unique_ptr<StatusItem> m_statusItem;
    // Before the state, which keeps the status-bar controller that uses it.
    std::unique_ptr<StatusBarMeetings> m_statusBarMeetings;
    std::unique_ptr<VirevidState> m_state;
    // Over the state: made after it and gone before it.
    std::unique_ptr<LibraryRecycleBinActions> m_recycleBinActions;
    std::unique_ptr<RecycleBinViewModel> m_recycleBin;
    // What speaker identification, its timestamp preparation and the speaker
    // edits read and save of the state; over the state and the meeting store.
    std::unique_ptr<DiarizationNoteHost> m_diarizationHost;
    // The local API's methods over the state and the diarization host;
    // the server holds the handlers only while this lives.
    std::unique_ptr<StateLocalApiHost> m_localApiHost;
    std::unique_ptr<LocalApiRecordingStatus> m_localApiRecordingStatus;
    std::unique_ptr<RecordingControl> m_localApiRecordingControl;
    std::unique_ptr<LocalApiRecordingRelay> m_localApiRelay;
    std::unique_ptr<LocalAPIHandlers> m_localApiHandlers;
    // The session bus's actions and the launcher's, over the state and the
    // shared recording control.
    std::unique_ptr<ApplicationDesktopActions> m_desktopActions;
    // A child of the state, over the translation service; null without one.
    TranscriptTranslation* m_transcriptTranslation = nullptr;
    // Stand-ins until onboarding, voice typing and media import exist.
    std::unique_ptr<Onboarding> m_onboarding;
    std::unique_ptr<VoiceTypingReadiness> m_voiceTypingReadiness;
    std::unique_ptr<AudioDurationReader> m_durationReader;
    std::unique_ptr<AudioMetadataFetcher> m_audioMetadata;
    std::unique_ptr<MediaImportControl> m_mediaImports;
    // The main window's meeting entries over detection, the coordinator and
    // the state; they outlive the main window's view model, which holds them.
    std::unique_ptr<ApplicationMeetingEntries> m_meetingEntries;
    // What every video note's page shares: the player's subtitle settings,
    // the commit of its cue edits and the services themselves.
    std::unique_ptr<VideoSubtitleSettings> m_videoSubtitleSettings;
    std::unique_ptr<MessageCommit> m_videoCueCommit;
    std::unique_ptr<VideoPageServices> m_videoPageServices;
    // The sidebar's footer, made before the main window that shows it.
    std::unique_ptr<UpdateBadgeActions> m_updateBadgeActions;
    std::unique_ptr<SidebarUpdateBadgeViewModel> m_sidebarUpdateBadge;
    // The support context block and the report's head, over the services.
    std::unique_ptr<ApplicationSupportContext> m_supportContext;
    std::unique_ptr<SupportDiagnostics> m_supportDiagnostics;
    std::unique_ptr<SidebarFeedbackViewModel> m_sidebarFeedback;
    std::unique_ptr<SidebarModelSwitcherViewModel> m_sidebarModelSwitcher;
    // The chat beside each note's transcript: a fresh panel state per
    // opening, over the language model and the library.
    std::unique_ptr<MarkdownLinkOpener> m_aiChatLinks;
    std::unique_ptr<AIChatFactory> m_aiChatFactory;
    std::unique_ptr<MainWindowViewModel> m_mainWindow;
    std::unique_ptr<RecordingControlsViewModel> m_recordingControls;
    std::unique_ptr<ModelLoadingViewModel> m_modelLoading;
    std::unique_ptr<ImportAdmissionViewModel> m_importAdmission;
    std::unique_ptr<VocabularyPromptFitter> m_vocabularyFitter;
    std::unique_ptr<VocabularyPageFactory> m_vocabularyPages;
    // The shortcuts page's recorders read keys through the keymap; a delayed
    // start of the key monitor that a page scheduled outlives the page.
    std::unique_ptr<KeyboardKeymap> m_keyboardKeymap;
    std::unique_ptr<DelayedSteps> m_shortcutsPageSteps;
    std::unique_ptr<ShortcutsPageFactory> m_shortcutsPages;
    std::unique_ptr<LLMModelsPageFactory> m_llmPages;
    std::unique_ptr<ShellViewModel> m_shell;
    std::unique_ptr<WindowScenes> m_scenes;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<QuitController> m_quit;
    // Screen Recording access and the relaunch: over the state and the quit path.
    std::unique_ptr<DetachedProcessLauncher> m_relaunchLauncher;
    std::unique_ptr<AppRelaunch> m_relaunch;
    std::shared_ptr<Updater> m_sparkleUpdater;
    std::unique_ptr<UpdaterViewModel> m_updaterViewModel;
    // The settings page of both windows: the storage sizes they share and
    // what the storage section asks of the library. Over the updater's view
    // model, so made after it.
    std::unique_ptr<ManagedStorageSizeModel> m_storageSizes;
    std::unique_ptr<StorageSettingsActions> m_storageSettingsActions;
    std::unique_ptr<SettingsPageFactory> m_settingsPages;
};
