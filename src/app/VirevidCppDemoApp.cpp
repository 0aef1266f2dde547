#include "app/VirevidCppDemoApp.h"

#include "app/AppDelegate.h"
#include "app/ApplicationDesktopActions.h"
#include "app/ApplicationDiagnosticsReport.h"
#include "app/ApplicationSupportContext.h"
#include "api/recordingcontrol/RecordingControl.h"
#include "app/AppInfo.h"
#include "app/BuildConstants.h"
#include "app/AppRuntime.h"
#include "app/ApplicationMeetingEntries.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationStallReporter.h"
#include "app/ApplicationStatusBarMeetings.h"
#include "app/OpenEditDraftRecovery.h"
#include "platform/os/OsFeatures.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "state/KeyboardShortcutManager.h"
#include "app/ApplicationServices.h"
#include "app/WindowScenes.h"
#include "app/quit/QuitController.h"
#include "app/update/GentleUpdaterDriver.h"
#include "app/update/SparkleDelegate.h"
#include "state/BackgroundQueue.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/StateModelLifecycle.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/SoundCues.h"
#include "audio/capture/Recorder.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/recorder/AUHALRecorder.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/InFlightEditFlusher.h"
#include "core/OpenEditDraftFile.h"
#include "core/Log.h"
#include "models/CoreMLFallbackRegistry.h"
#include "api/LocalAPIHandlers.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/RecordingControlRelay.h"
#include "api/recordingcontrol/RecordingStatusFromControl.h"
#include "api/LocalApiRecordingStatus.h"
#include "api/server/LocalApiServerControl.h"
#include "diagnostics/BuildProvenance.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "state/localapi/HistoryRoutes.h"
#include "state/localapi/LocalApiLanguageRoutes.h"
#include "state/localapi/LocalApiModelRoutes.h"
#include "state/localapi/SpeakerRoutes.h"
#include "state/localapi/StateLocalApiHost.h"
#include "state/localapi/StatusRoute.h"
#include "state/recordingcontrol/LiveRecordingControlBackend.h"
#include "state/recordingcontrol/SharedRecordingControl.h"
#include "ui/meetingentry/MeetingEntryStart.h"
#include "export/ExportEntry.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/speakers/StateDiarizationNoteHost.h"
#include "library/record/Message.h"
#include "library/record/SystemMediaFileChecks.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "ui/detail/DetailPageSpeakers.h"
#include "library/storage/TranscriptStorage.h"
#include "platform/activation/ApplicationActivationWatcher.h"
#include "platform/instance/SingleInstance.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/mounts/VolumeMountWatcher.h"
#include "platform/resources/ResourceLocator.h"
#include "platform/signals/TerminationSignals.h"
#include "platform/testhost/TestHost.h"
#include "platform/update/Updater.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "platform/windows/WindowSystem.h"
#include "recognition/NoteFollowUpWork.h"
#include "recognition/virevid/VirevidVocabularyPromptProbe.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationManager.h"
#include "text/SearchTextQuery.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/design/VoiceOverStateAnnouncer.h"
#include "runtimes/mlx/MlxRuntime.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"
#include "llm/models/LLMModelManager.h"
#include "ui/aichat/AIChatFactory.h"
#include "ui/detail/DetailExportServices.h"
#include "import/MediaImportControl.h"
#include "state/import/StateExternalImports.h"
#include "state/import/StateMediaImportControl.h"
#include "library/record/AudioMetadataFetcher.h"
#include "library/record/MediaAudioDurationReader.h"
#include "platform/media/FfmpegLibraries.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/mainwindow/LibraryRecycleBinActions.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/shell/AppToastQueue.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"
#include "ui/mainwindow/Onboarding.h"
#include "ui/onboarding/WelcomeOnboarding.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "voicetyping/FnKeyMonitor.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "state/VirevidStateMessageCommit.h"
#include "ui/players/CursorStack.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/players/WaveformDataGenerator.h"
#include "ui/qml/players/VideoFullScreenPresenter.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"
#include "ui/sidebar/SidebarModelSwitcherViewModel.h"
#include "app/StatusBarControllerFactory.h"
#include "platform/statusitem/QtSystemTrayStatusItem.h"
#include "ui/sidebar/SidebarUpdateBadgeViewModel.h"
#include "ui/sidebar/SupportDiagnostics.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"
#include "app/update/GentleUpdateBadgeActions.h"

#include <QThreadPool>
#include "ui/vocabulary/VocabularyPageFactory.h"
#include "ui/shortcuts/ShortcutsPageFactory.h"
#include "ui/llm/LLMModelsPageFactory.h"
#include "ui/settings/LicenseNotices.h"
#include "ui/settings/ManagedStorageSizeModel.h"
#include "ui/settings/SettingsPageFactory.h"
#include "ui/settings/LibraryStorageSettingsActions.h"
#include "ui/hud/FloatingRecorderTexts.h"
#include "ui/hud/FloatingRecorderWindowController.h"
#include "voicetyping/VoiceTypingLivePreview.h"
#include "ui/statusbar/StatusBarHotKeys.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/keyboard/KeyboardKeymap.h"
#include "voicetyping/DelayedSteps.h"
#include "ui/vocabulary/VocabularyPromptFitter.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/VoiceTypingReadiness.h"
#include "ui/qml/design/WindowAppearance.h"
#include "ui/shell/ShellViewModel.h"
#include "ui/update/UpdateBadgeModel.h"
#include "ui/update/UpdaterViewModel.h"
#include "state/recording/RecordingState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "state/library/LibraryState.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"
#include "import/ImportStaging.h"
#include "core/LinuxFileOps.h"
#include "platform/cloud/CloudFileStatus.h"
#include "import/ProbingVideoImportControl.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "meeting/capture/AppRelaunch.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "platform/process/DetachedProcessLauncher.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/textservices/LanguageModelCompletion.h"
#include "state/textservices/TextServicesState.h"

#include "translation/TranslationFramework.h"
#include "export/SubtitleSavePanel.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "state/TranslationFailureText.h"
#include "state/textservices/TranscriptTranslation.h"
#include "ui/qml/subtitletranslation/QuickSubtitleTranslationProgressWindows.h"
#include "state/textservices/TranslationSessionTask.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QByteArrayView>
#include <QDir>
#include <QQuickWindow>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr std::chrono::seconds kDeferredInitializationFallback{3};
constexpr std::chrono::seconds kCrashReportCheckDelay{3};

// Whether this build can run SenseVoice and Qwen3-ASR at all: the settings
// page and the local API ask alike.
std::function<bool()> senseVoiceRuntimeCheck(ApplicationServices& services) {
    return [runtime = services.senseVoiceRuntime.get(), mlx = services.mlxRuntime.get()] {
        return runtime && mlx && runtime->isAvailable() && mlx->isAvailable();
    };
}

std::function<bool()> qwen3RuntimeCheck(ApplicationServices& services) {
    return [runtime = services.qwen3Runtime.get()] { return runtime && runtime->isSupported(); };
}

// The toggle hot key's dictation, which nobody awaits: it catches at its top.
QCoro::Task<void> toggleRecordWithTypingDetached(QPointer<VirevidState> state) {
    try {
        if (!state)
            co_return;
        QCoro::Task<void> toggling = state->voiceTyping().toggleRecordWithTyping();
        co_await std::move(toggling);
    } catch (...) {
        logLine(u"toggleRecordWithTyping: failed: "_s + errorLogValue(std::current_exception()));
    }
}

// A note's retry or re-transcription importing its video through the state's
// video import; fails as an unwired import does once the state is gone.
QCoro::Task<void> importVideoIntoNote(QPointer<VirevidState> state, QUrl video, std::shared_ptr<Message> replacing) {
    if (!state)
        throw Error(u"video_import_unavailable"_s, u"Video import is not available"_s, u"the state has gone"_s);
    QCoro::Task<void> importing = state->mediaImport().importVideo(std::move(video), std::move(replacing), std::nullopt);
    co_await std::move(importing);
}

} // namespace

VirevidCppDemoApp::VirevidCppDemoApp(ApplicationServices& services, SingleInstance* instance, bool hostedByTestRunner,
                                     double processStartMonotonic, QObject* parent)
    : QObject(parent), m_services(services), m_instance(instance), m_hostedByTestRunner(hostedByTestRunner),
      m_processStartMonotonic(processStartMonotonic) {
    m_themeManager = std::make_unique<ThemeManager>(*services.settings, *services.desktopAppearance);
    m_voiceOverAnnouncer = std::make_unique<VoiceOverStateAnnouncer>(*services.announcer, *services.timers);

    VirevidStateServices stateServices{.settings = *services.settings,
                                       .clock = *services.clock,
                                       .timers = *services.timers,
                                       .library = *services.library,
                                       .messageIndex = *services.storage,
                                       .models = *services.models,
                                       .modelLifecycle = *services.modelLifecycle,
                                       .voiceTyping = *services.voiceTyping,
                                       .meetings = *services.meetings,
                                       .localApi = *services.localApi,
                                       .diagnostics = *services.diagnostics,
                                       .statusBar = *services.statusBar,
                                       .imports = *services.imports,
                                       .loginItem = *services.loginItem,
                                       .osFeatures = *services.osFeatures,
                                       .windows = *services.windows,
                                       .background = *services.background,
                                       .transcriptionGate = *services.transcriptionGate,
                                       .modelSwitchGate = *services.modelSwitchGate,
                                       .spokenPunctuation = *services.spokenPunctuation,
                                       .languageRecognizer = *services.languageRecognizer,
                                       .microphones = *services.microphones,
                                       .streamingRecorder = *services.auhalRecorder,
                                       .idleSleepHold = *services.idleSleepHold,
                                       .backendRuns = *services.backendRuns,
                                       .failureDetails = *services.failureDetails,
                                       .workspace = *services.workspace,
                                       .speakerAlignment = *services.speakerAlignment,
                                       .meetingManifests = *services.meetingManifests,
                                       .floatingRecorder = *services.floatingRecorder,
                                       .voiceTypingDiagnostics = *services.voiceTypingDiagnostics,
                                       .pasteboard = *services.pasteboard,
                                       .modelLoads = *services.modelLoads,
                                       .virevidRuns = *services.virevidRuns,
                                       .transcriptTextRules = *services.transcriptTextRules,
                                       .followUpWork = *services.followUpWork,
                                       .textInserter = *services.textInserter,
                                       .meetingTranscripts = *services.meetingTranscripts,
                                       .videoImports = *services.videoImports,
                                       .virevidRedownloads = *services.virevidRedownloads,
                                       .recording = *services.recording,
                                       .playbackPreflight = *services.playbackPreflight,
                                       .runningApplications = *services.runningApplications,
                                       .liveInserters = *services.liveInserters,
                                       .keyMonitor = *services.keyMonitor,
                                       .accessibility = *services.accessibility,
                                       .latencyTrace = *services.latencyTrace,
                                       .coreMLFallback = CoreMLFallbackRegistry::shared(),
                                       .appleSpeechCapabilityService = services.appleSpeechCapabilityService,
                                       .appleSpeechEngine = services.appleSpeechEngine,
                                       .auhalRecorder = services.auhalRecorder,
                                       .recorder = services.recorder};

    // The windows and the delegate exist before the state so that
    // "hideDockIcon" holds before any window can appear.
    ShellViewModel::Commands commands;
    commands.quit = [this] { m_quit->performQuit(QuitEntry::terminateAction); };
    commands.openSettings = [this] { m_scenes->settingsMenuCommand(); };
    // A build without an update server offers no check at all.
    if (!QByteArrayView(BuildConstants::kUpdateFeedHost).isEmpty())
        commands.checkForUpdates = [this] { m_sparkleUpdater->checkForUpdates(); };
    m_shell = std::make_unique<ShellViewModel>(*m_themeManager, std::move(commands));
    // Both windows follow the theme, and the desktop under the system theme.
    auto followTheme = [this, &services](QQuickWindow& window) {
        WindowAppearance::installFollowingTheme(window, *m_themeManager, *services.accessibilityDisplay);
    };
    m_scenes = std::make_unique<WindowScenes>(*services.windows, *m_shell, hostedByTestRunner, followTheme);
    m_delegate = std::make_unique<AppDelegate>(AppDelegate::Services{*services.settings, *services.windows, *m_scenes,
                                                                     *services.voiceTyping, *services.meetings,
                                                                     *services.screenCapture, *services.clock,
                                                                     hostedByTestRunner});
    m_sparkleDelegate = std::make_unique<SparkleDelegate>(*services.settings, *services.models,
                                                          QUrl(QString::fromLatin1(BuildConstants::kUpdateFeedHost)));

    m_state = std::make_unique<VirevidState>(stateServices, /*deferInitialization=*/true);
    m_supportContext = std::make_unique<ApplicationSupportContext>(services);
    attachStatusBar();
    m_state->parakeetContext = services.parakeetContext;
    m_state->senseVoiceContext = services.senseVoiceContext;
    m_state->qwen3ASR17BContext = services.qwen3ASR17BContext;
    m_state->engineRuns().senseVoiceSilenceVote = services.silenceVote.get();
    // What the library and the dispatch ask about speaker identification runs.
    m_state->diarizationActivity = services.diarization.get();
    auto noteHost = std::make_unique<StateDiarizationNoteHost>(*m_state, *services.meetingStore);
    StateDiarizationNoteHost* exportNotes = noteHost.get();
    m_diarizationHost = std::move(noteHost);
    makeLocalApiHandlers(services);
    makeDesktopActions(services);
    // The load skips the meeting recovery while the coordinator's session
    // runs; the coordinator reads the state from its configuration on.
    // Meeting detection schedules nothing under a test host.
    services.meetingCoordination->setHostedByTestRunner(hostedByTestRunner);
    services.library->attach(*m_state, *services.timers, services.meetingCoordination->libraryServices());
    // Screen Recording panels and the toast: windows of the windows' engine,
    // following the theme as the windows do.
    if (auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services.windows.get()))
        services.meetingCoordination->attachWindows(quickWindows->engine(), *services.announcer, followTheme);
    // The floating recorder draws the state's live text and follows the theme;
    // a recording that could not be saved says what the library store knows.
    if (TranscriptStorage* storage = services.storage.get())
        setHudRecordingNotSavedTextSource([storage] { return storage->saveFailedMessage(); });
    if (auto* recorder = dynamic_cast<FloatingRecorderWindowController*>(services.floatingRecorder.get())) {
        recorder->setAppearance(followTheme);
        if (const std::shared_ptr<VoiceTypingLivePreview>& preview = m_state->voiceTyping().voiceTypingLivePreview)
            recorder->setLiveText(&preview->text());
    }
    services.meetingCoordination->attachState(*m_state);
    {
        // Process-wide, so the staging threads may outlive the state.
        const std::shared_ptr<FileOps> files(&LinuxFileOps::shared(), [](FileOps*) {});
        const std::shared_ptr<const Clock> clock(&SystemClock::shared(), [](const Clock*) {});
        m_state->mediaImport().attachImportLayers(*services.dialogs, std::make_shared<ImportStager>(files, clock),
                                                  std::make_shared<LocalCloudFileStatus>(files));
    }
    {
        // The video import's media work, and the service through which the
        // note card's retry and re-transcription reach that import.
        m_state->mediaImport().setVideoImportLayers(FfmpegVideoMedia::shared(), *services.audioFileWriters,
                                                    LinuxFileOps::shared());
        if (auto* videos = dynamic_cast<ProbingVideoImportControl*>(services.videoImports.get())) {
            videos->setImporter([state = QPointer<VirevidState>(m_state.get())](QUrl video,
                                                                                std::shared_ptr<Message> replacing) {
                return importVideoIntoNote(state, std::move(video), std::move(replacing));
            });
        }
    }
    if (services.stateModelLifecycle)
        services.stateModelLifecycle->attach(m_state.get());
    if (services.stateExternalImports)
        services.stateExternalImports->attach(m_state.get());
    // Automatic titles and the card's clean-up ask the language model service
    // through the state; the card's entry and the route's busy check read its
    // selection and activity.
    m_state->textServices().languageModel = services.languageModelCompletion.get();
    if (LanguageModelCompletion* languageModel = services.languageModelCompletion.get()) {
        m_state->textServices().hasSelectedLanguageModel = [languageModel] { return languageModel->hasSelection(); };
        m_state->textServices().isLanguageModelBusy = [languageModel] { return languageModel->isGenerating(); };
        m_state->textServices().polishMessage = [state = QPointer<VirevidState>(m_state.get())](QUuid id) {
            if (state)
                state->textServices().polishTranscript(id);
        };
    }
    wireTranscriptTranslation(services);
    makeSubtitleExportSavePanel(services);
    {
        // The card's and the detail page's "Export As"; the entry dies with
        // the state, whose hook reaches it.
        auto* entry = new ExportEntry(
            ExportEntry::Services{
                .dialogs = *services.dialogs,
                .settings = *services.settings,
                .files = LinuxFileOps::shared(),
                .alignment = *services.speakerAlignment,
                .notes = *exportNotes,
                .subtitlePanel = services.subtitleExportSavePanel.get(),
                .beep = [] { QApplication::beep(); },
            },
            m_state.get());
        const QPointer<ExportEntry> exporter(entry);
        m_state->exportMessage = [exporter](std::shared_ptr<Message> note, TranscriptExportFormat format) {
            if (exporter)
                exporter->exportMessage(std::move(note), format);
        };
    }
    if (services.stateFollowUpWork) {
        services.stateFollowUpWork->setTitleTarget([state = QPointer<VirevidState>(m_state.get())](const QUuid& id) {
            if (state)
                state->textServices().generateAutoTitleIfEnabled(id);
        });
    }
    m_state->openWindowByID = [this](const QString& sceneID) { m_scenes->openScene(sceneID); };
    createWindowContent();

    if (hostedByTestRunner) {
        logSkippedUnderTestHost(u"completeInitialization (3 s fallback)");
    } else {
        // Whichever comes first, the main window's appearance or this, starts
        // the deferred initialisation; the once-guard makes the other a no-op.
        QPointer<VirevidState> state(m_state.get());
        QTimer::singleShot(kDeferredInitializationFallback, m_state.get(), [state] {
            if (state)
                state->completeInitialization();
        });
    }

    services.diagnostics->prepareBuildProvenance();
    services.soundCues->prepareOnce();

    m_signals = std::make_unique<TerminationSignals>();
    QuitDependencies quit{
        [] {
            const VirevidState* state = AppRuntime::state();
            return state && state->isRecording();
        },
        [] {
            VirevidState* state = AppRuntime::state();
            return !state || state->library().terminationFlush() != TerminationFlushOutcome::failed;
        },
        *services.meetings,
        *services.osFeatures,
        *services.clock,
        *services.dialogs,
        *services.floatingRecorder,
        *services.soundCues,
        *services.localApi,
        *services.settings,
        *services.deviceMemory,
        MainThreadWatchdog::shared(),
        InFlightEditFlusher::shared(),
        [this] { return m_updateDriver && m_updateDriver->isInstallingUpdate(); },
        hostedByTestRunner,
        {},
        m_signals.get(),
        instance,
    };
    quit.stopRecordingForTermination = [](std::function<void()> saved) {
        VirevidState* state = AppRuntime::state();
        if (!state) {
            saved();
            return;
        }
        state->recording().stopRecordingForTermination(std::move(saved));
    };
    m_quit = std::make_unique<QuitController>(std::move(quit));
    createUpdater();
    makeSettingsPages(services);
    createRelaunch();

    connect(m_scenes.get(), &WindowScenes::mainWindowAppeared, this, &VirevidCppDemoApp::onMainWindowAppeared);
    connect(m_scenes.get(), &WindowScenes::mainWindowFirstFrameDrawn, this,
            &VirevidCppDemoApp::onMainWindowFirstFrameDrawn);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                m_delegate->applicationDidBecomeActive();
                m_state->handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance::applicationBecameActive);
            }
            else if (state == Qt::ApplicationInactive)
                m_delegate->applicationDidResignActive();
        });
    }
    connect(services.volumeMounts.get(), &VolumeMountWatcher::volumeMounted, this, [this] {
        m_state->handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance::volumeMounted);
    });
    connect(services.applicationActivations.get(), &ApplicationActivationWatcher::otherApplicationActivated, this,
            [this] {
                m_state->handleLibraryMayHaveReappeared(VirevidState::LibraryReappearance::otherApplicationActivated);
            });

    AppRuntime::setState(m_state.get());
    // The desktop actions' recording control is made on its first use.
    SharedRecordingControl::install(liveRecordingControlServices(services));
    SharedRecordingControl::setLiveState(m_state.get());
}

namespace {

// Where the machine has no translation service the subtitle panel offers no
// language, so no progress window is ever asked for.
class NoSubtitleTranslationProgressWindows final : public SubtitleTranslationProgressWindows {
public:
    std::unique_ptr<Window> open(SubtitleTranslationExportRun&) override { return nullptr; }
};

} // namespace

// The SRT and WebVTT save panel, with its language pop-up and progress
// windows where translation exists; made before the export entry that holds it.
// Each note's page identifies its speakers through the one manager, over
// the state's notes; the build's runtime decides whether a run can start.
std::function<std::unique_ptr<DetailSpeakers>(std::shared_ptr<Message>)>
VirevidCppDemoApp::detailPageSpeakers(ApplicationServices& services) {
    static const SystemMediaFileChecks fileChecks;
    DetailPageSpeakers::Services speakers{
        .state = *m_state,
        .diarization = *services.diarization,
        .notes = *m_diarizationHost,
        .speakerModel = *services.speakerModelInstallation,
        .dialogs = *services.dialogs,
        .timers = *services.timers,
        .announcer = services.announcer.get(),
        .media = MediaAvailabilityContext{NoteMediaReferences::standard(), &fileChecks, QDir::homePath()},
        .meetingSegments =
            [meetings = services.meetingStore.get()](const QUuid& sessionID) -> std::optional<QList<TranscriptSegment>> {
            std::optional<MeetingTranscript> transcript = meetings->loadTranscript(sessionID);
            if (!transcript)
                return std::nullopt;
            return transcript->segments;
        },
        .showsSpeakerView = true,
    };
    return [speakers](std::shared_ptr<Message> note) -> std::unique_ptr<DetailSpeakers> {
        return std::make_unique<DetailPageSpeakers>(speakers, std::move(note));
    };
}

void VirevidCppDemoApp::makeSubtitleExportSavePanel(ApplicationServices& services) {
    if (services.subtitleExportSavePanel)
        return;
    TranslationFramework* framework = services.translationFramework.get();
    auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services.windows.get());
    if (framework && quickWindows) {
        // A sheet of the main window looks as the main window does.
        services.subtitleTranslationWindows = std::make_unique<QuickSubtitleTranslationProgressWindows>(
            quickWindows->engine(), *framework,
            [quickWindows]() -> QWindow* { return quickWindows->window(WindowScenes::kMainWindowID); },
            [theme = m_themeManager.get(), display = services.accessibilityDisplay.get()](QQuickWindow& window) {
                if (theme && display)
                    WindowAppearance::installFollowingTheme(window, *theme, *display);
            });
    } else {
        framework = nullptr;
        services.subtitleTranslationWindows = std::make_unique<NoSubtitleTranslationProgressWindows>();
    }
    services.subtitleTranslationRuns = std::make_unique<SubtitleTranslationExportRuns>(SubtitleTranslationExportRuns::Services{
        .dialogs = *services.dialogs,
        .files = LinuxFileOps::shared(),
        .translation = framework,
        .windows = *services.subtitleTranslationWindows,
        .describeFailure = actionableTranslationFailureText,
    });
    services.subtitleExportSavePanel = std::make_unique<TranslatingSubtitleSavePanel>(TranslatingSubtitleSavePanel::Services{
        .dialogs = *services.dialogs,
        .files = LinuxFileOps::shared(),
        .translation = framework,
        .windows = *services.subtitleTranslationWindows,
        .savedTargetLanguage = [state = QPointer<VirevidState>(m_state.get())] {
            return state ? state->translationTargetLanguage() : QString();
        },
        .preferredLanguages = [] { return QLocale::system().uiLanguages(); },
        .describeFailure = actionableTranslationFailureText,
        .runs = services.subtitleTranslationRuns.get(),
    });
    // A note page saves its SRT and speaker WebVTT through its own panel;
    // a translated one runs beside the panel's, its window a sheet on the
    // window the export was asked from.
    services.detailExports = std::make_unique<DetailExportServices>(DetailExportServices{
        .files = &LinuxFileOps::shared(),
        .translationRuns = services.subtitleTranslationRuns.get(),
        .preferredLanguages = [] { return QLocale::system().uiLanguages(); },
        .keyWindow = [quickWindows]() -> QWindow* {
            if (QWindow* focused = QGuiApplication::focusWindow())
                return focused;
            return quickWindows ? quickWindows->window(WindowScenes::kMainWindowID) : nullptr;
        },
    });
}

// The card's Translate item, the picker and finished transcriptions reach
// the translation through the state's hooks and the follow-up work; the
// translation task hands each new configuration a fresh session.
void VirevidCppDemoApp::wireTranscriptTranslation(ApplicationServices& services) {
    TranslationFramework* framework = services.translationFramework.get();
    if (!framework)
        return;
    m_transcriptTranslation =
        new TranscriptTranslation(*m_state, *framework, AwakeClock{*services.clock, *services.timers});
    new TranslationSessionTask(*m_state, *m_transcriptTranslation, *framework);
    const QPointer<TranscriptTranslation> translation(m_transcriptTranslation);
    m_state->textServices().translateWithSavedTarget = [translation](std::shared_ptr<Message> note) {
        if (!translation || !note)
            return static_cast<int>(TranslationRequestOutcome::notStarted);
        return static_cast<int>(translation->translateWithSavedTarget(*note));
    };
    m_state->textServices().translateToLanguage = [translation](std::shared_ptr<Message> note, QString code) {
        if (!translation || !note)
            return static_cast<int>(TranslationRequestOutcome::notStarted);
        return static_cast<int>(translation->translateToLanguage(*note, code));
    };
    if (services.stateFollowUpWork) {
        services.stateFollowUpWork->setTranslationTarget(
            [translation](const QUuid& id, const std::optional<QString>& target) {
                if (translation)
                    translation->startTranscriptTranslation(id, target);
            });
    }
}

// The status item's controller, which the state makes during its start-up
// work: the toggle key dictates into the application in front with the
// Accessibility grant and records an ordinary note without it.
void VirevidCppDemoApp::makeShortcutsPages(ApplicationServices& services) {
    m_keyboardKeymap = std::make_unique<XcbKeyboardKeymap>(QString());
    m_shortcutsPageSteps = std::make_unique<DelayedSteps>(*services.timers, this);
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
    m_storageSettingsActions = std::make_unique<LibraryStorageSettingsActions>(
        *services.storage, *services.library, *m_state,
        [meetings](QObject* context, std::function<void()> changed) {
            if (meetings)
                QObject::connect(meetings, &MeetingCoordinator::meetingLifecycleActiveChanged, context,
                                 std::move(changed));
        });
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
                return pages > 0 && pageSize > 0 ? static_cast<qint64>(pages) * pageSize : 0;
            },
            .senseVoiceRuntimeAvailable = senseVoiceRuntimeCheck(services),
            .qwen3RuntimeAvailable = qwen3RuntimeCheck(services),
        },
        *m_recycleBin);
    WindowContent content = m_scenes->content();
    content.settingsPages = m_settingsPages.get();
    m_scenes->setContent(content);
}

void VirevidCppDemoApp::attachStatusBar() {
    ApplicationServices& services = m_services;
    auto* factory = dynamic_cast<StatusBarControllerFactory*>(services.statusBar.get());
    if (!factory)
        return;
    // Qt picks the tray protocol when the first icon is made; a desktop
    // without any still gets the item, which then reports itself missing.
    m_statusItem = std::make_unique<QtSystemTrayStatusItem>(*services.desktopAppearance);
    // Meeting rows only where meetings can be recorded; the manual start goes
    // through the main window's entries, made with the window content.
    if (services.osFeatures->meetingCaptureAvailable()) {
        m_statusBarMeetings = std::make_unique<ApplicationStatusBarMeetings>(
            services.meetingCoordination->coordinator(),
            [this]() -> MeetingEntryContext* { return m_meetingEntries ? &m_meetingEntries->context() : nullptr; });
    }
    AccessibilityManager* accessibility = services.accessibility.get();
    factory->attach({
        .state = *m_state,
        .timers = *services.timers,
        .hotKeys = *services.globalHotKeys,
        .hasAccessibilityPermission = [accessibility] { return accessibility->hasAccessibilityPermission(); },
        .toggleDictation =
            [state = QPointer<VirevidState>(m_state.get())] {
                QCoro::Task<void> toggling = toggleRecordWithTypingDetached(state);
                Q_UNUSED(toggling);
            },
        .item = m_statusItem.get(),
        .beep = [] { QApplication::beep(); },
        .microphones = services.microphones.get(),
        .audioDevices = services.audioDevices.get(),
        .meetings = m_statusBarMeetings.get(),
        .showMainWindow = [this] { m_delegate->showMainWindow(); },
        // A build without an update server offers no check at all.
        .checkForUpdates = QByteArrayView(BuildConstants::kUpdateFeedHost).isEmpty()
                               ? std::function<void()>()
                               : std::function<void()>([this] {
                                     if (m_sparkleUpdater)
                                         m_sparkleUpdater->checkForUpdates();
                                 }),
        .hasSupportAddress = !QByteArrayView(BuildConstants::kSupportEmail).isEmpty(),
        .quit = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
        .shortVersion = AppInfo::shortVersion(),
        .buildNumber = QString::fromUtf8(BuildConstants::kBuildNumber),
    });
}

void VirevidCppDemoApp::createUpdater() {
    if (!m_updateBadge)
        m_updateBadge = std::make_unique<UpdateBadgeModel>();
    GentleUpdaterDriver::Dependencies driver{
        .badge = *m_updateBadge,
        .dialogs = *m_services.dialogs,
        .timers = *m_services.timers,
        .evaluateQuitDecision = [this] { return m_quit->evaluateQuitDecision(); },
        .presentQuitAlert = [this](bool stalled) { m_quit->presentQuitAlert(stalled); },
        .arguments = QCoreApplication::arguments(),
        .shortVersion = AppInfo::shortVersion(),
    };
    m_updateDriver = std::make_unique<GentleUpdaterDriver>(std::move(driver));

    const auto publicKey = QByteArray::fromBase64Encoding(QByteArray(BuildConstants::kUpdatePublicKeyBase64),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    UpdaterEnvironment environment{
        .transport = *m_services.updateTransport,
        .desktop = *m_services.desktop,
        .settings = *m_services.settings,
        .clock = *m_services.clock,
        .timers = *m_services.timers,
        .currentVersion = AppInfo::shortVersion(),
        .publicKey = publicKey ? publicKey.decoded : QByteArray(),
        .updateFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/updates"_s,
        // With the install flag set, the quit path ends the process without a decision.
        .terminateApplication = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
    };
    m_sparkleUpdater = std::make_shared<Updater>(std::move(environment), *m_updateDriver, *m_sparkleDelegate);

    if (m_hostedByTestRunner) {
        logSkippedUnderTestHost(u"Sparkle updater start");
    } else {
        try {
            m_sparkleUpdater->start();
        } catch (const Error& error) {
            logLine(u"Sparkle", u"Failed to start updater: "_s + error.userText());
        }
    }
    m_updateDriver->updater = m_sparkleUpdater.get();
    if (!m_hostedByTestRunner)
        m_updateDriver->activateDemoIfRequested();
    m_updaterViewModel = std::make_unique<UpdaterViewModel>(*m_sparkleUpdater);

    m_shell->setCanCheckForUpdates(m_sparkleUpdater->canCheckForUpdates());
    connect(m_sparkleUpdater.get(), &Updater::canCheckForUpdatesChanged, m_shell.get(),
            [this] { m_shell->setCanCheckForUpdates(m_sparkleUpdater->canCheckForUpdates()); });
    m_state->sparkleUpdater = m_sparkleUpdater;
    m_state->isInstallingUpdate = [this] { return m_updateDriver && m_updateDriver->isInstallingUpdate(); };
}

void VirevidCppDemoApp::createRelaunch() {
    ApplicationServices& services = m_services;
    m_relaunchLauncher = std::make_unique<QProcessDetachedLauncher>();
    FloatingRecorderControl* floatingRecorder = services.floatingRecorder.get();
    m_relaunch = std::make_unique<AppRelaunch>(AppRelaunch::Services{
        .restartBlockers = [this] { return m_state->systemSpeech().appleSpeechRestartBlockers(); },
        .showBusyPanel = [floatingRecorder] { floatingRecorder->show(FloatingRecorderState::Kind::busy); },
        .hideBusyPanel = [floatingRecorder] { floatingRecorder->hide(); },
        .updateStatusText =
            [this](const QString& text) {
                if (StatusBarControl* statusBar = m_state->statusBarController())
                    statusBar->updateStatusText(text);
            },
        .launcher = *m_relaunchLauncher,
        .terminate = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
        .defaults = *services.settings,
        .clock = *services.clock,
        .timers = *services.timers,
        .processId = QCoreApplication::applicationPid(),
        .executablePath = QCoreApplication::applicationFilePath(),
    });
    AppRelaunch* relaunch = m_relaunch.get();
    m_state->relaunchApp = [relaunch](const QString& logTag) { relaunch->relaunchApp(logTag); };
    m_state->relaunchForScreenRecordingPermission = [relaunch](const QString& logTag) {
        return relaunch->relaunchForScreenRecordingPermission(logTag);
    };
    if (services.meetingCoordination)
        services.meetingCoordination->attachRelaunch(relaunch);
}

VirevidCppDemoApp::~VirevidCppDemoApp() {
    // The server outlives this; its requests must not reach the handlers.
    if (m_services.localApiServer)
        m_services.localApiServer->setRequestHandler(nullptr);
    setHudRecordingNotSavedTextSource({});
    // The coordinator outlives this; its restart buttons must not reach
    // the state or the quit path once they are gone.
    if (m_services.meetingCoordination)
        m_services.meetingCoordination->attachRelaunch(nullptr);
    m_state->relaunchApp = {};
    m_state->relaunchForScreenRecordingPermission = {};
    // The windows belong to the services, which outlive this; their content
    // does not, so they go first.
    m_services.windows->closeWindow(WindowScenes::kMainWindowID);
    m_services.windows->closeWindow(WindowScenes::kSettingsWindowID);
    AppRuntime::setState(nullptr);
    // Its backend drives the coordinator and the permissions, which go
    // after this.
    SharedRecordingControl::uninstall();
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

// A video note's page: FFmpeg reads the video's shape, Qt Multimedia plays
// it, the cue parse runs on the global pool, cue saves commit without the
// vocabulary rules (the commit is told so per save) and the full-screen
// window is a window of the windows' engine.
void VirevidCppDemoApp::makeVideoPageServices(ApplicationServices& services) {
    auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services.windows.get());
    m_videoSubtitleSettings = std::make_unique<VideoSubtitleSettings>(*services.settings);
    m_videoCueCommit = std::make_unique<MessageCommit>(stateMessageCommit(*services.clock, *services.settings));
    AudioMetadataFetcher* metadata = m_audioMetadata.get();
    m_videoPageServices = std::make_unique<VideoPageServices>(VideoPageServices{
        .media = FfmpegVideoMedia::shared(),
        .files = LinuxFileOps::shared(),
        .bookmarks = PlainPathBookmarks::shared(),
        .players = *services.videoPlayers,
        .subtitleSettings = *m_videoSubtitleSettings,
        .cursors = OverrideCursorStack::shared(),
        .clock = *services.clock,
        .pool = *QThreadPool::globalInstance(),
        .commit = *m_videoCueCommit,
        .flusher = InFlightEditFlusher::shared(),
        .makeFullScreenPresenter = [quickWindows, display = services.accessibilityDisplay.get()]()
            -> std::unique_ptr<VideoFullScreenPresenting> {
            if (!quickWindows || !display)
                return nullptr;
            return std::make_unique<VideoFullScreenPresenter>(quickWindows->engine(), *display);
        },
        .fetchAudioMetadata = [metadata](Message& note) { return metadata->fetchAudioMetadata(note); },
    });
}

// The sidebar's footer: the feedback button where the build names a support
// address, with the diagnostics behind its copies, and the update
// badge over the badge model the update driver publishes to; the driver is
// made after the window's content, so the badge asks for it at each click.
void VirevidCppDemoApp::makeSidebarFooter(ApplicationServices& services) {
    if (!m_updateBadge)
        m_updateBadge = std::make_unique<UpdateBadgeModel>();
    m_updateBadgeActions = std::make_unique<GentleUpdateBadgeActions>([this] { return m_updateDriver.get(); });
    m_sidebarUpdateBadge = std::make_unique<SidebarUpdateBadgeViewModel>(*m_updateBadge, *m_updateBadgeActions);
    // The settings page exports the report whether or not the build names a
    // support address.
    m_supportDiagnostics = makeApplicationSupportDiagnostics(services, m_supportContext->builder());
    const QString supportEmail = QString::fromUtf8(BuildConstants::kSupportEmail);
    Pasteboard* pasteboard = m_state->completedTranscriptionPasteboard.get();
    if (supportEmail.isEmpty() || !pasteboard)
        return;
    m_sidebarFeedback = std::make_unique<SidebarFeedbackViewModel>(
        SidebarFeedbackViewModel::Services{*pasteboard, *m_supportDiagnostics, *services.timers, supportEmail});
}

// The sidebar's model and language rows over the app state and the speech
// models; the meeting coordinator tells them when a meeting starts or ends.
void VirevidCppDemoApp::makeSidebarModelSwitcher(ApplicationServices& services) {
    MeetingCoordinator* coordinator = &services.meetingCoordination->coordinator();
    m_sidebarModelSwitcher = std::make_unique<SidebarModelSwitcherViewModel>(SidebarModelSwitcherViewModel::Services{
        .state = *m_state,
        .models = *services.modelManager,
        .actions = SidebarModelSwitcherViewModel::Actions::of(*m_state),
        .observeMeetingLifecycle =
            [coordinator](QObject* context, std::function<void()> changed) {
                QObject::connect(coordinator, &MeetingCoordinator::meetingLifecycleActiveChanged, context,
                                 std::move(changed));
            },
    });
}

// The chat panels of the note pages, over the language model selection and
// service, the library's save, the clipboard, the screen reader and the
// browser for the replies' links.
void VirevidCppDemoApp::makeAIChatFactory(ApplicationServices& services) {
    m_aiChatLinks = std::make_unique<MarkdownLinkOpener>(*services.desktop);
    m_aiChatFactory = std::make_unique<AIChatFactory>(TranscriptAIChatViewModel::Services{
        .state = *m_state,
        .models = *services.languageModels,
        .service = *services.languageModelService,
        .pasteboard = *services.pasteboard,
        .announcer = *services.announcer,
        .clock = *services.clock,
        .timers = *services.timers,
        .linkOpener = m_aiChatLinks.get(),
    });
}

void VirevidCppDemoApp::createWindowContent() {
    ApplicationServices& services = m_services;
    m_recycleBinActions = std::make_unique<LibraryRecycleBinActions>(*services.library);
    m_recycleBin = std::make_unique<RecycleBinViewModel>(*m_state, *m_recycleBinActions, *services.clock,
                                                         *services.dialogs);
    auto* meetingSettings =
        dynamic_cast<StoredMeetingRecordingSettings*>(&services.meetingCoordination->settings());
    m_onboarding = std::make_unique<WelcomeOnboarding>(OnboardingViewModel::Services{
        .settings = *services.settings,
        .timers = *services.timers,
        .microphonePermission = *services.microphonePermission,
        .levels = *services.levelMonitor,
        .accessibility = *services.accessibility,
        .keyMonitor = *services.keyMonitor,
        .trust = *services.keyboard,
        .bundle = AppInfo::bundleInfo(),
        .installFnKeyHandlers = [state = m_state.get()] { state->voiceTyping().installFnKeyHandlers(); },
        .fnKeyDictationSettingChanged = [this] { Q_EMIT m_voiceTypingReadiness->changed(); },
        .completeMeetingOnboarding =
            [meetingSettings] {
                if (meetingSettings)
                    meetingSettings->completeOnboarding();
            },
        .observeActivation =
            [](QObject* context, std::function<void()> activated) {
                auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
                if (!gui)
                    return;
                QObject::connect(gui, &QGuiApplication::applicationStateChanged, context,
                                 [activated = std::move(activated)](Qt::ApplicationState state) {
                                     if (state == Qt::ApplicationActive)
                                         activated();
                                 });
            },
    });
    m_voiceTypingReadiness =
        std::make_unique<KeyMonitorVoiceTypingReadiness>(*services.accessibility, *services.keyMonitor);
    m_mediaImports = std::make_unique<StateMediaImportControl>(m_state->mediaImport());
    m_durationReader = std::make_unique<MediaAudioDurationReader>(FfmpegMediaDecoder::shared());
    m_audioMetadata = std::make_unique<AudioMetadataFetcher>(*m_durationReader, *services.clock);
    m_meetingEntries = std::make_unique<ApplicationMeetingEntries>(services.meetingCoordination->detector(),
                                                                   services.meetingCoordination->coordinator(),
                                                                   *m_state, *services.osFeatures);
    makeVideoPageServices(services);
    makeSidebarFooter(services);
    makeSidebarModelSwitcher(services);
    makeAIChatFactory(services);
    m_mainWindow = std::make_unique<MainWindowViewModel>(MainWindowViewModel::Services{
        .state = *m_state,
        .settings = *services.settings,
        .timers = *services.timers,
        .dialogs = *services.dialogs,
        .announcer = *services.announcer,
        .voiceTyping = *m_voiceTypingReadiness,
        .onboarding = *m_onboarding,
        .storage = services.storage.get(),
        .models = services.modelManager.get(),
        .arguments = QCoreApplication::arguments(),
        .audioMetadata = m_audioMetadata.get(),
        .searchQueue = services.background,
        .meetingEntries = {&m_meetingEntries->entry(), &m_meetingEntries->manualStart()},
        .identifiesSpeakers = services.diarization->canRunSpeakerModel(),
        .detailExports = services.detailExports.get(),
        .showToast =
            [toasts = services.meetingCoordination->toasts()](const QString& text, double seconds) {
                if (toasts)
                    toasts->showToast(text, seconds);
            },
        .detailSpeakers = detailPageSpeakers(services),
        .detailMeeting = {services.meetingStore.get(), services.screenCapture.get(),
                          &services.meetingCoordination->screenRecordingAccess()},
        .waveformLoader =
            [](QString path, int count) {
                return WaveformDataGenerator::generateWaveformData(FfmpegMediaDecoder::shared(), std::move(path),
                                                                   count);
            },
        .videoPage = m_videoPageServices.get(),
        .sidebarAbout = {.shortVersion = AppInfo::shortVersion(),
                         .buildNumber = QString::fromUtf8(BuildConstants::kBuildNumber),
                         .changelogAddress = QString::fromUtf8(BuildConstants::kChangelogAddress),
                         .appIconPath = ResourceLocator::forApplication().locate(u"AppIcon.png"_s),
                         .openWebPage = [desktop = services.desktop.get()](const QUrl& url) {
                             desktop->openWebPage(url);
                         }},
        .sidebarFeedback = m_sidebarFeedback.get(),
        .sidebarUpdateBadge = m_sidebarUpdateBadge.get(),
        .sidebarModelSwitcher = m_sidebarModelSwitcher.get(),
        .aiChat = {.modelChosen =
                       [models = services.languageModels.get()] {
                           return models && models->selectedModelID().has_value();
                       },
                   .makeChat = [chats = m_aiChatFactory.get()](QUuid noteId, QObject* owner) -> QObject* {
                       return chats->makeAIChat(noteId, owner);
                   }},
    });
    m_recordingControls =
        std::make_unique<RecordingControlsViewModel>(*m_state, *services.clock, *services.timers, *services.announcer);
    m_modelLoading = std::make_unique<ModelLoadingViewModel>(*m_state, *services.modelManager);
    TranscriptStorage* storage = services.storage.get();
    m_importAdmission = std::make_unique<ImportAdmissionViewModel>(
        *m_state, *m_mediaImports, *services.settings, *services.clock, *services.dialogs, *m_voiceOverAnnouncer,
        ImportAdmissionViewModel::Hooks{
            .isShowingOnboarding = [this] { return m_mainWindow->showOnboarding(); },
            .showHomeList = [this] { m_mainWindow->revealImportedNotes(); },
            .isLibraryInFallbackState = [storage] { return storage && storage->isLibraryInFallbackState(); },
        });
    m_vocabularyFitter = std::make_unique<ProbeVocabularyPromptFitter>(VirevidVocabularyPromptProbe::shared());
    m_vocabularyPages = std::make_unique<VocabularyPageFactory>(*services.settings, *services.dialogs,
                                                                *m_vocabularyFitter, *services.announcer, *m_state);
    makeShortcutsPages(services);
    // The main window's AI destination: the language models and the AI
    // features over the program's one manager.
    m_llmPages = std::make_unique<LLMModelsPageFactory>(LLMModelsViewModel::Services{
        .manager = *services.languageModels,
        .state = *m_state,
        .workspace = *services.workspace,
        .dialogs = *services.dialogs,
    });
    m_scenes->setContent({
        .mainWindow = m_mainWindow.get(),
        .recording = m_recordingControls.get(),
        .modelLoading = m_modelLoading.get(),
        .importAdmission = m_importAdmission.get(),
        .vocabularyPages = m_vocabularyPages.get(),
        .shortcutsPages = m_shortcutsPages.get(),
        .llmPages = m_llmPages.get(),
    });
}

void VirevidCppDemoApp::applicationWillFinishLaunching() {
    if (m_instance) {
        // A second launch without files is the reopen: a visible main window
        // is only brought forward, a hidden one is shown again.
        connect(m_instance, &SingleInstance::activateRequested, this, [this] {
            const bool visible = m_services.windows->isVisible(WindowScenes::kMainWindowID);
            m_delegate->applicationShouldHandleReopen(visible);
            if (visible)
                m_delegate->showMainWindow();
        });
        // Encoded file URIs: a name that is no UTF-8 arrives with its bytes.
        connect(m_instance, &SingleInstance::openRequested, this, [this](const QStringList& uris) {
            QList<QUrl> urls;
            for (const QString& uri : uris)
                urls.append(QUrl(uri, QUrl::StrictMode));
            openFiles(urls);
        });
        m_desktopActions->serve(*m_instance);
    }
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_quit->applicationWillTerminate(); });
    m_quit->installTerminationInterceptors();
}

void VirevidCppDemoApp::applicationDidFinishLaunching() {
    m_scenes->openMainWindow();

    if (m_hostedByTestRunner) {
        logSkippedUnderTestHost(u"main-thread watchdog + stall reporter + crash-report consent");
        return;
    }
    // A forced exit leaves the open edits' words in the state folder, and the
    // next start gives them back once the library's notes are known.
    const OpenEditDraftFile drafts(LinuxFileOps::shared(),
                                   OpenEditDraftFile::pathInStateFolder(AppInfo::stateFolder()));
    MainThreadWatchdog::shared().keepOpenEditDraftsAtForcedExit(InFlightEditFlusher::shared(), drafts);
    MainThreadWatchdog::shared().start(*m_services.deviceMemory, *m_services.stallReporter,
                                       applicationStallActivity(m_services.meetingCoordination.get()));
    m_state->afterInitialization([this, drafts] {
        const VirevidState* state = m_state.get();
        OpenEditDraftRecovery{drafts, *m_services.pasteboard, *m_services.dialogs,
                              [state](const QUuid& id) -> std::shared_ptr<const Message> {
                                  for (const std::shared_ptr<Message>& note : state->messages()) {
                                      if (note->id() == id)
                                          return note;
                                  }
                                  return nullptr;
                              }}
            .run();
    });
    QTimer::singleShot(kCrashReportCheckDelay, this, [this] { m_services.diagnostics->checkCrashReportsAtLaunch(); });
    registerMainWindowLater();
}

void VirevidCppDemoApp::openFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    m_delegate->openUrls(urls, ExternalImportEntry::finder);
}

void VirevidCppDemoApp::runLauncherAction(const QString& actionId) {
    m_desktopActions->runLauncherAction(actionId);
}

void VirevidCppDemoApp::makeDesktopActions(ApplicationServices& services) {
    ApplicationDesktopActions::Services actions;
    // The process-wide control over the live backend, made once the state is there.
    actions.recordingControl = [] { return RecordingControl::shared(); };
    actions.state = [] { return AppRuntime::state(); };
    actions.clock = services.clock;
    actions.timers = services.timers;
    ApplicationMeetings* meetings = services.meetingCoordination.get();
    actions.toasts = [meetings]() -> AppToastQueue* { return meetings ? meetings->toasts() : nullptr; };
    m_desktopActions = std::make_unique<ApplicationDesktopActions>(std::move(actions));
}

void VirevidCppDemoApp::onMainWindowAppeared() {
    registerMainWindowLater();
    m_mainWindow->windowAppeared();
    // Binds once; later appearances of the window change nothing.
    m_voiceOverAnnouncer->observe(*m_state);
}

void VirevidCppDemoApp::onMainWindowFirstFrameDrawn() {
    const double elapsed = m_services.clock->monotonicSeconds() - m_processStartMonotonic;
    logLine(u"AppRuntime", u"first window shown after_ms=%1"_s.arg(std::llround(elapsed * 1000.0)));
    // What the first frame does not need follows it, so that none of it
    // competes with that frame for the processor: the search's collation and
    // script converters (built now, the first typed letter finds them
    // ready), FFmpeg's libraries (the first recording or import finds them
    // loaded) and the deferred initialisation with the library's load and
    // the engine's warm-up. A window that is never drawn leaves the
    // initialisation to the fallback.
    m_services.background->submit([] { SearchTextQuery::prepareShared(); });
    m_services.background->submit([] { FfmpegLibraries::load(); });
    QPointer<VirevidState> state(m_state.get());
    QTimer::singleShot(0, m_state.get(), [state] {
        if (state)
            state->completeInitialization();
    });
}

void VirevidCppDemoApp::registerMainWindowLater() {
    // On the next turn, so the window exists and has its title.
    QTimer::singleShot(0, this, [this] {
        if (m_services.windows->hasWindow(WindowScenes::kMainWindowID))
            m_delegate->registerMainWindow(WindowScenes::kMainWindowID);
    });
}
