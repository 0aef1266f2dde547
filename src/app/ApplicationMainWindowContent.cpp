// The application object's window content: the main window's view model
// with its sidebar, note pages, video pages and chat panels, and the pages
// and view models the windows show beside it.

#include "app/VirevidCppDemoApp.h"

#include "app/AppInfo.h"
#include "app/ApplicationDiagnosticsReport.h"
#include "app/ApplicationMeetingEntries.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/ApplicationSupportContext.h"
#include "app/BuildConstants.h"
#include "app/WindowScenes.h"
#include "app/update/GentleUpdateBadgeActions.h"
#include "app/update/GentleUpdaterDriver.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "core/Clock.h"
#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "library/record/AudioMetadataFetcher.h"
#include "library/record/MediaAudioDurationReader.h"
#include "library/record/Message.h"
#include "library/record/SystemMediaFileChecks.h"
#include "library/storage/TranscriptStorage.h"
#include "llm/LLMService.h"
#include "llm/models/LLMModelManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "models/manager/ModelManager.h"
#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/resources/ResourceLocator.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "recognition/virevid/VirevidVocabularyPromptProbe.h"
#include "speakers/DiarizationManager.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "state/BackgroundQueue.h"
#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/import/MediaImportState.h"
#include "state/import/StateMediaImportControl.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "ui/aichat/AIChatFactory.h"
#include "ui/aichat/MarkdownLinkOpener.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailPageSpeakers.h"
#include "ui/llm/LLMModelsPageFactory.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/mainwindow/LibraryRecycleBinActions.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/onboarding/WelcomeOnboarding.h"
#include "ui/players/CursorStack.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/players/WaveformDataGenerator.h"
#include "ui/qml/players/VideoFullScreenPresenter.h"
#include "ui/shell/AppToastQueue.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"
#include "ui/sidebar/SidebarModelSwitcherViewModel.h"
#include "ui/sidebar/SidebarUpdateBadgeViewModel.h"
#include "ui/sidebar/SupportDiagnostics.h"
#include "ui/update/UpdateBadgeModel.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"
#include "ui/vocabulary/VocabularyPageFactory.h"
#include "ui/vocabulary/VocabularyPromptFitter.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/VoiceTypingReadiness.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QThreadPool>

using namespace Qt::Literals::StringLiterals;

// Each note's page identifies its speakers through the one manager, over
// the state's notes; the build's runtime decides whether a run can start.
std::function<std::unique_ptr<DetailSpeakers>(std::shared_ptr<Message>)>
VirevidCppDemoApp::detailPageSpeakers(ApplicationServices& services) {
    // The bundle below keeps the address of these checks, and the returned function carries a copy
    // of the bundle long after this call ends. A static object keeps that address valid for as
    // long as pages are made.
    static const SystemMediaFileChecks fileChecks;
    // The bundle is filled by dereferencing the state, the diarization host and several services,
    // so all of these must exist by now. The announcer alone goes in as a pointer that may be
    // null.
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
            // The store is asked at each call, so a transcript written after the page was made is
            // still found.
            std::optional<MeetingTranscript> transcript = meetings->loadTranscript(sessionID);
            // A session without a loadable transcript answers nullopt, while a transcript that
            // holds no segments answers an engaged, empty list. Callers can tell the two apart, so
            // don't fold them into one.
            if (!transcript)
                return std::nullopt;
            return transcript->segments;
        },
        .showsSpeakerView = true,
    };
    // The bundle is a local, so the function takes it by value; capturing it by reference would
    // dangle as soon as this method returns.
    return [speakers](std::shared_ptr<Message> note) -> std::unique_ptr<DetailSpeakers> {
        // The bundle is passed as a copyable value and only the note is moved, so the same
        // function can serve one note after another.
        return std::make_unique<DetailPageSpeakers>(speakers, std::move(note));
    };
}

// A video note's page: FFmpeg reads the video's shape, Qt Multimedia plays
// it, the cue parse runs on the global pool, cue saves commit without the
// vocabulary rules (the commit is told so per save) and the full-screen
// window is a window of the windows' engine.
void VirevidCppDemoApp::makeVideoPageServices(ApplicationServices& services) {
    // Null when the windows are run by another window system. That is accepted here and answered
    // only when a full-screen presenter is asked for.
    auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services.windows.get());
    // This and the cue commit are members because the bundle below is built from them by
    // dereference. Both must be made before it and stay as long as the video pages use it.
    m_videoSubtitleSettings = std::make_unique<VideoSubtitleSettings>(*services.settings);
    m_videoCueCommit = std::make_unique<MessageCommit>(stateMessageCommit(*services.clock, *services.settings));
    // The plain pointer is copied into the metadata hook, which calls through it without a check.
    // The fetcher must therefore be made before this method runs; a fetcher made later would leave
    // the hook holding null.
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
            // Without the Qt Quick windows or the accessibility display settings there is no
            // engine or setting to build on, so the caller gets a null presenter and has to cope
            // with it.
            if (!quickWindows || !display)
                return nullptr;
            // A new presenter is made at each request and handed over to the caller; nothing here
            // keeps it.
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
    // A badge model that already exists is kept, since replacing it would cut off whoever already
    // holds its address.
    if (!m_updateBadge)
        m_updateBadge = std::make_unique<UpdateBadgeModel>();
    // The function reads the member when it is called, not now. Capturing the driver's pointer
    // here would fix it at its present value, which is null until the driver is made.
    m_updateBadgeActions = std::make_unique<GentleUpdateBadgeActions>([this] { return m_updateDriver.get(); });
    // Built from both objects above by dereference, so the badge model and its actions come first.
    m_sidebarUpdateBadge = std::make_unique<SidebarUpdateBadgeViewModel>(*m_updateBadge, *m_updateBadgeActions);
    // The settings page exports the report whether or not the build names a
    // support address.
    m_supportDiagnostics = makeApplicationSupportDiagnostics(services, m_supportContext->builder());
    // The build constant is UTF-8 text; an empty one means the build names no address, which the
    // check below turns into no feedback button.
    const QString supportEmail = QString::fromUtf8(BuildConstants::kSupportEmail);
    Pasteboard* pasteboard = m_state->completedTranscriptionPasteboard.get();
    // Leaving here keeps m_sidebarFeedback unset, and the main window is then given a null pointer
    // for it. Anything the sidebar needs in every build has to be made above this line.
    if (supportEmail.isEmpty() || !pasteboard)
        return;
    m_sidebarFeedback = std::make_unique<SidebarFeedbackViewModel>(
        SidebarFeedbackViewModel::Services{*pasteboard, *m_supportDiagnostics, *services.timers, supportEmail});
}

// The sidebar's model and language rows over the app state and the speech
// models; the meeting coordinator tells them when a meeting starts or ends.
void VirevidCppDemoApp::makeSidebarModelSwitcher(ApplicationServices& services) {
    // The address is taken once and captured by value, so the hook doesn't hold on to the local
    // services reference. The coordinator has to live as long as the hook can be called.
    MeetingCoordinator* coordinator = &services.meetingCoordination->coordinator();
    m_sidebarModelSwitcher = std::make_unique<SidebarModelSwitcherViewModel>(SidebarModelSwitcherViewModel::Services{
        .state = *m_state,
        .models = *services.modelManager,
        .actions = SidebarModelSwitcherViewModel::Actions::of(*m_state),
        .observeMeetingLifecycle =
            [coordinator](QObject* context, std::function<void()> changed) {
                // The context object is the receiver, so Qt drops the connection when that object
                // is destroyed and the callback can't run into a dead view model.
                QObject::connect(coordinator, &MeetingCoordinator::meetingLifecycleActiveChanged, context,
                                 std::move(changed));
            },
    });
}

// The chat panels of the note pages, over the language model selection and
// service, the library's save, the clipboard, the screen reader and the
// browser for the replies' links.
void VirevidCppDemoApp::makeAIChatFactory(ApplicationServices& services) {
    // The chat services below take this opener's plain pointer, so it is made first and kept as a
    // member beside the factory.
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

// The order follows what each step reads from the members. Helpers that dereference a member, or
// copy its pointer, run after it is made, the main window follows the helpers whose results it
// takes, and the scenes come last. The state, the scenes, the support context, the announcer and
// the meeting coordination must already exist. Before moving a step, check which members its
// arguments read.
void VirevidCppDemoApp::createWindowContent() {
    ApplicationServices& services = m_services;
    // Made before the view model, which is built from it by dereference.
    m_recycleBinActions = std::make_unique<LibraryRecycleBinActions>(*services.library);
    m_recycleBin = std::make_unique<RecycleBinViewModel>(*m_state, *m_recycleBinActions, *services.clock,
                                                         *services.dialogs);
    // The settings interface is narrowed to the stored kind, which has the onboarding step used
    // below. With any other kind this is null and completing the meeting onboarding does nothing.
    auto* meetingSettings =
        dynamic_cast<StoredMeetingRecordingSettings*>(&services.meetingCoordination->settings());
    // The fn key setting hook emits through m_voiceTypingReadiness, which is made only after this
    // object. It works because the hook captures the application object and looks the member up
    // when called, so the hook must not run during this construction.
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
                // Checked at each call because the cast above may have given null.
                if (meetingSettings)
                    meetingSettings->completeOnboarding();
            },
        .observeActivation =
            [](QObject* context, std::function<void()> activated) {
                // Null when the process runs a plain core application without a GUI. There is no
                // activation to watch then, and the callback is dropped unused.
                auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
                if (!gui)
                    return;
                // Tied to the context object, so the observation ends with it and needs no
                // separate disconnect.
                QObject::connect(gui, &QGuiApplication::applicationStateChanged, context,
                                 [activated = std::move(activated)](Qt::ApplicationState state) {
                                     // The signal reports every change of state, including to
                                     // inactive or hidden. Only the change to active is passed on,
                                     // so switching away and back calls the callback once.
                                     if (state == Qt::ApplicationActive)
                                         activated();
                                 });
            },
    });
    // Made before the main window, which dereferences it for its voice typing service.
    m_voiceTypingReadiness =
        std::make_unique<KeyMonitorVoiceTypingReadiness>(*services.accessibility, *services.keyMonitor);
    m_mediaImports = std::make_unique<StateMediaImportControl>(m_state->mediaImport());
    // The fetcher on the next line is built over this reader, and the video page services in turn
    // copy the fetcher's pointer, so the three steps keep this order.
    m_durationReader = std::make_unique<MediaAudioDurationReader>(FfmpegMediaDecoder::shared());
    m_audioMetadata = std::make_unique<AudioMetadataFetcher>(*m_durationReader, *services.clock);
    // The main window takes the addresses of the two models inside this object, so it must exist
    // first and must not be replaced while the window lives. The local API's manual meeting start
    // also looks at this member and answers with no meeting while it is null.
    m_meetingEntries = std::make_unique<ApplicationMeetingEntries>(services.meetingCoordination->detector(),
                                                                   services.meetingCoordination->coordinator(),
                                                                   *m_state, *services.osFeatures);
    // These four calls fill members whose plain pointers the main window's services copy just
    // below. Run after it, they would leave the window with null for its video pages, sidebar
    // parts and chat factory.
    makeVideoPageServices(services);
    makeSidebarFooter(services);
    makeSidebarModelSwitcher(services);
    makeAIChatFactory(services);
    // The services mix dereferenced objects, which must exist, with pointers that may be null,
    // such as the sidebar feedback. Hooks capture single pointers rather than the local services
    // reference, so each of those objects has to outlive the window.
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
                // The toast queue is looked up once, when the window is made. If there was none,
                // toasts are dropped silently.
                if (toasts)
                    toasts->showToast(text, seconds);
            },
        .detailSpeakers = detailPageSpeakers(services),
        .detailMeeting = {services.meetingStore.get(), services.screenCapture.get(),
                          &services.meetingCoordination->screenRecordingAccess()},
        .waveformLoader =
            [](QString path, int count) {
                // The path is taken by value and moved on, so the loader depends on nothing its
                // caller owns.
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
                           // Asked anew at each call, so a choice made or cleared later is seen.
                           // No model manager counts as no model chosen.
                           return models && models->selectedModelID().has_value();
                       },
                   .makeChat = [chats = m_aiChatFactory.get()](QUuid noteId, QObject* owner) -> QObject* {
                       // The factory's pointer was copied when the window was made and is used
                       // unchecked, which is why makeAIChatFactory runs earlier.
                       return chats->makeAIChat(noteId, owner);
                   }},
    });
    m_recordingControls =
        std::make_unique<RecordingControlsViewModel>(*m_state, *services.clock, *services.timers, *services.announcer);
    m_modelLoading = std::make_unique<ModelLoadingViewModel>(*m_state, *services.modelManager);
    // Taken out as a plain pointer so that the hook below can capture it alone; it may be null.
    TranscriptStorage* storage = services.storage.get();
    // The first two hooks reach the main window through the member and without a check, so this
    // view model is made after it. Without storage the third hook answers false, as if the library
    // were in its normal state.
    m_importAdmission = std::make_unique<ImportAdmissionViewModel>(
        *m_state, *m_mediaImports, *services.settings, *services.clock, *services.dialogs, *m_voiceOverAnnouncer,
        ImportAdmissionViewModel::Hooks{
            .isShowingOnboarding = [this] { return m_mainWindow->showOnboarding(); },
            .showHomeList = [this] { m_mainWindow->revealImportedNotes(); },
            .isLibraryInFallbackState = [storage] { return storage && storage->isLibraryInFallbackState(); },
        });
    // The page factory below dereferences the fitter, so it comes first and stays a member.
    m_vocabularyFitter = std::make_unique<ProbeVocabularyPromptFitter>(VirevidVocabularyPromptProbe::shared());
    m_vocabularyPages = std::make_unique<VocabularyPageFactory>(*services.settings, *services.dialogs,
                                                                *m_vocabularyFitter, *services.announcer, *m_state);
    // Comes before the scenes are filled, as they read m_shortcutsPages at the end of this method.
    makeShortcutsPages(services);
    // The main window's AI destination: the language models and the AI
    // features over the program's one manager.
    m_llmPages = std::make_unique<LLMModelsPageFactory>(LLMModelsViewModel::Services{
        .manager = *services.languageModels,
        .state = *m_state,
        .workspace = *services.workspace,
        .dialogs = *services.dialogs,
    });
    // The scenes receive plain pointers while the application object stays the owner. This is the
    // last step because each pointer is read at this moment: a member made or replaced afterwards
    // would not reach the scenes without another call.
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
