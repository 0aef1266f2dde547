/*
 * Watches one modifier key through a listen-only key tap and turns its changes into press, release
 * and chord callbacks. The tap's handlers read the trigger key and chord state under locks, then
 * post the remaining steps to the monitor's event loop. A timer, system wake and application
 * activation lead to selfCheck(), which can stop, rebuild or re-enable the tap. A rebuild is a
 * stop followed by a delayed start, which a newer start() or stop() cancels through
 * m_lifecycleGeneration.
 */
#include "voicetyping/FnKeyMonitor.h"

#include "audio/levels/AudioInputTapSafety.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "platform/power/SystemSleepEvents.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnLatencyTrace.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kSelfCheckInterval{5000};
constexpr std::chrono::milliseconds kRestartDelay{100};
// A key pressed later than this after Fn went down is no chord.
constexpr double kChordWindow = 0.35;
// System-defined events of the auxiliary control buttons (media keys).
constexpr int kAuxiliaryControlButtons = 8;
constexpr qint64 kAuxiliaryKeyDown = 0x0A;

QString displayName(ModifierTriggerKey key) {
    return modifierTriggerKeyDisplayName(key);
}

QString disabledReasonText(KeyEventTap::DisabledReason reason) {
    return reason == KeyEventTap::DisabledReason::timeout ? u"tapDisabledByTimeout"_s : u"tapDisabledByUserInput"_s;
}

} // namespace

// Only loads the stored key; no tap exists until start() succeeds. m_eventTapTriggerKey copies
// m_triggerKey, so the latter has to stay declared first in the class.
FnKeyMonitor::FnKeyMonitor(Services services, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_triggerKey(loadStoredModifierTriggerKey(services.settings)),
      m_eventTapTriggerKey(m_triggerKey),
      m_delayedSteps(services.timers, this) {}

FnKeyMonitor::~FnKeyMonitor() {
    if (m_wakeObserver)
        m_services.sleepEvents.removeListener(*m_wakeObserver);
}

// Gives how much of minimumPressDuration is left for the current Fn press: pressed at 10.0 s and
// asked at 10.1 s, it is that duration less 0.1 s, and never below 0. The trigger key is read
// before the chord lock is taken, so the two locks are not nested.
FnKeyMonitor::ChordSnapshot FnKeyMonitor::chordSnapshot() const {
    ChordSnapshot snapshot;
    snapshot.triggerIsFn = eventTapTriggerKey() == ModifierTriggerKey::fn;
    const double now = m_services.clock.monotonicSeconds();
    const QMutexLocker lock(&m_chordStateLock);
    snapshot.pressSerial = m_chordState.pressSerial;
    if (snapshot.triggerIsFn && m_chordState.pressStartedAt)
        snapshot.remainingGrace = std::max(0.0, *m_chordState.pressStartedAt + minimumPressDuration - now);
    return snapshot;
}

FnChordPressState FnKeyMonitor::chordState() const {
    const QMutexLocker lock(&m_chordStateLock);
    return m_chordState;
}

// Keeps two copies: m_triggerKey for the monitor's own steps and the locked one for tap callbacks.
// Setting the same key again only skips the signal; it is still stored and still restarts a
// running monitor.
void FnKeyMonitor::setTriggerKey(ModifierTriggerKey key) {
    const bool changed = key != m_triggerKey;
    m_triggerKey = key;
    {
        const QMutexLocker lock(&m_triggerKeyLock);
        m_eventTapTriggerKey = key;
    }
    storeModifierTriggerKey(m_services.settings, key);
    if (changed)
        Q_EMIT triggerKeyChanged();
    logLine(u"FnKeyMonitor: Trigger key changed to "_s + displayName(key));
    if (!m_isEnabled)
        return;
    // A restart now would remove the tap that has to report the release, so handlePress() does it
    // after the key is up.
    if (m_isFnKeyPressed) {
        m_needsRestartAfterRelease = true;
        logLine(u"FnKeyMonitor: Deferring restart until key is released");
        return;
    }
    restart();
}

// Counts up the generation even when it returns early, so any call cancels the delayed start of an
// earlier restart(). When the permission or the tap is refused, the monitor stays disabled without
// a self-check timer, and handleAppActivation() can try again.
void FnKeyMonitor::start() {
    ++m_lifecycleGeneration;
    logLine(u"FnKeyMonitor: start() called, isEnabled = "_s + boolText(m_isEnabled) + u", triggerKey = "_s +
            displayName(m_triggerKey));
    if (m_isEnabled) {
        logLine(u"FnKeyMonitor: Already enabled, returning");
        return;
    }
    const bool granted = m_services.accessibility.checkAccessibilityPermission();
    logLine(u"FnKeyMonitor: Accessibility permission = "_s + boolText(granted));
    if (!granted) {
        logLine(u"FnKeyMonitor: No accessibility permission");
        return;
    }
    KeyEventTap::Handlers handlers;
    // The tap is owned here and destroyed before the monitor, so it never
    // calls into a monitor that is gone.
    handlers.onEvent = [this](const KeyTapEvent& event) { handleEvent(event); };
    handlers.onDisabled = [this](KeyEventTap::DisabledReason reason) { handleTapDisabled(reason); };
    std::unique_ptr<KeyEventTap::Tap> tap = m_services.keyEventTap.createListenOnlyTap(std::move(handlers));
    if (!tap) {
        logLine(u"FnKeyMonitor: Failed to create event tap");
        return;
    }
    m_eventTap = std::move(tap);
    m_eventTap->setEnabled(true);
    setEnabled(true);
    startSelfCheckTimer();
    logLine(u"FnKeyMonitor: Started successfully, monitoring "_s + displayName(m_triggerKey) + u" key events"_s);
}

// The generation rises before the check for a stopped monitor: during the pause of a restart() the
// monitor is already disabled, and stop() must still cancel the coming start.
void FnKeyMonitor::stop() {
    ++m_lifecycleGeneration;
    if (!m_isEnabled)
        return;
    if (m_eventTap) {
        m_eventTap->setEnabled(false);
        m_eventTap->invalidate();
        m_eventTap.reset();
    }
    setEnabled(false);
    stopSelfCheckTimer();
    logLine(u"FnKeyMonitor: Stopped");
}

void FnKeyMonitor::restart() {
    logLine(u"FnKeyMonitor: restart() called");
    stop();
    // Read after stop(), which raised it. If stop() made it 7 and another start() or stop() makes
    // it 8 within the delay, the step finds that 7 and 8 differ and starts nothing.
    const quint64 generation = m_lifecycleGeneration;
    m_delayedSteps.after(kRestartDelay, [this, generation] {
        if (m_lifecycleGeneration == generation) {
            m_lastDeferredRestartOutcome = FnDeferredRestartOutcome::started;
            start();
            return;
        }
        m_lastDeferredRestartOutcome = FnDeferredRestartOutcome::skippedSuperseded;
        logLine(u"FnKeyMonitor: restart's deferred start skipped — stop()/start() ran in between");
    });
}

void FnKeyMonitor::startSelfCheckTimer() {
    m_selfCheckTimer = m_services.timers.repeating(kSelfCheckInterval, this, [this] {
        if (m_isEnabled)
            selfCheck(u"timer"_s);
    });
    if (!m_wakeObserver) {
        m_wakeObserver = m_services.sleepEvents.addListener([this](SystemSleepEvents::Event event) {
            if (event == SystemSleepEvents::Event::didWake && m_isEnabled)
                selfCheck(u"wake"_s);
        });
    }
}

void FnKeyMonitor::stopSelfCheckTimer() {
    m_selfCheckTimer.reset();
    if (m_wakeObserver) {
        m_services.sleepEvents.removeListener(*m_wakeObserver);
        m_wakeObserver.reset();
    }
}

// Also the way back for a monitor that is off: the published flag is enough to try, and start()
// makes the live check itself.
void FnKeyMonitor::handleAppActivation() {
    if (m_isEnabled) {
        selfCheck(u"activation"_s);
        return;
    }
    if (m_services.accessibility.hasAccessibilityPermission())
        start();
}

FnEventTapSelfCheckPolicy::Observation FnKeyMonitor::observe() const {
    FnEventTapSelfCheckPolicy::Observation observation;
    observation.monitorEnabled = m_isEnabled;
    observation.tapValid = m_eventTap && m_eventTap->isValid();
    observation.tapEnabled = m_eventTap && m_eventTap->isEnabled();
    observation.publishedPermission = m_services.accessibility.hasAccessibilityPermission();
    return observation;
}

// Asks for the live permission only when something looks wrong, then observes again before
// choosing a repair. The attempt count returns to 0 on a healthy result and survives a restart, so
// a tap that keeps failing is logged ever more rarely.
void FnKeyMonitor::selfCheck(const QString& reason) {
    using Policy = FnEventTapSelfCheckPolicy;
    if (!Policy::needsLiveCheck(observe())) {
        m_consecutiveRepairAttempts = 0;
        return;
    }
    const bool granted = m_services.accessibility.checkAccessibilityPermission();
    const Policy::Action action = Policy::action(observe(), granted);
    if (action == Policy::Action::none) {
        m_consecutiveRepairAttempts = 0;
        return;
    }
    ++m_consecutiveRepairAttempts;
    if (Policy::logsAttempt(m_consecutiveRepairAttempts))
        logLine(u"FnKeyMonitor: "_s + reason + u" check repairing event tap; action="_s + Policy::actionName(action) +
                u" attempt="_s + QString::number(m_consecutiveRepairAttempts));
    switch (action) {
    case Policy::Action::stop:
        logLine(u"FnKeyMonitor: Accessibility not granted (live check); stopping");
        stop();
        break;
    case Policy::Action::rebuild:
        restart();
        break;
    case Policy::Action::reenable:
        // Reached only with a valid tap, since the policy picks rebuild for a missing one, so the
        // pointer is set here.
        m_eventTap->setEnabled(true);
        break;
    case Policy::Action::none:
        break;
    }
}

ModifierTriggerKey FnKeyMonitor::eventTapTriggerKey() const {
    const QMutexLocker lock(&m_triggerKeyLock);
    return m_eventTapTriggerKey;
}

// Switches the tap on at once and posts the rest, since a release during the gap may not have been
// delivered.
void FnKeyMonitor::handleTapDisabled(KeyEventTap::DisabledReason reason) {
    if (!m_eventTap) {
        post([this] { restart(); });
        return;
    }
    logLine(u"FnKeyMonitor: Event tap disabled ("_s + disabledReasonText(reason) + u"); re-enabling"_s);
    m_eventTap->setEnabled(true);
    post([this] { finishPressAfterTapDisabled(); });
}

void FnKeyMonitor::finishPressAfterTapDisabled() {
    // Worked out before the flags are cleared. After a chord m_hasTriggeredDown is already false,
    // so the press ends without a key-up callback.
    const bool owedKeyUp = m_isFnKeyPressed && m_hasTriggeredDown;
    setFnKeyPressed(false);
    m_fnKeyDownTime.reset();
    m_hasTriggeredDown = false;
    {
        const QMutexLocker lock(&m_chordStateLock);
        m_chordState.pressStartedAt.reset();
    }
    if (!owedKeyUp)
        return;
    logLine(u"FnKeyMonitor: Finishing press whose key-up may have been lost");
    if (onFnKeyUp)
        onFnKeyUp(m_services.clock.monotonicSeconds());
}

void FnKeyMonitor::handleEvent(const KeyTapEvent& event) {
    if (!m_services.accessibility.hasAccessibilityPermission()) {
        logLine(u"FnKeyMonitor: Permission revoked, stopping monitor");
        // Posted, because stop() destroys the tap that is delivering this event.
        post([this] { stop(); });
        return;
    }
    const ModifierTriggerKey key = eventTapTriggerKey();
    switch (event.type) {
    case KeyTapEvent::Type::flagsChanged:
        handleFlagsChanged(event, key);
        break;
    case KeyTapEvent::Type::keyDown:
    case KeyTapEvent::Type::systemDefined:
        if (key == ModifierTriggerKey::fn)
            detectChord(event);
        break;
    }
}

// Works out whether the trigger is held and queues the answer even when nothing changed;
// handlePress() drops repeats. For Fn, an event without the secondaryFn flag ends the press,
// whichever key sent it.
void FnKeyMonitor::handleFlagsChanged(const KeyTapEvent& event, ModifierTriggerKey key) {
    const double now = m_services.clock.monotonicSeconds();
    bool held = false;
    switch (key) {
    case ModifierTriggerKey::fn:
        held = (event.flags & KeyEventFlags::secondaryFn) != 0;
        if (!held) {
            const QMutexLocker lock(&m_chordStateLock);
            m_chordState.pressStartedAt.reset();
        }
        break;
    case ModifierTriggerKey::capsLock:
        if (event.keyCode != VirtualKeyCode::capsLock)
            return;
        held = (event.flags & KeyEventFlags::alphaShift) != 0;
        break;
    default:
        // The family flag alone cannot tell the sides apart: the key code
        // must be the trigger's own, and any other modifier's event during
        // the hold ends the press.
        held = (event.flags & modifierTriggerKeyHeldFlag(key)) != 0 && event.keyCode == modifierTriggerKeyCode(key);
        break;
    }
    // The chord state is set here and not in the queued step, so that a key event right after this
    // one already finds the start of the press. The new serial tells this press from earlier ones.
    if (held && !m_isFnKeyPressed) {
        m_services.latencyTrace.begin();
        if (key == ModifierTriggerKey::fn) {
            const QMutexLocker lock(&m_chordStateLock);
            ++m_chordState.pressSerial;
            m_chordState.pressStartedAt = now;
            m_chordState.chordDetected = false;
        }
    }
    // The time taken here travels along, so onFnKeyUp() gets the moment of release and not that of
    // the queue's turn.
    post([this, held, key, now] { handlePress(held, key, now); });
}

// Accepts a plain key with the Fn flag, or a media key press while Fn is held, within 0 to 0.35 s
// of the Fn press: Fn at 10.0 s and a key at 10.2 s make a chord, a key at 10.4 s does not.
void FnKeyMonitor::detectChord(const KeyTapEvent& event) {
    QString keyText;
    bool fnCondition = false;
    if (event.type == KeyTapEvent::Type::keyDown) {
        keyText = QString::number(event.keyCode);
        fnCondition = (event.flags & KeyEventFlags::secondaryFn) != 0;
    } else {
        {
            const QMutexLocker lock(&m_chordStateLock);
            if (!m_chordState.pressStartedAt)
                return;
        }
        // data1 carries the key in bits 16 to 31 and its state in bits 8 to 15: 0x00100A00 has
        // state 0x0A and key 16, which gives "media_16".
        if (event.subtype != kAuxiliaryControlButtons || ((event.data1 >> 8) & 0xFF) != kAuxiliaryKeyDown)
            return;
        keyText = u"media_"_s + QString::number((event.data1 >> 16) & 0xFFFF);
        fnCondition = true;
    }
    const double now = m_services.clock.monotonicSeconds();
    bool afterFeedback = false;
    {
        const QMutexLocker lock(&m_chordStateLock);
        if (!m_chordState.pressStartedAt)
            return;
        const double elapsed = now - *m_chordState.pressStartedAt;
        if (!fnCondition || elapsed < 0 || elapsed > kChordWindow || m_chordState.chordDetected)
            return;
        // One chord per press; the next Fn press clears the mark.
        m_chordState.chordDetected = true;
        afterFeedback = elapsed >= minimumPressDuration;
    }
    post([this, keyText, afterFeedback] { handleChord(keyText, afterFeedback); });
}

// Clearing m_hasTriggeredDown suppresses onFnKeyUp() at the coming release, while m_isFnKeyPressed
// stays true until then. The press was queued earlier, so its handlePress() has already run.
void FnKeyMonitor::handleChord(const QString& keyText, bool afterFeedback) {
    m_hasTriggeredDown = false;
    logLine(u"FnKeyMonitor: Fn+key chord detected (key="_s + keyText + u", phase="_s +
            (afterFeedback ? u"after_feedback"_s : u"before_feedback"_s) + u"); cancelling voice typing trigger"_s);
    if (onFnChordDetected)
        onFnChordDetected(keyText, afterFeedback);
}

void FnKeyMonitor::handlePress(bool held, ModifierTriggerKey key, double uptime) {
    if (held) {
        if (m_isFnKeyPressed)
            return;
        m_services.latencyTrace.logFnLatency(u"main queue arrived (CGEvent→main hop)");
        setFnKeyPressed(true);
        m_fnKeyDownTime = m_services.clock.nowSeconds();
        m_hasTriggeredDown = true;
        logLine(u"FnKeyMonitor: "_s + displayName(key) + u" DOWN"_s);
        if (onFnKeyDown)
            onFnKeyDown();
        return;
    }
    if (!m_isFnKeyPressed)
        return;
    setFnKeyPressed(false);
    const double heldFor = m_fnKeyDownTime ? m_services.clock.nowSeconds() - *m_fnKeyDownTime : 0.0;
    logLine(u"FnKeyMonitor: "_s + displayName(key) + u" UP (held for "_s + doubleDescription(heldFor) + u"s)"_s);
    if (m_hasTriggeredDown && onFnKeyUp)
        onFnKeyUp(uptime);
    m_fnKeyDownTime.reset();
    m_hasTriggeredDown = false;
    // Done last, when the callback has run and the press state is cleared.
    if (m_needsRestartAfterRelease) {
        m_needsRestartAfterRelease = false;
        logLine(u"FnKeyMonitor: Performing deferred restart after key release");
        restart();
    }
}

void FnKeyMonitor::setFnKeyPressed(bool pressed) {
    if (m_isFnKeyPressed == pressed)
        return;
    m_isFnKeyPressed = pressed;
    Q_EMIT isFnKeyPressedChanged();
}

void FnKeyMonitor::setEnabled(bool enabled) {
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

// Goes through the event loop even on the monitor's own thread, so the caller finishes first, and
// Qt discards steps still waiting when the monitor is destroyed.
void FnKeyMonitor::post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}
