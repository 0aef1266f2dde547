#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Clock;
class DeviceMemoryUtil;
class DialogService;
class FloatingRecorderControl;
class InFlightEditFlusher;
class LocalApiControl;
class MainThreadWatchdog;
class MeetingControl;
class OsFeatures;
class QSessionManager;
class SettingsStore;
class SingleInstance;
class SoundCues;
class TerminationSignals;

enum class QuitWhileRecordingDecision { allow, refuse, offerQuitAnyway };

// The case name ("allow", "refuse", "offerQuitAnyway").
QString rawText(QuitWhileRecordingDecision decision);

// Where a quit request came from.
enum class QuitEntry {
    // A quit asked for from outside over the session bus.
    quitEvent,
    // Ctrl+Q, the menu's and the tray's Quit, the relaunches.
    terminateAction,
    // SIGTERM, SIGINT or SIGHUP, as delivered on the GUI thread.
    sigterm,
    // The session manager asks before the session ends.
    sessionLogout,
};

struct QuitDependencies {
    // Whether the app-wide state records; empty or false when the state is gone.
    std::function<bool()> isRecording;
    // The library's termination flush; false only when a save was needed
    // and failed (no state, or nothing to save, is true).
    std::function<bool()> flushLibraryForTermination;
    MeetingControl& meetings;
    OsFeatures& osFeatures;
    Clock& clock;
    DialogService& dialogs;
    FloatingRecorderControl& floatingRecorder;
    SoundCues& soundCues;
    LocalApiControl& localApi;
    SettingsStore& settings;
    // Its sentinels of this process are cleared right before the exit.
    DeviceMemoryUtil& deviceMemory;
    MainThreadWatchdog& watchdog;
    InFlightEditFlusher& editFlusher;
    // While an update installs, the terminate action exits without a decision.
    std::function<bool()> isInstallingUpdate;
    bool hostedByTestRunner = false;
    // Ends the process; empty means _exit.
    std::function<void(int status)> exitProcess;
    // Sources of quit requests that installTerminationInterceptors connects;
    // either may be null. The ordered exit also stops the instance serving.
    TerminationSignals* terminationSignals = nullptr;
    SingleInstance* singleInstance = nullptr;
    // Stops a running recording and saves its note, then calls `saved` once
    // (also when the stop gave up). Empty: a termination signal during a
    // recording is refused like any other quit.
    std::function<void(std::function<void()> saved)> stopRecordingForTermination = {};
};

// The one quit decision and the ordered exit that every quit request goes
// through. GUI thread only. Nothing here waits: a refused quit shows an alert
// and the request ends; an allowed one ends the process.
class QuitController final : public QObject {
    Q_OBJECT
public:
    static constexpr double kStalledStopTransactionSeconds = 20.0;

    explicit QuitController(QuitDependencies dependencies, QObject* parent = nullptr);
    ~QuitController() override;

    // Once; connects the termination signals, the session-bus quit and the
    // session manager's commit request. Nothing under a test host.
    void installTerminationInterceptors();

    QuitWhileRecordingDecision evaluateQuitDecision();
    // Returns the decision taken (allow for the update-install shortcut).
    // On allow the process ends before this returns, except for a
    // termination signal during a recording or a meeting (or the session's
    // end during a meeting): it is stopped and saved first, and the exit
    // follows.
    QuitWhileRecordingDecision performQuit(QuitEntry entry);
    // Shows the refusal alert, or the stalled-meeting alert, once the caller
    // has returned to the event loop.
    void presentQuitAlert(bool stalled);
    void quitAnyway();
    void tearDownWindowsAndMeeting();
    // Whether the library holds everything (a throwing flush counts as
    // failed); when it does not, the open edits' drafts are left in a file.
    bool runTerminationFlush();
    // The ordered exit, with status 0 only when the library's save
    // succeeded; does not return unless the exit function does.
    void finishQuitAndExit(bool markWatchdog);
    // The application is being ended by Qt's own termination.
    void applicationWillTerminate();

private:
    void showQuitRefusedAlert();
    void offerQuitAnywayForStalledMeeting();
    void handleSessionCommit(QSessionManager& manager);
    // Whether a recording, and nothing else, keeps the program from quitting.
    bool onlyARecordingBlocks();
    // Whether a meeting starts, records, captures or stops.
    bool aMeetingBlocks();
    void stopRecordingThenExit();
    // Stops the meeting, and a recording that runs beside it, then exits.
    void stopMeetingThenExit();
    void flushEditsKeepingDrafts();
    // The library's save failed: the drafts of the edits the flush committed
    // go into the file of a forced exit.
    void keepOpenEditDraftsOfTheUnsavedExit();

    QuitDependencies m_deps;
    bool m_interceptorsInstalled = false;
    bool m_stoppingForTermination = false;
};
