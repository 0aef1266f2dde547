#pragma once

#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/detection/MeetingDetectionPermissionHint.h"
#include "meeting/capture/ScreenRecordingRelaunch.h"
#include "meeting/coordinator/ScreenRecordingPermissionPanels.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/MeetingStoreLibraryServices.h"

#include <functional>
#include <memory>

class AccessibilityDisplaySettings;
class BuildProvenance;
class Announcer;
class AudioDevices;
class DesktopAppearance;
class MeetingLiveListServices;
class MeetingTranscriptWindowController;
class Pasteboard;
class ApplicationMeetingLivePreviews;
class LowPowerMode;
class AppToastQueue;
class QQmlEngine;
class QQuickWindow;
class QuickAppToastPresenter;
class QuickScreenRecordingPermissionPanels;
class MeetingPromptWindowController;
class Clock;
class DialogService;
class QQmlEngine;
class ScreenWindowList;
class IdleSystemSleepHold;
class MeetingAppStateChunkTranscriber;
class MeetingTranscriptStorage;
class MeetingCoordinator;
class MeetingEchoSuppression;
class MeetingMicrophoneStreams;
class MicrophoneManager;
class MicrophonePermissionCoordinator;
class MeetingSystemStreamRestartController;
class MicrophoneCapture;
class OwnCueLedger;
class ProcApplicationWatcher;
class PulseAudioDevices;
class ScreenCaptureAccess;
class SettingsStore;
class AccessibilityDisplaySettings;
class DesktopAppearance;
class QuickScreenRecordingPermissionHintWindow;
class ScreenRecordingPermissionHintController;
class SoundManager;
class TemporaryFolders;
class TimerSource;
class TranscriptStorage;
class VirevidMeetingAppState;
class VirevidState;

// The app-wide state as the coordinator reads it, handed over once the
// state exists: the coordinator is made before it, since the state and the
// model manager are built over the coordinator. Until then nothing else
// records and cues are on.
class AttachedMeetingAppState final : public MeetingAppState {
public:
    void attach(MeetingAppState* state) { m_state = state; }
    bool isAvailable() const override { return target().isAvailable(); }
    bool isRecording() const override { return target().isRecording(); }
    bool isSoundEffectsEnabled() const override { return target().isSoundEffectsEnabled(); }
    qint64 pendingModelSwitchCount() const override { return target().pendingModelSwitchCount(); }
    QString activeBackend() const override { return target().activeBackend(); }
    std::shared_ptr<Message> message(const QUuid& id) const override { return target().message(id); }
    bool hasActiveMessage(const QUuid& id) const override { return target().hasActiveMessage(id); }
    bool appendMessage(std::shared_ptr<Message> message) override { return target().appendMessage(std::move(message)); }
    QCoro::Task<bool> saveMessagesAwaited() override { return target().saveMessagesAwaited(); }
    void generateAutoTitleIfEnabled(const QUuid& id) override { target().generateAutoTitleIfEnabled(id); }
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples) override {
        return target().transcribeMeetingChunkGated(std::move(samples));
    }
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) override {
        target().setMeetingReTranscriptionBudgetToken(token);
    }

private:
    MeetingAppState& target() const { return m_state ? *m_state : m_none; }

    MeetingAppState* m_state = nullptr;
    mutable NullMeetingAppState m_none;
};

// What the library asks of the meetings: the coordinator's capture and
// re-runs, and the meeting store's recovery of interrupted sessions (with
// the program's echo pass), deletions, discard markers, cache and mirror
// reconciliation. A session that is being stopped is no interrupted
// one even after its capture ended, so the reload's recovery waits for the
// whole stop, not only the capture.
class CoordinatorMeetingLibraryServices final : public MeetingStoreLibraryServices {
public:
    // The live pipelines' spools lie in `spoolFolders` when it is given; it
    // must outlive this object.
    CoordinatorMeetingLibraryServices(const MeetingCoordinator& coordinator, MeetingTranscriptStorage& store,
                                      MeetingEchoSuppression* echoSuppression = nullptr,
                                      TemporaryFolders* spoolFolders = nullptr,
                                      InterruptedMeetingRecoveryMedia media = {})
        : MeetingStoreLibraryServices(store, echoSuppression, std::move(media)), m_coordinator(coordinator),
          m_spoolFolders(spoolFolders) {}
    bool isCapturing() const override;
    QSet<QUuid> reTranscribingMessageIDs() const override;
    // After the recovery, the chunk spools that interrupted meetings left in
    // the cache go too: the notes stand on the tracks, not on them.
    void recoverInterruptedMeetingSessions(VirevidState& state) override;

private:
    const MeetingCoordinator& m_coordinator;
    TemporaryFolders* m_spoolFolders = nullptr;
};

// --- Screen Recording panels and the toast -------------------------------------------
// The Screen Recording panels once the windows can be made: the coordinator
// is built before the window appearance exists. Until then nothing shows.
// The meeting prompt the coordinator is built with: the null prompt until the
// windows are attached, the prompt window after.
class AttachedMeetingPromptWindow final : public MeetingPromptWindow {
public:
    void attach(MeetingPromptWindow* prompt) { m_prompt = prompt; }
    void showPrompt(MeetingApp app, std::function<void()> record, std::function<void()> dismiss) override {
        target().showPrompt(app, std::move(record), std::move(dismiss));
    }
    void hidePrompt() override { target().hidePrompt(); }
    void closePrompt() override { target().closePrompt(); }

private:
    MeetingPromptWindow& target() { return m_prompt ? *m_prompt : m_none; }

    MeetingPromptWindow* m_prompt = nullptr;
    NullMeetingPromptWindow m_none;
};

class AttachedScreenRecordingPermissionPanels final : public ScreenRecordingPermissionPanels {
public:
    void attach(ScreenRecordingPermissionPanels* panels) { m_panels = panels; }
    void showScreenRecordingPermissionPanel(std::function<void()> onCancel) override {
        target().showScreenRecordingPermissionPanel(std::move(onCancel));
    }
    void dismissPermissionPanelWindow() override { target().dismissPermissionPanelWindow(); }
    void closePermissionPanel() override { target().closePermissionPanel(); }
    void showPermissionRequiredAlert(bool needsRestart, const std::optional<QString>& headline,
                                     RegrantActions actions) override {
        target().showPermissionRequiredAlert(needsRestart, headline, std::move(actions));
    }
    void closeScreenCaptureRegrantPanel() override { target().closeScreenCaptureRegrantPanel(); }

private:
    ScreenRecordingPermissionPanels& target() { return m_panels ? *m_panels : m_none; }

    ScreenRecordingPermissionPanels* m_panels = nullptr;
    NullScreenRecordingPermissionPanels m_none;
};

// The meeting coordinator of the running program over what this build has
// of its neighbours: each session's live transcription is a chunked
// pipeline whose windows the app-wide state transcribes, and its live
// preview a controller over that state (Parakeet backends only);
// the prompt is its null form and the live panel the Qt window when windows
// can be made; the store is the
// program's meeting store; the capture records the sound
// server's output and the mixer is the FFmpeg one; the recording indicator
// and its alert are the Qt ones when given; Screen Recording is granted, as Linux asks no such permission, and no
// relaunch helper exists; the cues, the idle-sleep hold, the grant check
// (the sound server's monitor), the Screen Recording panels, the toast, the
// user defaults, the clock and the timers are the program's own. Everything
// here lives as long as the coordinator.
// --- Screen Recording access and the relaunch ------------------------------------------
// The relaunch once the state and the quit path exist: the coordinator is
// built before both. Until then every request is refused.
class AttachedScreenRecordingRelaunch final : public ScreenRecordingRelaunch {
public:
    void attach(ScreenRecordingRelaunch* relaunch) { m_relaunch = relaunch; }
    bool relaunchForScreenRecordingPermission(const QString& logTag) override {
        return (m_relaunch ? *m_relaunch : static_cast<ScreenRecordingRelaunch&>(m_none))
            .relaunchForScreenRecordingPermission(logTag);
    }

private:
    ScreenRecordingRelaunch* m_relaunch = nullptr;
    NullScreenRecordingRelaunch m_none;
};

class ApplicationMeetings final {
public:
    struct Services {
        IdleSystemSleepHold& sleepHold;
        SettingsStore& defaults;
        Clock& clock;
        TimerSource& timers;
        // None where the program has no cue sounds.
        SoundManager* sounds;
        ScreenCaptureAccess& screenCaptureAccess;
        // The sound server the meetings' system audio comes from; it must
        // outlive this object.
        PulseAudioDevices& audioDevices;
        // Journalled with every session; the build has no number of its own.
        QString appVersion;
        // The build's receipt, whose sources every session's journal names;
        // none journals no sources. It must outlive this object.
        const BuildProvenance* buildProvenance = nullptr;

        // --- The program's own cues --------------------------------------------------
        // Where and when the program's cues sound; given, the far side is
        // recorded without them, else with whatever the output plays. It
        // must outlive this object.
        const OwnCueLedger* ownCues = nullptr;

        // --- Recording indicator and capture-error alert ---------------------------
        // Both given: the indicator is a floating window on this engine and
        // the alert goes through these dialogs; else neither shows
        // (headless runs, tests).
        QQmlEngine* qmlEngine = nullptr;
        DialogService* dialogs = nullptr;
        // Both given: the floating meeting windows take the stored theme's
        // look each time they show; else the design kit's default look.
        const DesktopAppearance* desktopAppearance = nullptr;
        const AccessibilityDisplaySettings* accessibilityDisplay = nullptr;
        // The live panel's copies go here; none: the panel copies nothing.
        Pasteboard* pasteboard = nullptr;

        // --- Screen Recording access and the relaunch --------------------------------
        // The program started as the probe child; empty: no fresh read.
        QString probeExecutable = {};

        // --- The meeting capture and the mixer -------------------------------------
        // The user's choice of microphone and the access to it; both given,
        // a meeting records the near side too, else the system side alone.
        // Both must outlive this object.
        MicrophoneManager* microphones = nullptr;
        MicrophonePermissionCoordinator* microphonePermission = nullptr;

        // --- The live transcription of a meeting -------------------------------------
        // The private temporary folder the pipelines spool their windows in;
        // none: one of this object's own over the same folder. It must
        // outlive this object.
        TemporaryFolders* temporaryFolders = nullptr;

        // --- The live preview of a meeting -------------------------------------------
        // Whether the system saves power, which pauses the preview; none:
        // power-profiles-daemon's answer on the system bus.
        std::shared_ptr<const LowPowerMode> lowPowerMode = nullptr;

        // --- The meeting store -------------------------------------------------------
        // The program's one store of session folders, which must outlive this
        // object; none: a store of this object's own without a meetings
        // folder, so a start fails for want of a session folder and the
        // library finds no meeting files.
        MeetingTranscriptStorage* meetingStore = nullptr;

        // --- Meeting detection -----------------------------------------------------------
        // Given, the program notices calls in other applications: the meeting
        // settings are read from `defaults`, and the detector watches this
        // user's /proc, the X display and the microphone use on this sound
        // server (in the program, its one connection, `audioDevices`). A share:
        // a capture the collector gave up on may still read it after the
        // program's other owners are gone at quit. None: the null detector and
        // settings, so meeting recording stays off (tests of the other parts).
        std::shared_ptr<const AudioDevices> detectionDevices = nullptr;
        // The note library's storage, whose failed loads hold the microphone
        // fallback back; none: only the state's loaded index counts.
        const TranscriptStorage* libraryStorage = nullptr;
    };

    explicit ApplicationMeetings(const Services& services);
    ~ApplicationMeetings();
    ApplicationMeetings(const ApplicationMeetings&) = delete;
    ApplicationMeetings& operator=(const ApplicationMeetings&) = delete;

    MeetingCoordinator& coordinator() { return *m_coordinator; }
    // The coordinator reads the state from here on; it holds it weakly.
    // The recovery notice shows its toast through the windows attached
    // before.
    void attachState(VirevidState& state);

    // --- Screen Recording panels and the toast ---------------------------------------
    // The panels and the application's toast become windows of `engine`,
    // each given its appearance by `prepare`; the toast is also announced.
    // The meeting prompt is one of them too; it takes the stored theme's look
    // at every show, as the other floating meeting windows do, where the
    // services gave the desktop's appearance, else `prepare`'s.
    void attachWindows(QQmlEngine& engine, Announcer& announcer, std::function<void(QQuickWindow&)> prepare);
    // The application's toasts; none before attachWindows.
    AppToastQueue* toasts() { return m_toasts.get(); }
    MeetingLibraryServices& libraryServices() { return *m_library; }

    // --- Screen Recording access and the relaunch ------------------------------------
    // The coordinator's restart buttons quit through `relaunch` from here on;
    // null detaches it again.
    void attachRelaunch(ScreenRecordingRelaunch* relaunch) { m_relaunch.attach(relaunch); }
    // Whether a Screen Recording grant waits for a restart.
    ScreenRecordingAccessResolver& screenRecordingAccess() { return *m_screenRecording; }

    // --- The meeting capture and the mixer ---------------------------------------------
    // The program's one capture manager and mixer, the coordinator's.
    MeetingCaptureManager& captureManager();
    MeetingAudioMixer& mixer();
    // The near side the manager records through.
    MicrophoneCapture& microphoneCapture() { return *m_microphoneCapture; }
    // Restarts a system stream that died; its receipt goes with the system
    // track's.
    const MeetingSystemStreamRestartController& systemStreamRestart() const;

    // --- The live transcription of a meeting -----------------------------------------
    // Makes each session's pipeline: windows spooled in the private
    // temporary folder and transcribed by the app-wide state once attached
    // (until then, and after the state went, they are given up).
    ChunkedTranscriptionPipelineFactory& pipelines() { return *m_pipelines; }

    // --- The live preview of a meeting ---------------------------------------------
    // Makes each session's preview over the app-wide state once attached
    // (none before).
    MeetingLivePreviewFactory& livePreviews();

    // --- Meeting detection -------------------------------------------------------------
    MeetingDetector& detector() { return *m_detector; }
    MeetingRecordingSettings& settings() { return *m_settings; }
    // The program runs under a test host that gave no sign in the
    // environment: detection is marked as started and schedules nothing.
    // Told before the event loop first runs.
    void setHostedByTestRunner(bool hosted) { m_hostedByTestRunner = hosted; }

private:
    struct MeetingCapture;
    void makeDetection(const Services& services);

    // Screen Recording access and the relaunch; the settings' grant request
    // uses it too, so it goes after them.
    std::unique_ptr<ScreenRecordingAccessResolver> m_screenRecording;
    // --- Meeting detection -------------------------------------------------------------
    // The settings and the detector the coordinator reads, made before it
    // and taken down after it; the watcher of running applications feeds
    // the detector's events and captures.
    std::unique_ptr<MeetingRecordingSettings> m_settings;
    std::unique_ptr<ProcApplicationWatcher> m_applicationWatcher;
    // The Screen Recording hint the detector shows: a floating window when
    // the program has a GUI, else nothing. The detector goes first.
    NullMeetingDetectionPermissionHint m_noDetectionHint;
    std::unique_ptr<QuickScreenRecordingPermissionHintWindow> m_detectionHintWindow;
    std::unique_ptr<ScreenRecordingPermissionHintController> m_detectionHint;
    std::unique_ptr<MeetingDetector> m_detector;
    bool m_hostedByTestRunner = false;
    const TranscriptStorage* m_libraryStorage = nullptr;
    // --- The meeting capture and the mixer ---------------------------------------------
    // The near side of every meeting: the microphone's record streams on the
    // sound server, and the capture over them (the null one without a
    // microphone manager), which outlives the manager that uses it.
    std::unique_ptr<MeetingMicrophoneStreams> m_microphoneStreams;
    std::unique_ptr<MicrophoneCapture> m_microphoneCapture;
    // Everything else of the capture, and the mixer, built before the
    // coordinator and taken down after it.
    std::unique_ptr<MeetingCapture> m_meetingCapture;
    AttachedMeetingPromptWindow m_prompt;
    NullMeetingTranscriptPanel m_panel;
    // --- The live transcript panel ---------------------------------------------------
    // The program's panel when windows can be made; goes after the
    // coordinator, which holds it. Its lists' settings, clipboard and clock
    // outlive it.
    std::unique_ptr<MeetingLiveListServices> m_liveListServices;
    std::unique_ptr<MeetingTranscriptWindowController> m_transcriptPanel;
    NullMeetingRecordingPanels m_panels;
    // --- Recording indicator and capture-error alert -------------------------------
    // The X11 window list the indicator is placed by; none without X11.
    std::unique_ptr<ScreenWindowList> m_windowList;
    std::unique_ptr<MeetingRecordingPanels> m_recordingPanels;
    // --- The meeting store -----------------------------------------------------------
    std::unique_ptr<MeetingTranscriptStorage> m_ownStore;
    MeetingTranscriptStorage* m_store = nullptr;
    // The live preview of a meeting: made before the coordinator.
    std::unique_ptr<ApplicationMeetingLivePreviews> m_livePreviews;
    // Screen Recording panels and the toast
    AttachedScreenRecordingPermissionPanels m_permissionPanels;
    // Screen Recording access and the relaunch
    AttachedScreenRecordingRelaunch m_relaunch;
    std::unique_ptr<VirevidMeetingAppState> m_stateView;
    AttachedMeetingAppState m_appState;
    // --- The live transcription of a meeting -----------------------------------------
    // Over the state above; made before the coordinator and taken down after it.
    std::unique_ptr<TemporaryFolders> m_ownTemporaryFolders;
    std::unique_ptr<MeetingAppStateChunkTranscriber> m_chunkTranscriber;
    std::unique_ptr<ChunkedTranscriptionPipelineFactory> m_pipelines;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    std::unique_ptr<CoordinatorMeetingLibraryServices> m_library;

    // --- Screen Recording panels and the toast ---------------------------------------
    // The destructor takes the coordinator down before these.
    const Clock& m_clock;
    TimerSource& m_timers;
    Announcer* m_announcer = nullptr;
    std::unique_ptr<QuickScreenRecordingPermissionPanels> m_quickPanels;
    // The meeting prompt's window, made when the windows are attached.
    std::unique_ptr<MeetingPromptWindowController> m_promptController;
    // The floating windows' look from the stored theme; empty without the
    // desktop's appearance.
    std::function<void(QQuickWindow&)> m_floatingAppearance;
    std::unique_ptr<QuickAppToastPresenter> m_toastPresenter;
    std::unique_ptr<AppToastQueue> m_toasts;

    // --- Echo suppression ----------------------------------------------------------
    // The coordinator's, at the stop of a meeting and after a re-transcription,
    // and the library's recovery of interrupted meetings: the switch from the
    // user defaults, the dates from the clock. The destructor takes the
    // library's services and the coordinator down before it.
    std::unique_ptr<MeetingEchoSuppression> m_echoSuppression;
};
