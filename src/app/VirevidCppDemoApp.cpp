#include "app/VirevidCppDemoApp.h"

#include "api/LocalAPIHandlers.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/LocalApiRecordingStatus.h"
#include "api/recordingcontrol/RecordingControl.h"
#include "api/server/LocalApiServerControl.h"
#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/AppRuntime.h"
#include "app/ApplicationDesktopActions.h"
#include "app/ApplicationMeetingEntries.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/ApplicationStallReporter.h"
#include "app/ApplicationStateServices.h"
#include "app/ApplicationStatusBarMeetings.h"
#include "app/ApplicationSupportContext.h"
#include "app/BuildConstants.h"
#include "app/OpenEditDraftRecovery.h"
#include "app/WindowScenes.h"
#include "app/quit/QuitController.h"
#include "app/update/GentleUpdateBadgeActions.h"
#include "app/update/GentleUpdaterDriver.h"
#include "app/update/SparkleDelegate.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/SoundCues.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "core/OpenEditDraftFile.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "export/ExportEntry.h"
#include "import/ImportStaging.h"
#include "import/MediaImportControl.h"
#include "import/ProbingVideoImportControl.h"
#include "library/record/AudioMetadataFetcher.h"
#include "library/record/MediaAudioDurationReader.h"
#include "library/record/Message.h"
#include "library/storage/TranscriptStorage.h"
#include "meeting/capture/AppRelaunch.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "platform/activation/ApplicationActivationWatcher.h"
#include "platform/cloud/CloudFileStatus.h"
#include "platform/instance/SingleInstance.h"
#include "platform/keyboard/KeyboardKeymap.h"
#include "platform/media/FfmpegLibraries.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/mounts/VolumeMountWatcher.h"
#include "platform/os/OsFeatures.h"
#include "platform/process/DetachedProcessLauncher.h"
#include "platform/signals/TerminationSignals.h"
#include "platform/statusitem/QtSystemTrayStatusItem.h"
#include "platform/testhost/TestHost.h"
#include "platform/update/Updater.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "platform/windows/WindowSystem.h"
#include "recognition/NoteFollowUpWork.h"
#include "speakers/DiarizationManager.h"
#include "state/BackgroundQueue.h"
#include "state/StateModelLifecycle.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"
#include "state/import/StateExternalImports.h"
#include "state/library/LibraryState.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/localapi/StateLocalApiHost.h"
#include "state/recordingcontrol/LiveRecordingControlBackend.h"
#include "state/recordingcontrol/SharedRecordingControl.h"
#include "state/speakers/StateDiarizationNoteHost.h"
#include "state/textservices/LanguageModelCompletion.h"
#include "state/textservices/TextServicesState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "text/SearchTextQuery.h"
#include "ui/aichat/AIChatFactory.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/design/VoiceOverStateAnnouncer.h"
#include "ui/hud/FloatingRecorderTexts.h"
#include "ui/hud/FloatingRecorderWindowController.h"
#include "ui/llm/LLMModelsPageFactory.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/mainwindow/LibraryRecycleBinActions.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"
#include "ui/mainwindow/Onboarding.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/qml/design/WindowAppearance.h"
#include "ui/settings/LibraryStorageSettingsActions.h"
#include "ui/settings/ManagedStorageSizeModel.h"
#include "ui/settings/SettingsPageFactory.h"
#include "ui/shell/ShellViewModel.h"
#include "ui/shortcuts/ShortcutsPageFactory.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"
#include "ui/sidebar/SidebarModelSwitcherViewModel.h"
#include "ui/sidebar/SidebarUpdateBadgeViewModel.h"
#include "ui/sidebar/SupportDiagnostics.h"
#include "ui/update/UpdateBadgeModel.h"
#include "ui/update/UpdaterViewModel.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"
#include "ui/vocabulary/VocabularyPageFactory.h"
#include "ui/vocabulary/VocabularyPromptFitter.h"
#include "voicetyping/DelayedSteps.h"
#include "voicetyping/VoiceTypingLivePreview.h"
#include "voicetyping/VoiceTypingReadiness.h"

#include <QApplication>
#include <QByteArrayView>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr std::chrono::seconds kDeferredInitializationFallback{3};
constexpr std::chrono::seconds kCrashReportCheckDelay{3};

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

    VirevidStateServices stateServices = applicationStateServices(services);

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

    createQuitController(services);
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
    // loaded), the translation service's list of installed pairs (the first
    // menu of targets finds it), the floating recorder's content (compiled
    // on the engine's loader thread for the first recording) and the
    // deferred initialisation with the library's load and the engine's
    // warm-up. A window that is never drawn leaves the initialisation to the
    // fallback.
    m_services.background->submit([] { SearchTextQuery::prepareShared(); });
    m_services.background->submit([] { FfmpegLibraries::load(); });
    if (m_services.translationFramework)
        m_services.translationFramework->prepareInBackground();
    if (auto* recorder = dynamic_cast<FloatingRecorderWindowController*>(m_services.floatingRecorder.get()))
        recorder->prepareContent();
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
