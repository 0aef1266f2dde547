#include "app/quit/QuitController.h"

#include "api/LocalApiControl.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/SoundCues.h"
#include "core/Clock.h"
#include "core/InFlightEditFlusher.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "meeting/MeetingControl.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/dialogs/DialogService.h"
#include "platform/instance/SingleInstance.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "platform/signals/TerminationSignals.h"
#include "platform/testhost/TestHost.h"
#include "state/hud/FloatingRecorderControl.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#include <memory>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kQuitControllerTag = u"AppDelegate";

// Every user text of the quit alerts.
constexpr LocalizedText kRefusalTitle{"QuitController", "Cannot Quit While Recording",
                                      "Alert title when trying to quit during recording"};
constexpr LocalizedText kRefusalMessage{
    "QuitController", "recording_quit_blocked_message",
    "Alert message when any ordinary, Voice Typing, or meeting recording blocks quit",
    "A recording is in progress. Stop it before quitting Murmurscribe."};
constexpr LocalizedText kRefusalButton{"QuitController", "OK", "OK button"};
constexpr LocalizedText kStalledTitle{
    "QuitController", "meeting_stop_stalled_quit_title",
    "Alert title when a meeting teardown has been running too long and quit is offered anyway",
    "Still Finishing This Meeting"};
constexpr LocalizedText kStalledMessage{
    "QuitController", "meeting_stop_stalled_quit_message",
    "Alert message offering to quit while a meeting teardown is stalled",
    "Murmurscribe is taking longer than expected to finish this meeting. The meeting audio is already saved "
    "— if you quit now, you can rebuild the transcript later with Re-Transcribe."};
constexpr LocalizedText kKeepWaitingButton{
    "QuitController", "meeting_stop_stalled_keep_waiting_button",
    "Default button that dismisses the stalled-meeting quit alert without quitting", "Keep Waiting"};
constexpr LocalizedText kQuitAnywayButton{
    "QuitController", "meeting_stop_stalled_quit_anyway_button",
    "Button that quits the app even though a meeting teardown has not finished", "Quit Anyway"};

constexpr int kQuitAnywayButtonIndex = 1;


// No step of the exit path may keep the process alive or let an exception
// into the event loop; each reports its own outcome.
template <typename Step>
void runStep(QStringView name, Step&& step) {
    try {
        step();
    } catch (...) {
        logLine(kQuitControllerTag, u"quit step failed step=%1"_s.arg(name));
    }
}

} // namespace

QString rawText(QuitWhileRecordingDecision decision) {
    switch (decision) {
    case QuitWhileRecordingDecision::allow: return u"allow"_s;
    case QuitWhileRecordingDecision::refuse: return u"refuse"_s;
    case QuitWhileRecordingDecision::offerQuitAnyway: return u"offerQuitAnyway"_s;
    }
    return {};
}

QuitController::QuitController(QuitDependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    if (!m_deps.exitProcess)
        m_deps.exitProcess = [](int status) { ::_exit(status); };
}

QuitController::~QuitController() = default;

void QuitController::installTerminationInterceptors() {
    if (m_deps.hostedByTestRunner) {
        logSkippedUnderTestHost(u"termination interceptors");
        return;
    }
    if (m_interceptorsInstalled)
        return;
    m_interceptorsInstalled = true;

    if (m_deps.singleInstance)
        connect(m_deps.singleInstance, &SingleInstance::quitRequested, this,
                [this] { performQuit(QuitEntry::quitEvent); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& manager) { handleSessionCommit(manager); });
    if (m_deps.terminationSignals) {
        if (!m_deps.terminationSignals->install())
            logLine(kQuitControllerTag, u"❌ Failed to install the termination signal handlers");
        connect(m_deps.terminationSignals, &TerminationSignals::terminationRequested, this,
                [this](int) { performQuit(QuitEntry::sigterm); });
    }
}

QuitWhileRecordingDecision QuitController::evaluateQuitDecision() {
    const bool recording = m_deps.isRecording && m_deps.isRecording();
    if (!m_deps.osFeatures.meetingCaptureAvailable())
        return recording ? QuitWhileRecordingDecision::refuse : QuitWhileRecordingDecision::allow;

    const std::optional<double> elapsed = m_deps.meetings.stopTransactionElapsed(m_deps.clock.nowSeconds());
    const bool unstopped = m_deps.meetings.hasUnstoppedMeeting();
    const bool capturing = m_deps.meetings.isCapturing();
    if (recording || capturing || unstopped)
        return QuitWhileRecordingDecision::refuse;
    if (!elapsed)
        return QuitWhileRecordingDecision::allow;
    if (*elapsed > kStalledStopTransactionSeconds) {
        logLine(kQuitControllerTag, u"Meeting stop transaction stalled for %1s; offering Quit Anyway"_s.arg(
                          static_cast<qint64>(*elapsed)));
        return QuitWhileRecordingDecision::offerQuitAnyway;
    }
    return QuitWhileRecordingDecision::refuse;
}

QuitWhileRecordingDecision QuitController::performQuit(QuitEntry entry) {
    if (m_stoppingForTermination) {
        // The exit is under way; it must not be cut short while the note saves.
        logLine(kQuitControllerTag,
                u"quit request ignored: the exit waits for the stopped recording or meeting to be saved"_s);
        return QuitWhileRecordingDecision::allow;
    }
    switch (entry) {
    case QuitEntry::terminateAction:
        if (m_deps.isInstallingUpdate && m_deps.isInstallingUpdate()) {
            finishQuitAndExit(false);
            return QuitWhileRecordingDecision::allow;
        }
        break;
    case QuitEntry::sigterm:
        TerminationSignals::clearReceived();
        break;
    case QuitEntry::quitEvent:
    case QuitEntry::sessionLogout:
        break;
    }

    const QuitWhileRecordingDecision decision = evaluateQuitDecision();
    // A signal is no question to the user: a logout or a shutdown sends it
    // and ends the program by force moments later. Refused, the recording
    // would lose its end and its note; so the signal stops it first.
    if (entry == QuitEntry::sigterm && decision == QuitWhileRecordingDecision::refuse &&
        m_deps.stopRecordingForTermination && onlyARecordingBlocks()) {
        stopRecordingThenExit();
        return QuitWhileRecordingDecision::allow;
    }
    // The same for a meeting, also once its stop runs (an alert then would
    // only stack up while the session ends under it), and for the session
    // manager's last call: a meeting is a long recording whose tail a
    // refused logout would leave to the crash recovery.
    if ((entry == QuitEntry::sigterm || entry == QuitEntry::sessionLogout) &&
        decision != QuitWhileRecordingDecision::allow && aMeetingBlocks()) {
        stopMeetingThenExit();
        return QuitWhileRecordingDecision::allow;
    }
    switch (decision) {
    case QuitWhileRecordingDecision::refuse:
        presentQuitAlert(false);
        break;
    case QuitWhileRecordingDecision::offerQuitAnyway:
        presentQuitAlert(true);
        break;
    case QuitWhileRecordingDecision::allow:
        tearDownWindowsAndMeeting();
        finishQuitAndExit(true);
        break;
    }
    return decision;
}

bool QuitController::onlyARecordingBlocks() {
    if (!m_deps.isRecording || !m_deps.isRecording())
        return false;
    return !m_deps.osFeatures.meetingCaptureAvailable() ||
           (!m_deps.meetings.hasUnstoppedMeeting() && !m_deps.meetings.isCapturing());
}

bool QuitController::aMeetingBlocks() {
    if (!m_deps.osFeatures.meetingCaptureAvailable())
        return false;
    return m_deps.meetings.hasUnstoppedMeeting() || m_deps.meetings.isCapturing() ||
           m_deps.meetings.stopTransactionElapsed(m_deps.clock.nowSeconds()).has_value();
}

void QuitController::stopMeetingThenExit() {
    m_stoppingForTermination = true;
    logLine(kQuitControllerTag, u"termination during a meeting: stopping it and saving it as a note before the exit"_s);
    // The exit waits for both, the meeting and a recording beside it.
    auto pending = std::make_shared<int>(1);
    QPointer<QuitController> self(this);
    const auto oneDone = [self, pending] {
        if (--*pending > 0 || !self)
            return;
        self->tearDownWindowsAndMeeting();
        self->finishQuitAndExit(true);
    };
    if (m_deps.stopRecordingForTermination && m_deps.isRecording && m_deps.isRecording()) {
        ++*pending;
        m_deps.stopRecordingForTermination(oneDone);
    }
    m_deps.meetings.stopForTermination(oneDone);
}

void QuitController::stopRecordingThenExit() {
    m_stoppingForTermination = true;
    logLine(kQuitControllerTag, u"termination signal during a recording: stopping it and saving its note before the exit"_s);
    QPointer<QuitController> self(this);
    m_deps.stopRecordingForTermination([self] {
        if (!self)
            return;
        self->tearDownWindowsAndMeeting();
        self->finishQuitAndExit(true);
    });
}

void QuitController::presentQuitAlert(bool stalled) {
    QMetaObject::invokeMethod(
        this,
        [this, stalled] {
            if (stalled)
                offerQuitAnywayForStalledMeeting();
            else
                showQuitRefusedAlert();
        },
        Qt::QueuedConnection);
}

void QuitController::showQuitRefusedAlert() {
    AlertSpec alert;
    alert.title = kRefusalTitle.text();
    alert.message = kRefusalMessage.text();
    alert.buttons = {kRefusalButton.text()};
    alert.style = AlertSpec::Style::warning;
    alert.activateApplication = true;
    m_deps.dialogs.showAlert(alert, [](int) {});
}

void QuitController::offerQuitAnywayForStalledMeeting() {
    AlertSpec alert;
    alert.title = kStalledTitle.text();
    alert.message = kStalledMessage.text();
    alert.buttons = {kKeepWaitingButton.text(), kQuitAnywayButton.text()};
    alert.style = AlertSpec::Style::warning;
    alert.activateApplication = true;
    QPointer<QuitController> self(this);
    m_deps.dialogs.showAlert(alert, [self](int buttonIndex) {
        if (self && buttonIndex == kQuitAnywayButtonIndex)
            self->quitAnyway();
    });
}

void QuitController::quitAnyway() {
    tearDownWindowsAndMeeting();
    finishQuitAndExit(true);
}

void QuitController::tearDownWindowsAndMeeting() {
    runStep(u"close floating recorder", [this] { m_deps.floatingRecorder.closeWindow(); });
    runStep(u"close meeting prompt", [this] { m_deps.meetings.closePrompt(); });
    if (m_deps.osFeatures.meetingCaptureAvailable()) {
        runStep(u"close recording indicator", [this] { m_deps.meetings.closeRecordingIndicatorWindow(); });
        runStep(u"close permission panel", [this] { m_deps.meetings.closePermissionPanel(); });
    }
}

bool QuitController::runTerminationFlush() {
    bool saved = !m_deps.flushLibraryForTermination;
    if (m_deps.flushLibraryForTermination)
        runStep(u"termination flush", [this, &saved] { saved = m_deps.flushLibraryForTermination(); });
    if (saved)
        m_deps.watchdog.markTerminationSaved();
    else
        runStep(u"open edit drafts", [this] { keepOpenEditDraftsOfTheUnsavedExit(); });
    return saved;
}

void QuitController::keepOpenEditDraftsOfTheUnsavedExit() {
    // The flush before the save committed the open edits into notes the
    // save could not store: their words go where a forced exit leaves them,
    // for the next start to give back. Before the steps after the save,
    // which may hang. Counts and an errno only: the words stay in the file.
    const std::optional<MainThreadWatchdog::OpenEditDraftsWritten> written =
        m_deps.watchdog.writeOpenEditDraftsUnlessSaved();
    if (!written)
        return;
    if (written->error != 0)
        logLine(kQuitControllerTag, u"❌ open edit drafts not written count=%1 errno=%2"_s.arg(written->count)
                                        .arg(written->error));
    else
        logLine(kQuitControllerTag, u"open edit drafts written count=%1"_s.arg(written->count));
}

void QuitController::finishQuitAndExit(bool markWatchdog) {
    // Marked before the steps that can block, so that a hung flush or API
    // shutdown still ends in an exit; they get the longer termination window.
    if (markWatchdog) {
        m_deps.watchdog.markQuitRequested();
        m_deps.watchdog.beginTerminationGrace();
    }
    flushEditsKeepingDrafts();
    const bool saved = runTerminationFlush();
    runStep(u"emergency unmute", [this] { m_deps.soundCues.emergencyUnmuteBeforeExit(); });
    runStep(u"local API shutdown", [this] { m_deps.localApi.shutdown(); });
    runStep(u"instance socket removal", [this] {
        if (m_deps.singleInstance)
            m_deps.singleInstance->stopServing();
    });
    if (markWatchdog)
        m_deps.watchdog.endTerminationGrace();
    runStep(u"clear in-flight sentinels",
            [this] { m_deps.deviceMemory.clearOwnInFlightSentinels(); });
    // _exit skips every destructor: what is not written now is lost.
    runStep(u"settings sync", [this] { m_deps.settings.sync(); });
    if (!saved)
        logLine(kQuitControllerTag, u"exiting with status=%1: the library could not be saved"_s.arg(
                          MainThreadWatchdog::kUnsavedExitStatus));
    LogSink::flush();
    m_deps.exitProcess(saved ? 0 : MainThreadWatchdog::kUnsavedExitStatus);
}

void QuitController::applicationWillTerminate() {
    logLine(kQuitControllerTag, u"applicationWillTerminate called");
    if (m_deps.hostedByTestRunner)
        return;
    flushEditsKeepingDrafts();
    runTerminationFlush();
    runStep(u"local API shutdown", [this] { m_deps.localApi.shutdown(); });
    runStep(u"close floating recorder", [this] { m_deps.floatingRecorder.closeWindow(); });
    runStep(u"close meeting prompt", [this] { m_deps.meetings.closePrompt(); });
    if (m_deps.osFeatures.meetingCaptureAvailable()) {
        runStep(u"meeting cleanup", [this] { m_deps.meetings.cleanup(); });
        runStep(u"close recording indicator", [this] { m_deps.meetings.closeRecordingIndicatorWindow(); });
        runStep(u"close permission panel", [this] { m_deps.meetings.closePermissionPanel(); });
    }
}

void QuitController::flushEditsKeepingDrafts() {
    // The flush commits the open edits, the library's save after it stores
    // them: a forced exit in between must still find their drafts.
    m_deps.editFlusher.keepDraftsUntilExit();
    runStep(u"flush in-flight edits", [this] { m_deps.editFlusher.flushAll(); });
}

void QuitController::handleSessionCommit(QSessionManager& manager) {
    const QuitWhileRecordingDecision decision = performQuit(QuitEntry::sessionLogout);
    // Only reached when the quit was refused: keep the session from ending
    // under a running recording when the session manager lets us.
    if (decision != QuitWhileRecordingDecision::allow && manager.allowsInteraction()) {
        manager.cancel();
        manager.release();
    }
}
