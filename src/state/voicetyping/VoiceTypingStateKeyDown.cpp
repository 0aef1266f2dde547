// The trigger key's press: the monitor's callbacks, the admission checks of
// a press, the opening of its session and the feedback that waits for the
// chord check. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "meeting/MeetingControl.h"
#include "platform/os/OsFeatures.h"
#include "state/VirevidStateServices.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/recording/RecordingState.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/FnLatencyTrace.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Receives the key monitor's callbacks, moves them onto the event loop and opens a dictation
// session when a press passes the admission checks. Recording starts at once, while the panel and
// sound for an Fn press wait out the chord grace period and are dropped if the press turns out to
// be a chord, is superseded or has ended. Output is muted later still, through a cancellable task
// that the release also cancels. The handlers share the Fn session ID, the recording flag and the
// released session ID, and compare them after each wait because a release or a new press may have
// run meanwhile.
constexpr double kAccessibilityPanelSeconds = 1.5;
constexpr double kBusyPanelSeconds = 1.0;
constexpr std::chrono::milliseconds kFnOutputMuteDelay{650};
// Adding 0.5 before the cast rounds to the nearest millisecond instead of cutting off a product
// such as 149.99. The value is used for the log text only.
constexpr int kChordGraceMilliseconds = static_cast<int>(FnKeyMonitor::minimumPressDuration * 1000 + 0.5);

// Rounds up so that a wait is never shorter than asked for: 0.1205 s is 120.5 ms and becomes 121
// ms.
std::chrono::milliseconds keyDownDelayOf(double seconds) {
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(seconds * 1000)));
}

// Nobody awaits the handlers the monitor's callbacks start; a failure ends in the log.
QCoro::Task<> runFnKeyDownDetached(QPointer<VirevidState> state, FnKeyMonitor::ChordSnapshot press) {
    // The call was queued, so the state may have been destroyed between the posting and this
    // point.
    if (!state)
        co_return;
    try {
        QCoro::Task<void> handling =
            state->voiceTyping().handleFnKeyDown(press.pressSerial, press.triggerIsFn, press.remainingGrace);
        co_await std::move(handling);
    } catch (...) {
        logLine(u"FnKeyMonitor: key-down handling failed: "_s + errorLogValue(std::current_exception()));
    }
}

QCoro::Task<> runFnKeyUpDetached(QPointer<VirevidState> state, double releaseUptime) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> handling = state->voiceTyping().handleFnKeyUp(releaseUptime);
        co_await std::move(handling);
    } catch (...) {
        logLine(u"FnKeyMonitor: key-up handling failed: "_s + errorLogValue(std::current_exception()));
    }
}

QCoro::Task<> runFnChordDetached(QPointer<VirevidState> state, QString key, bool afterFeedback) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> handling = state->voiceTyping().handleFnChord(key, afterFeedback);
        co_await std::move(handling);
    } catch (...) {
        logLine(u"FnKeyMonitor: chord handling failed: "_s + errorLogValue(std::current_exception()));
    }
}

// Runs `step` after the wait while the state exists; an interrupted wait
// counts as elapsed.
QCoro::Task<> afterFnKeyDelay(QPointer<VirevidState> state, TimerSource* timers, std::chrono::milliseconds wait,
                              std::function<void(VirevidState&)> step) {
    try {
        QCoro::Task<> sleeping = sleepOnTimer(*timers, wait);
        co_await std::move(sleeping);
    } catch (...) {
        logLine(u"FnKeyMonitor: a feedback wait failed: "_s + errorLogValue(std::current_exception()));
    }
    if (state)
        step(*state);
}

// Waits out the mute delay and then mutes only if the same session is still recording and its key
// is still down. The shared handle keeps the stop token's source alive for as long as this
// coroutine runs, even after the session has dropped its own reference.
QCoro::Task<> muteOutputLater(QPointer<VirevidState> state, TimerSource* timers, std::shared_ptr<TaskHandle> handle,
                              QUuid sessionID) {
    try {
        QCoro::Task<> sleeping = sleepOnTimer(*timers, kFnOutputMuteDelay, handle->stopToken());
        co_await std::move(sleeping);
    } catch (...) {
        logLine(u"FnKeyMonitor: output mute wait failed"_s);
        co_return;
    }
    // A cancelled wait may end without an exception, so the handle is asked explicitly before
    // anything is muted.
    if (handle->isCancelled() || !state)
        co_return;
    VoiceTypingState& voiceTyping = state->voiceTyping();
    // The recording flag alone would also be true for a later session, hence the comparison of the
    // ID.
    if (!voiceTyping.fnKeyRecordingStarted || voiceTyping.fnSessionID != sessionID)
        co_return;
    // A start that outlasted the hold lets the release pass first; muting
    // then would leave the output muted with nothing to restore it.
    if (voiceTyping.fnReleasedSessionID == sessionID || state->recording().recordingStopInProgress)
        co_return;
    voiceTyping.muteOutputForFnSessionNow();
}

} // namespace

// Each callback only captures its arguments and posts the work, so the monitor is not held up by
// the handlers. The pointer is checked when the callback fires and once more when the posted call
// runs.
void VoiceTypingState::installFnKeyHandlers() {
    FnKeyMonitor& monitor = m_services.keyMonitor;
    FnLatencyTrace* trace = &m_services.latencyTrace;
    QPointer<VirevidState> self(&m_state);
    monitor.onFnKeyDown = [self, trace, &monitor] {
        if (!self)
            return;
        trace->logFnLatency(u"onFnKeyDown callback entered");
        // The snapshot is taken inside the callback, before posting: by the time the handler runs,
        // a newer press could have changed the serial and the remaining grace.
        const FnKeyMonitor::ChordSnapshot press = monitor.chordSnapshot();
        self->postToEventLoop([self, press] { runFnKeyDownDetached(self, press); });
    };
    monitor.onFnChordDetected = [self](const QString& keyText, bool afterFeedback) {
        if (!self)
            return;
        self->postToEventLoop([self, keyText, afterFeedback] { runFnChordDetached(self, keyText, afterFeedback); });
    };
    monitor.onFnKeyUp = [self](double releaseUptime) {
        if (!self)
            return;
        self->postToEventLoop([self, releaseUptime] { runFnKeyUpDetached(self, releaseUptime); });
    };
}

void VoiceTypingState::giveFnFeedback(quint64 pressSerial, bool triggerIsFn, double remainingGrace,
                                      const QString& reason, std::function<void()> present,
                                      std::function<bool()> isStillValid, std::function<void(bool)> onSkipped) {
    // A trigger other than Fn needs no chord check, so the feedback appears immediately and
    // neither isStillValid nor onSkipped is used.
    if (!triggerIsFn) {
        present();
        return;
    }
    // Missing callbacks are replaced by defaults, so the evaluation can call both without testing
    // them.
    deliverDeferredFnFeedback(DeferredFnFeedback{
        .pressSerial = pressSerial,
        .delay = remainingGrace,
        .isStillValid = isStillValid ? std::move(isStillValid) : [] { return true; },
        .reason = reason,
        .onSkipped = onSkipped ? std::move(onSkipped) : [](bool) {},
        .present = std::move(present),
    });
}

// Returns at once; the hide runs later on its own and is skipped if the state no longer exists.
void VoiceTypingState::hideFloatingRecorderAfterDelay(double seconds) {
    FloatingRecorderControl* panel = &m_services.floatingRecorder;
    afterFnKeyDelay(&m_state, &m_services.timers, keyDownDelayOf(seconds), [panel](VirevidState&) { panel->hide(); });
}

// Tests the obstacles in order and returns at the first that applies, so a press gets at most one
// kind of feedback. The permission, model and transcription refusals are also recorded as blocked
// starts; the later ones are only logged. When all checks pass, the session state is set up
// completely before the first wait.
QCoro::Task<void> VoiceTypingState::handleFnKeyDown(quint64 pressSerial, bool triggerIsFn, double remainingGrace) {
    m_services.latencyTrace.logFnLatency(u"MainActor task started");
    // Cleared for every press, so that the release of a refused press is not taken for the end of
    // a session opened by an earlier one.
    fnPressOpenedSession = false;
    // The feedback may run after this handler has returned.
    FloatingRecorderControl* panel = &m_services.floatingRecorder;

    if (!m_services.accessibility.hasAccessibilityPermission()) {
        recordBlockedVoiceTypingStart(u"fn_hold"_s, u"accessibility_denied_at_key_down"_s);
        logLine(u"FnKeyMonitor: Accessibility permission not granted"_s);
        giveFnFeedback(pressSerial, triggerIsFn, remainingGrace, u"accessibility_required"_s, [this, panel] {
            panel->show(FloatingRecorderState::Kind::accessibilityRequired);
            hideFloatingRecorderAfterDelay(kAccessibilityPanelSeconds);
        });
        co_return;
    }
    if (!m_state.isModelLoaded()) {
        recordBlockedVoiceTypingStart(u"fn_hold"_s, u"model_not_ready_at_key_down"_s);
        giveFnFeedback(pressSerial, triggerIsFn, remainingGrace, u"model_loading"_s, [this, panel] {
            panel->show({FloatingRecorderState::Kind::modelLoading, m_state.modelLoadDiagnosticPhase()});
        });
        logLine(u"FnKeyMonitor: Model not loaded yet, showing loading message"_s);
        co_return;
    }
    if (m_state.isTranscribing()) {
        recordBlockedVoiceTypingStart(u"fn_hold"_s, u"transcription_busy_at_key_down"_s);
        logLine(u"FnKeyMonitor: Transcription in progress, Fn key blocked"_s);
        giveFnFeedback(pressSerial, triggerIsFn, remainingGrace, u"busy"_s, [this, panel] {
            panel->show(FloatingRecorderState::Kind::busy);
            hideFloatingRecorderAfterDelay(kBusyPanelSeconds);
        });
        co_return;
    }
    // The shortcut's own recording is running with its own panel, so the press is only logged and
    // changes nothing visible.
    if (shortcutRecordingInProgress) {
        logLine(u"FnKeyMonitor: Ignoring Fn press — global shortcut recording in progress"_s);
        co_return;
    }
    // A running recording without the Fn flag was started by something else; the press must not
    // touch it.
    if (m_state.isRecording() && !fnKeyRecordingStarted) {
        giveFnFeedback(pressSerial, triggerIsFn, remainingGrace, u"microphone_busy"_s,
                       [panel] { panel->show(FloatingRecorderState::Kind::busy); });
        logLine(u"FnKeyMonitor: Ignoring Fn press — another recorder owns the microphone"_s);
        co_return;
    }
    // Past the previous check the Fn flag must be set if this applies, which means that an earlier
    // Fn session is still starting, recording or finishing. Opening another would overwrite its
    // ID.
    if (m_state.isRecording() || fnKeyRecordingStarted) {
        logLine(u"FnKeyMonitor: Fn press produced no recording — isRecording="_s +
                (m_state.isRecording() ? u"true"_s : u"false"_s) + u", fnKeyRecordingStarted="_s +
                (fnKeyRecordingStarted ? u"true"_s : u"false"_s));
        co_return;
    }

    m_services.latencyTrace.logFnLatency(u"all guards passed, starting session");
    const QUuid session = QUuid::createUuid();
    // The ID and flags are set before toggleRecord is awaited, because the release can be handled
    // during that wait and relies on them to find the session.
    fnSessionID = session;
    fnKeyRecordingStarted = true;
    fnPressOpenedSession = true;
    // The start of the hold; the release subtracts it from the current time to decide whether the
    // recording is too short.
    fnKeyPressTime = m_services.clock.nowSeconds();
    beginVoiceTypingSession(session, u"fn_hold"_s);
    // Read now, so a settings change during the chord grace period does not affect this press.
    const bool playCue = m_state.isSoundEffectsEnabled();
    // The feedback is shown only if this very session is still recording after the grace period.
    // If it is skipped, a start failure stored meanwhile is either shown or dropped, depending on
    // why it was skipped.
    giveFnFeedback(
        pressSerial, triggerIsFn, remainingGrace, u"recording"_s,
        [this, session, playCue] { presentFnRecordingFeedback(session, playCue); },
        [this, session] { return fnKeyRecordingStarted && fnSessionID == session; },
        [this, session](bool suppressed) { resolvePendingStartFailureHUD(suppressed, session); });
    logLine(u"FnKeyMonitor: Starting recording immediately on Fn DOWN (fast format)"_s);

    QPointer<VirevidState> self(&m_state);
    QCoro::Task<void> starting = m_state.recording().toggleRecord(true, session, std::nullopt, true, false);
    co_await std::move(starting);
    if (!self)
        co_return;
    m_services.latencyTrace.logFnLatency(u"toggleRecord awaited and returned");
    // The mute is scheduled only after the start has returned, so its delay counts from here and
    // not from the key press.
    scheduleFnOutputMute(session);
}

// Replaces any pending mute, so at most one is outstanding; the old coroutine still wakes but
// finds its handle cancelled.
void VoiceTypingState::scheduleFnOutputMute(const QUuid& sessionID) {
    if (fnMuteDelayTask)
        fnMuteDelayTask->cancel();
    fnMuteDelayTask.reset();
    // The release may have come while the start was still under way: its
    // unmute has passed, so a mute now would stay.
    if (fnReleasedSessionID == sessionID || m_state.recording().recordingStopInProgress)
        return;
    fnMuteDelayTask = std::make_shared<TaskHandle>();
    muteOutputLater(&m_state, &m_services.timers, fnMuteDelayTask, sessionID);
}

// Muting the system output during a meeting capture is avoided, and the capture is queried only
// where the platform offers it.
void VoiceTypingState::muteOutputForFnSessionNow() {
    if (m_services.osFeatures.meetingCaptureAvailable() && m_services.meetings.isCapturing()) {
        logLine(u"FnKeyMonitor: skipping system mute — meeting recording active"_s);
        return;
    }
    m_services.recording.muteOutputForRecording();
}

// Works in two passes: with a delay left it waits and calls itself again, and with none it
// evaluates at once. A press with 0.1 s of grace left is judged after 100 ms, while one handled
// after the grace has run out is judged immediately.
void VoiceTypingState::deliverDeferredFnFeedback(DeferredFnFeedback feedback) {
    if (feedback.delay > 0) {
        const std::chrono::milliseconds wait = keyDownDelayOf(feedback.delay);
        // Evaluated once, after the wait: a zero delay marks it as due.
        feedback.delay = 0;
        afterFnKeyDelay(&m_state, &m_services.timers, wait, [feedback = std::move(feedback)](VirevidState& state) {
            state.voiceTyping().deliverDeferredFnFeedback(feedback);
        });
        return;
    }
    evaluateDeferredFnFeedback(feedback);
}

// Judges the press by the monitor's present chord state, and the order of the tests matters: a
// newer press is ruled out first, since the other fields would then describe that press. The flag
// passed to onSkipped is true for a superseded press or a chord, where nothing should appear, and
// false for an early release or an ended session, where a start failure still deserves to be
// shown.
void VoiceTypingState::evaluateDeferredFnFeedback(const DeferredFnFeedback& feedback) {
    const FnChordPressState chord = m_services.keyMonitor.chordState();
    const QString prefix = u"FnKeyMonitor: "_s + feedback.reason;
    if (chord.pressSerial != feedback.pressSerial) {
        logLine(prefix + u" feedback skipped — superseded by a newer Fn press"_s);
        feedback.onSkipped(true);
    } else if (chord.chordDetected) {
        logLine(prefix + u" feedback suppressed — Fn chord within "_s + QString::number(kChordGraceMilliseconds) +
                u"ms"_s);
        feedback.onSkipped(true);
    } else if (!chord.pressStartedAt) {
        // No start time means that the key is already up, so a recording panel would arrive too
        // late.
        logLine(prefix + u" feedback skipped — Fn released within chord deferral"_s);
        feedback.onSkipped(false);
    } else if (feedback.isStillValid()) {
        feedback.present();
    } else {
        logLine(prefix + u" feedback skipped — session ended during chord deferral"_s);
        feedback.onSkipped(false);
    }
}

// Runs directly for a trigger other than Fn, otherwise after the chord check. It remembers the
// session whose feedback has been shown, then brings up the panel, the cue and, where there is
// one, the device toast.
void VoiceTypingState::presentFnRecordingFeedback(const QUuid& sessionID, bool playStartCue) {
    fnFeedbackPresentedSessionID = sessionID;
    FloatingRecorderControl& panel = m_services.floatingRecorder;
    panel.show(FloatingRecorderState::Kind::recording);
    m_services.latencyTrace.logFnLatency(u"floating window shown");
    // The recording services never wait for the sound.
    if (playStartCue)
        m_services.recording.playRecordingStartCue();
    if (const std::optional<QString> toast = m_state.recordingDeviceToast()) {
        panel.showDeviceToast(*toast, true);
        // The device is stored as last used only once its toast has been shown, so feedback that
        // was skipped does not mark it as announced.
        if (const std::optional<QString> uid = m_state.recording().pendingRecordingDeviceToastUID)
            m_state.setLastRecordingDeviceId(*uid);
    }
    // Cleared with or without a toast, so that a leftover ID is not carried into the next
    // recording.
    m_state.recording().pendingRecordingDeviceToastUID.reset();
}

// Settles a start failure held back during the chord grace period. If a start fails within that
// time, the session has ended, isStillValid returns false, onSkipped receives false and the stored
// failure is shown here; a detected chord passes true and drops it.
void VoiceTypingState::resolvePendingStartFailureHUD(bool suppressed, const QUuid& sessionID) {
    const auto pending = pendingFnStartFailureHUD.constFind(sessionID);
    if (pending == pendingFnStartFailureHUD.cend())
        return;
    // The shared pointer is copied before the erase, which invalidates the iterator, and the entry
    // is gone before anything is shown, so a failure is settled once.
    const std::shared_ptr<FloatingRecorderState> hudState = *pending;
    pendingFnStartFailureHUD.erase(pending);
    if (suppressed) {
        logLine(u"FnKeyMonitor: start failure HUD suppressed — press was an Fn chord / superseded"_s);
        return;
    }
    if (hudState)
        showStartFailureHUD(*hudState);
}
