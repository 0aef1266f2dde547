#pragma once

#include "core/Clock.h"
#include "meeting/MeetingControl.h"
#include "meeting/coordinator/MeetingTrackTranscription.h"
#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MeetingRecordingIndicator.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"
#include "models/MeetingLifecycleQuery.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

class AudioCaptureError;
class BuildProvenance;
class MeetingTranscriptionPipeline;
class ChunkedTranscriptionPipelineFactory;
class IdleSystemSleepHold;
class MeetingAppState;
class MeetingCaptureManager;
class MeetingDetector;
class MeetingEchoSuppression;
class MeetingLivePreviewController;
class MeetingLivePreviewFactory;
class MeetingMicrophoneWriterCompletion;
class MeetingPromptWindow;
class MeetingRecordingPanels;
class MeetingRecordingSettings;
class MeetingSessionStore;
class MeetingStartStopActivity;
class MeetingStopTransaction;
class MeetingTranscriptPanel;
class Message;
class ScreenCaptureAccess;
class ScreenRecordingAccessResolver;
class ScreenRecordingPermissionPanels;
class ScreenRecordingRelaunch;
class SettingsStore;
class SoundManager;
class VolumeCapacity;
struct ChunkedTranscriptResult;
struct ChunkedTranscriptionWindowResult;
struct MeetingCaptureStopResult;
struct MeetingFinalizedTracks;
struct MeetingRecordingCompletion;
struct MeetingTrackTranscriptionResult;
class AudioFileDecoder;
class MediaDecoder;
class Message;
class MeetingAudioMixer;
struct MeetingCaptureTrackReceipts;
struct MeetingTrackDestinations;
enum class MeetingAudioStream;
enum class MeetingCaptureHealthWarning;
enum class MeetingSystemAudioFailureKind;

// What the coordinator works with, fixed at construction. Everything must
// outlive the coordinator.
struct MeetingCoordinatorServices {
    MeetingDetector& detector;
    MeetingCaptureManager& captureManager;
    MeetingRecordingSettings& settings;
    MeetingPromptWindow& promptWindow;
    MeetingTranscriptPanel& transcriptPanel;
    MeetingRecordingPanels& panels;
    MeetingSessionStore& store;
    ChunkedTranscriptionPipelineFactory& pipelines;
    MeetingLivePreviewFactory& livePreviews;
    IdleSystemSleepHold& sleepHold;
    SettingsStore& defaults;
    // Read only once configure() has run.
    MeetingAppState& appState;
    const Clock& clock;
    TimerSource& timers;

    // --- Start flow ---------------------------------------------------------------
    // Trailing and optional, so that a caller that names none keeps the
    // answers of a system without them.
    // Screen Recording after a refused start; none: granted.
    ScreenRecordingAccessResolver* screenRecordingAccess = nullptr;
    // The fresh grant check of a refused start; none: allowed.
    const ScreenCaptureAccess* screenCaptureAccess = nullptr;
    // None where the program has no cue sounds.
    SoundManager* sounds = nullptr;
    // The program's version and build, journalled with every session.
    std::optional<QString> appVersion = std::nullopt;
    std::optional<QString> appBuild = std::nullopt;
    // The build's receipt, whose sources each journal names; none names none.
    const BuildProvenance* buildProvenance = nullptr;

    // --- Markdown copy ------------------------------------------------------------
    // Writes "transcript.md" into a session folder: the path, or none when the
    // write failed (the writer logs either). `now` ends a running meeting's
    // duration. None: no Markdown copy is kept.
    std::function<std::optional<QString>(const MeetingTranscript&, const QString& folder, const QDateTime& now)>
        saveTranscriptMarkdown = nullptr;

    // --- Finished-track transcription and re-transcription --------------------------
    // Echo suppression of merged segments; none: the null suppression, which
    // keeps every segment.
    MeetingEchoSuppression* echoSuppression = nullptr;

    // --- Recording completion -----------------------------------------------------
    // Mixes the tracks into "combined.m4a" after a commit; none: no mix.
    MeetingAudioMixer* mixer = nullptr;
    // Reads the finished tracks; none: the program's FFmpeg decoder.
    MediaDecoder* trackMedia = nullptr;

    // --- Screen Recording permission ----------------------------------------------
    // The waiting and the re-grant panels; none: nothing is shown.
    ScreenRecordingPermissionPanels* permissionPanels = nullptr;
    // The restart button's relaunch; none: every restart is refused.
    ScreenRecordingRelaunch* relaunch = nullptr;

    // --- Writes that fail -----------------------------------------------------------
    // Free space of the session folder's volume, read when a start fails;
    // none: the program's statvfs reading.
    VolumeCapacity* volumeCapacity = nullptr;
};

// Takes a meeting from its start to a stored note and keeps the account of
// every step in the session's journal, so that an interrupted meeting can be
// recovered. The one object the rest of the program asks whether a meeting
// starts, records or stops. GUI thread; only the sample hook runs on the
// capture's delivery threads and the checkpoint writes on the thread pool.
// Design notes: docs/design/meeting-coordinator.md.
class MeetingCoordinator final : public QObject, public MeetingControl, public MeetingLifecycleQuery {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    // The raw text of the app whose meeting is recorded; empty for none.
    Q_PROPERTY(QString recordingApp READ recordingAppRawText NOTIFY recordingAppChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)

public:
    using JournalMutation = std::function<void(MeetingSessionJournal&)>;

    explicit MeetingCoordinator(const MeetingCoordinatorServices& services, QObject* parent = nullptr);
    ~MeetingCoordinator() override;

    bool isRecording() const { return m_isRecording; }
    std::optional<MeetingApp> recordingApp() const { return m_recordingApp; }
    QString recordingAppRawText() const;
    double recordingDuration() const { return m_recordingDuration; }

    // A start runs, a capture runs, or a stop transaction runs.
    bool isSessionBusy() const;
    // A start or a recording that no running stop has taken over yet.
    bool hasUnstoppedMeeting() const override;
    // Monotonic seconds at which the running stop's drain ends.
    std::optional<double> stopTransactionDeadline() const;
    std::optional<double> stopTransactionElapsed(double nowSeconds) const override;
    bool isMeetingLifecycleActive() const override;
    bool soundEffectsEnabled() const;

    // Start-up: the app-wide state becomes readable and the detector's two
    // queries lead here.
    void configure() override;
    void startDetection() override;
    void logSystemRequirementNote() override;
    bool isCapturing() const override;
    // Quit: hands a busy session to its stop transaction and never waits.
    void cleanup() override;
    void closeRecordingIndicatorWindow() override;
    void closePermissionPanel() override;
    void closePrompt() override;
    // Takes the prompt off the screen without an answer, as a start from the
    // main window does before it starts the meeting itself.
    void hidePrompt();
    void handlePermissionCacheChanged() override;
    QSet<QUuid> reTranscribingMessageIDs() const override { return m_reTranscribingMessageIDs; }

    // Entry points; both return at once and never fail.
    void startMeeting(MeetingApp app, bool automatic);
    void stopMeeting(MeetingStopTrigger trigger);
    bool shouldAutoRecord(MeetingApp app);
    // A marker at the captured time, saved into the manifest; false when
    // nothing records or the save failed.
    bool addMarker();
    void hideRecordingIndicator();
    void handleCaptureError(const AudioCaptureError& error);

    // Journal writers: each changes a copy, stamps `updatedAt`, writes it
    // under a new path generation, and only then replaces the journal held
    // here. True when session.json was written.
    bool persistSessionJournal(const JournalMutation& mutation);
    template <typename Value>
    bool persistSessionJournal(Value value, const std::function<void(MeetingSessionJournal&, const Value&)>& mutation) {
        return persistSessionJournal([&](MeetingSessionJournal& journal) { mutation(journal, value); });
    }
    bool journalStopping(MeetingStopTrigger trigger);
    bool journalTerminationRequested();
    bool journalStartFailed(const QString& reason);
    bool journalTimelineLead(const MeetingSessionJournal::TimelineLead& lead);
    bool journalCoverageGap(bool tailIncomplete, double primaryCoveredSeconds, double microphoneCoveredSeconds,
                            double durationSeconds);
    bool journalVirevidStateUnavailable();
    bool journalFallbackFailed();
    bool journalManifestCommitFailed(const std::optional<MeetingSessionJournal::TimelineLead>& lead,
                                     const QString& errorDescription);
    // A capture checkpoint: held at once, written from the thread pool.
    void updateSessionJournal(const MeetingCaptureTrackReceipts& checkpoint);
    void recordProcessedWindow(const ChunkedTranscriptionWindowResult& result);
    void recordProcessedWindows(const QList<ChunkedTranscriptionWindowResult>& results);
    // The captured duration of the capture manager becomes recordingDuration.
    void observeCaptureDuration();

    // Live transcript saving.
    void scheduleLiveTranscriptSave();
    void persistLiveTranscript();
    bool isLiveTranscriptPanelVisible() const;

    // The session as the coordinator holds it.
    // The display name of the app recorded now, as it was when its start was
    // asked for; empty while nothing records.
    QString recordingAppDisplayName() const;
    // The note id of the latest session that reached recording, kept after
    // it ended; none before the first.
    std::optional<QUuid> lastRecordedNoteID() const { return m_lastRecordedNoteID; }
    bool isStartingMeeting() const { return m_isStartingMeeting; }
    std::optional<MeetingApp> startingMeetingApp() const { return m_startingMeetingApp; }
    bool stopRequestedWhileStarting() const { return m_stopRequestedWhileStarting; }
    bool currentSessionAutoStarted() const { return m_currentSessionAutoStarted; }
    std::optional<MeetingStopTrigger> pendingStopTrigger() const { return m_pendingStopTrigger; }
    const QSet<QString>& autoRecordSuppressedApps() const { return m_autoRecordSuppressedApps; }
    std::shared_ptr<const MeetingTranscript> activeTranscript() const { return m_activeTranscript; }
    const std::optional<QString>& activeMeetingFolderURL() const { return m_activeMeetingFolderURL; }
    const std::optional<MeetingSessionJournal>& activeSessionJournal() const { return m_activeSessionJournal; }
    std::shared_ptr<const MeetingStopTransaction> stopTransaction() const { return m_stopTransaction; }
    MeetingStartStopActivity& startStopActivity() { return *m_startStopActivity; }
    const std::optional<QString>& captureWarningMessage() const { return m_captureWarningMessage; }
    bool captureHealthForcedIndicator() const { return m_captureHealthForcedIndicator; }
    bool liveTranscriptSaveIsDirty() const { return m_liveTranscriptSaveIsDirty; }
    bool liveTranscriptSaveFailed() const { return m_liveTranscriptSaveFailed; }
    // Start flow.
    bool systemAudioWarningDismissedThisSession() const { return m_systemAudioWarningDismissedThisSession; }
    std::optional<MeetingSystemAudioFailureKind> sessionSystemAudioFailure() const { return m_sessionSystemAudioFailure; }
    std::optional<MeetingApp> pendingScreenCaptureApp() const { return m_pendingScreenCaptureApp; }
    std::shared_ptr<const MeetingLivePreviewController> livePreview() const { return m_livePreview; }

    // --- Screen Recording permission (MeetingCoordinatorPermissions.cpp) ----------
    // The re-grant panel, replacing an open one; `showsHeadline` titles it
    // "permission_screen_recording_title" and keeps its Later from
    // postponing the offer.
    void showPermissionRequiredAlert(bool needsRestart, bool showsHeadline);
    // Resets this program's grant first when `reset`, asks for access, and
    // opens the settings page half a second later.
    void requestScreenRecordingRegrant(bool reset);
    // The waiting panel of a start refused for want of the grant.
    void showScreenRecordingPermissionPanel();
    // Every 2 s, at most 30 times, looks whether the grant has come, and
    // then starts the pending app's meeting once.
    void startPermissionPolling();
    // Stops the polling and closes the waiting panel.
    void dismissPermissionPanelWindow();
    bool isPollingPermission() const { return static_cast<bool>(m_permissionPollingTimer); }

    // The stop request: runs or joins the session's one stop transaction.
    QCoro::Task<> stopRecording();
    QCoro::Task<> runStopTransaction();

    // --- Re-transcription of a stored meeting ----------------------------------------
    // Transcribes a stored meeting note again from its session's track files
    // and replaces its manifest segments, Markdown copy and note text as one
    // change; true only when that was committed. Whatever fails, the note
    // keeps its previous transcript. Without a transcriber each window goes
    // through the app state's gated transcription. GUI thread.
    QCoro::Task<bool> reTranscribeMeeting(std::shared_ptr<Message> note,
                                          std::optional<MeetingWindowTranscriber> transcriber = std::nullopt);
    // --- Recording indicator and live panel -------------------------------------
    // Shows the indicator unless the user keeps it off: a capture warning
    // (`forcedByWarning`) shows it anyway, and so does an automatic meeting
    // without the live panel. Refreshed every second while recording.
    void showRecordingIndicator(bool forcedByWarning);
    void refreshRecordingIndicator();
    // The indicator's dismiss of the microphone-only warning: for the rest
    // of the meeting missing system audio alone no longer forces it up.
    void dismissMicrophoneOnlyWarning();
    bool hasRecordingUpdateTimer() const { return m_recordingUpdateTimer != nullptr; }
    // Opens or re-shows the live panel over `transcript`, with the live
    // preview when one runs; closing it brings the indicator back.
    void showTranscriptWindow(std::shared_ptr<MeetingTranscript> transcript);
    // For the status menu's item: a meeting records, no stop runs, and the
    // panel is not on screen.
    bool canReopenLiveTranscriptPanel() const;
    // Hides the indicator, which keeps its warning for when it comes back.
    void reopenLiveTranscriptPanel();

    // --- Termination and writes that fail (MeetingCoordinatorTermination.cpp) ------
    void stopForTermination(std::function<void()> done) override;
    // Monotonic seconds after which a termination stop transcribes nothing
    // more; none without a termination.
    std::optional<double> terminationTranscriptionDeadline() const;
    // What the live panel and the indicator say while the meeting's files
    // cannot be written; none while they can.
    const std::optional<QString>& storageProblem() const { return m_storageProblem; }
    // Stopped sessions whose transcript waits in memory for the disk.
    int unsavedSessionCount() const { return static_cast<int>(m_unsavedSessions.size()); }
    static QString storageProblemText(bool outOfSpace);
    static QString storageCommitAlertText(bool outOfSpace);
    // The file system had no room (or the quota was used up).
    static bool isOutOfSpace(const std::exception& error);

Q_SIGNALS:
    void isRecordingChanged();
    // isMeetingLifecycleActive() changed.
    void meetingLifecycleActiveChanged();
    void recordingAppChanged();
    void recordingDurationChanged();

private:
    void setRecording(bool recording);
    // Tells meetingLifecycleActiveChanged when the answer differs from the
    // one told last; called wherever a part of that answer changes.
    void publishMeetingLifecycle();
    void setRecordingApp(std::optional<MeetingApp> app);
    void setRecordingDuration(double seconds);
    const MeetingStopTransaction* runningStopTransaction() const;
    // The app's display name as the log may carry it.
    QString loggableName(MeetingApp app) const;
    // What detection had seen of the session's app when its start was asked
    // for, while a session is set up or records; else what it sees now.
    const MeetingAppDetectionState& sessionDetection() const;
    // What detection had seen of `app` when the start of its meeting was
    // asked for, while that meeting records or starts; else what it sees
    // now. Detection may meanwhile have seen another call of the same app
    // (a Meet call in another browser), which a stop or an end of this
    // meeting is not about.
    const MeetingAppDetectionState& detectionOfMeeting(MeetingApp app) const;

    void installDetectorCallbacks();
    void handleMeetingDetected(MeetingApp app);
    void handleMeetingEnded(MeetingApp app, MeetingStopTrigger trigger);
    // Runs `work` on a later turn of the GUI thread's event loop, as long as
    // the coordinator lives; its failures are logged.
    void startTask(std::function<QCoro::Task<>(MeetingCoordinator&)> work);

    bool handleTranscribedSegment(const std::weak_ptr<MeetingTranscript>& captured, const QString& folder,
                                  const ChunkedTranscriptResult& result);
    bool isCurrentSession(const std::weak_ptr<MeetingTranscript>& captured) const;
    // A saved window's text fills the preview's gap over it, when there is one.
    void placeWindowTextOnPreview(const TranscriptSegment& segment);
    // The live preview's committed text, kept in the live transcript until
    // a window's text covers its stretch of the track, so a kill leaves in
    // the manifest what the panel showed.
    void keepPreviewText(MeetingAudioStream stream, const QString& text, double start, double end);
    // Drops the kept preview text of the track whose middle lies in
    // [start, end); true when any went.
    bool dropPreviewTextCoveredBy(MeetingAudioStream stream, double start, double end);
    void dropAllPreviewText();
    void applyLiveTranscriptionWindows(MeetingSessionJournal& journal,
                                       const QList<ChunkedTranscriptionWindowResult>& results) const;
    void stopObservingCaptureDuration();

    // The start flow and its steps (MeetingCoordinatorStart.cpp).
    // `detection` is what detection had seen of the app when the start was
    // asked for; the session keeps it whatever detection sees later.
    QCoro::Task<> runMeetingStart(MeetingApp app, MeetingAppDetectionState detection);
    QCoro::Task<> beginCapture(MeetingApp app);
    MeetingTrackDestinations prepareSession(MeetingApp app, bool includeMicrophone);
    QCoro::Task<> prepareLiveTranscription(bool includeMicrophone);
    QCoro::Task<> abandonFailedStart(const QString& reason);
    // A stop that came while the capture was starting: the meeting never
    // recorded, so the capture stops at once and the session goes, files and
    // all, as a start that did not happen leaves nothing.
    QCoro::Task<> callOffStartedCapture();
    // The capture hooks, the live preview and the pipeline of a start that
    // ends without recording; false when the coordinator went meanwhile.
    QCoro::Task<bool> releaseStartedSession();
    // At once, or once `writer` (a microphone writer still open) has closed.
    void removeCalledOffSessionFolder(const QString& folder, const QUuid& sessionID,
                                      const std::shared_ptr<MeetingMicrophoneWriterCompletion>& writer);

    // True when the wait ended the start: a stop came, or it was cancelled.
    QCoro::Task<bool> waitForModelSwitch();
    // The four hooks of the capture manager that lead back here.
    void installCaptureHooks();
    void handleCaptureWarning(const QString& message);
    void handleCaptureHealthWarningChanged(std::optional<MeetingCaptureHealthWarning> warning);
    void handleCaptureInterrupted(std::exception_ptr interruption);
    QCoro::Task<> handleCaptureStartFailure(MeetingApp app, std::exception_ptr failure);
    QCoro::Task<> handleScreenRecordingDenied(MeetingApp app);
    void playMeetingStartCue();
    void closeScreenCaptureRegrantPanel();
    // The stop transaction and its steps (MeetingCoordinatorStop.cpp).
    static QCoro::Task<> performStopIfAlive(QPointer<MeetingCoordinator> self);
    QCoro::Task<> performStopTransaction();
    void offerScreenCaptureRegrant();
    // Hands the recording-end cue to the sound output; never waited for.
    void playRecordingEndCue();
    // Inspects and chooses the stopped capture's tracks and records them in
    // the journal; none when nothing readable goes on to the completion.
    QCoro::Task<std::optional<MeetingFinalizedTracks>> finalizeStoppedTracks(MeetingCaptureStopResult result);
    // The recording completion's entry. Owns the active session from here
    // and ends it.
    QCoro::Task<> completeRecording(MeetingFinalizedTracks tracks);
    // --- Recording completion -----------------------------------------------------
    // Its stages (MeetingCoordinatorCompletion.cpp, MeetingCoordinatorCommit.cpp).
    QCoro::Task<> runRecordingCompletion(MeetingRecordingCompletion& completion);
    QCoro::Task<> runLiveTails(MeetingRecordingCompletion& completion);
    // The track from `tailStart` on the live clock to its end, read at its
    // file position `tailStart + lead`; times come back on the live clock.
    QCoro::Task<MeetingTrackTranscriptionResult> transcribeTrackTail(QString file, SpeakerLabel speaker,
                                                                   std::optional<double> deadline, double duration,
                                                                   double tailStart, double lead);
    // One whole track on its own file clock, for the full-audio fallback.
    // One track file through the window reader, or decoded whole when the
    // reader cannot open it.
    QCoro::Task<MeetingTrackTranscriptionResult> transcribeTrackFile(QString file,
                                                                     MeetingTrackTranscriptionParameters parameters);
    QCoro::Task<MeetingTrackTranscriptionResult> transcribeWholeTrack(QString file, SpeakerLabel speaker, double duration,
                                                                    double allowance);
    // True when every track was covered and the transcript holds the result.
    QCoro::Task<bool> runFullAudioFallback(MeetingRecordingCompletion& completion);
    QCoro::Task<> commitRecoveryPlaceholder(const MeetingRecordingCompletion& completion);
    // Lead, echo suppression, session clock and clamping, then the commit.
    QCoro::Task<> finishRecordingCompletion(MeetingRecordingCompletion& completion);
    // The session stays active, and its journal short of committed, until
    // the index's answer: a kill meanwhile leaves it for the recovery.
    QCoro::Task<> commitMeeting(MeetingRecordingCompletion& completion);
    // Adds the note unless one with its id is listed; the library is saved
    // either way, the save awaited. The save's outcome.
    QCoro::Task<bool> insertAndSaveMeetingNote(std::shared_ptr<Message> note);
    void startMixing(const QString& folder, double microphoneOffsetSeconds);
    void clearActiveSession();
    void publishStoppedState();

    // --- Recording indicator and live panel -------------------------------------
    MeetingRecordingIndicatorContent recordingIndicatorContent();
    void handleTranscriptPanelClosed();
    // Every change to the live transcript ends here, so a panel over it
    // redraws; the transcript is changed in place and has no signal of its own.
    void publishTranscriptChange();

    MeetingDetector& m_detector;
    MeetingCaptureManager& m_captureManager;
    MeetingRecordingSettings& m_settings;
    MeetingPromptWindow& m_promptWindow;
    MeetingTranscriptPanel& m_transcriptPanel;
    MeetingRecordingPanels& m_panels;
    MeetingSessionStore& m_store;
    ChunkedTranscriptionPipelineFactory& m_pipelines;
    MeetingLivePreviewFactory& m_livePreviews;
    IdleSystemSleepHold& m_sleepHold;
    SettingsStore& m_defaults;
    MeetingAppState& m_appStateSource;
    const Clock& m_clock;
    TimerSource& m_timers;
    std::function<std::optional<QString>(const MeetingTranscript&, const QString&, const QDateTime&)>
        m_saveTranscriptMarkdown;
    // --- Recording completion -----------------------------------------------------
    MeetingAudioMixer* m_mixer = nullptr;
    MediaDecoder* m_trackMedia = nullptr;
    std::unique_ptr<AudioFileDecoder> m_trackDecoder;
    // The suppression given, or the null one over the user defaults.
    std::unique_ptr<MeetingEchoSuppression> m_nullEchoSuppression;
    MeetingEchoSuppression* m_completionEchoSuppression = nullptr;
    std::unique_ptr<MeetingStartStopActivity> m_startStopActivity;
    // Set by configure(); absent before.
    MeetingAppState* m_appState = nullptr;

    bool m_isRecording = false;
    std::optional<MeetingApp> m_recordingApp;
    double m_recordingDuration = 0;

    bool m_isStartingMeeting = false;
    bool m_publishedLifecycleActive = false;
    std::optional<MeetingApp> m_startingMeetingApp;
    // What detection had seen of the starting app when its start was asked
    // for, and of the session's app once the start set the session up
    // (cleared with the session).
    std::optional<MeetingAppDetectionState> m_startingDetection;
    std::optional<MeetingAppDetectionState> m_sessionDetection;
    std::optional<QUuid> m_lastRecordedNoteID;
    bool m_stopRequestedWhileStarting = false;
    bool m_currentSessionAutoStarted = false;
    std::optional<MeetingStopTrigger> m_pendingStopTrigger;
    std::shared_ptr<MeetingStopTransaction> m_stopTransaction;
    QSet<QString> m_autoRecordSuppressedApps;
    QSet<QUuid> m_reTranscribingMessageIDs;
    // --- Re-transcription of a stored meeting ----------------------------------------
    struct ReTranscriptionRun;
    void initReTranscription(const MeetingCoordinatorServices& services);
    QCoro::Task<bool> runReTranscription(ReTranscriptionRun& run);
    QCoro::Task<MeetingTrackTranscriptionResult> transcribeStoredTrack(QString path, SpeakerLabel speaker,
                                                                       double expectedSeconds, double leadSeconds,
                                                                       MeetingWindowTranscriber transcriber);
    // The services' suppression, else the null one held here.
    MeetingEchoSuppression* m_reTranscriptionEchoSuppression = nullptr;
    std::unique_ptr<NullMeetingEchoSuppression> m_reTranscriptionNullEchoSuppression;

    // Shared so that the hooks of a session can hold it weakly and tell a
    // late callback of an earlier session from one of the current.
    std::shared_ptr<MeetingTranscript> m_activeTranscript;
    std::optional<QString> m_activeMeetingFolderURL;
    std::optional<MeetingSessionJournal> m_activeSessionJournal;
    std::shared_ptr<MeetingTranscriptionPipeline> m_pipeline;
    std::shared_ptr<MeetingLivePreviewController> m_livePreview;

    // The pending delayed save; at most one.
    std::unique_ptr<TimerSource::Timer> m_liveTranscriptSaveTask;
    bool m_liveTranscriptSaveIsDirty = false;
    // The live transcript's segments that hold the preview's text.
    QSet<QUuid> m_previewSegmentIDs;
    bool m_liveTranscriptSaveFailed = false;

    std::optional<QString> m_captureWarningMessage;
    bool m_captureHealthForcedIndicator = false;
    QMetaObject::Connection m_captureDurationSubscription;

    // --- Start flow ---------------------------------------------------------------
    ScreenRecordingAccessResolver* m_screenRecordingAccess = nullptr;
    const ScreenCaptureAccess* m_screenCaptureAccess = nullptr;
    SoundManager* m_sounds = nullptr;
    std::optional<QString> m_appVersion;
    std::optional<QString> m_appBuild;
    const BuildProvenance* m_buildProvenance;
    bool m_systemAudioWarningDismissedThisSession = false;
    // Why the session's capture ran without system audio; the stop's
    // re-grant offer takes it.
    std::optional<MeetingSystemAudioFailureKind> m_sessionSystemAudioFailure;
    std::optional<MeetingApp> m_pendingScreenCaptureApp;
    // Requested as the coordinator goes: a start waiting for a model switch
    // ends there.
    std::stop_source m_startCancellation;

    // --- Recording indicator ------------------------------------------------------
    std::unique_ptr<TimerSource::Timer> m_recordingUpdateTimer;

    // --- Screen Recording permission ----------------------------------------------
    QCoro::Task<> pollScreenRecordingPermission(std::shared_ptr<const int> ticks);
    void cancelScreenRecordingPermissionRequest();
    static QCoro::Task<> offerRegrantAfterProbe(QPointer<MeetingCoordinator> self, std::optional<QUuid> session,
                                                MeetingSystemAudioFailureKind failure, QString build);
    static QCoro::Task<> handleRegrantClick(QPointer<MeetingCoordinator> self);
    static QCoro::Task<> runRegrantRequest(QPointer<MeetingCoordinator> self, bool reset);
    void handleRegrantLater(bool showsHeadline);
    void handleRegrantRestart();
    void openScreenRecordingSettings();
    QString appBuildIdentifier() const;
    bool screenCapturePreflight() const;

    ScreenRecordingPermissionPanels& m_permissionPanels;
    ScreenRecordingRelaunch& m_relaunch;
    // The tick count of the running polling, which also tells its ticks
    // from those of a polling that replaced it.
    std::shared_ptr<const int> m_permissionPollTicks;
    std::unique_ptr<TimerSource::Timer> m_permissionPollingTimer;
    std::unique_ptr<TimerSource::Timer> m_settingsPaneTimer;

    // --- Termination and writes that fail ------------------------------------------
    struct TerminationWait;
    struct UnsavedSession {
        std::shared_ptr<MeetingTranscript> transcript;
        QString folder;
    };
    void finishTerminationWaitIfIdle(const std::weak_ptr<TerminationWait>& wait);
    void finishTerminationWait(const std::weak_ptr<TerminationWait>& wait);
    // The active transcript to its manifest, whatever was saved before.
    void saveTranscriptForRecovery();
    // The first failed write of a session tells the user; later ones only
    // change the text when the cause changed.
    void reportStorageFailure(const std::exception& error);
    void clearStorageFailure();
    // A write of the meeting's files went through.
    void noteSuccessfulWrite();
    // A stop whose commit failed: the transcript stays here and is written
    // again until it is on disk; the user is told.
    void keepUnsavedSession(const std::exception& error);
    void saveUnsavedSessionsNow();
    // Whether a failed start failed for want of room on the disk.
    bool startFailedForSpace(const std::exception_ptr& failure) const;
    VolumeCapacity& m_volumeCapacity;
    std::optional<double> m_terminationDeadline;
    std::vector<std::shared_ptr<TerminationWait>> m_terminationWaits;
    std::optional<QString> m_storageProblem;
    std::vector<UnsavedSession> m_unsavedSessions;
    std::unique_ptr<TimerSource::Timer> m_unsavedSessionRetry;
};

// The (start, end) seconds of each segment, in order.
std::vector<std::pair<double, double>> segmentTimeRanges(const QList<TranscriptSegment>& segments);
