#pragma once

#include "platform/keyboard/KeyEventTap.h"
#include "voicetyping/DelayedSteps.h"
#include "voicetyping/FnEventTapSelfCheckPolicy.h"
#include "voicetyping/ModifierTriggerKey.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccessibilityManager;
class Clock;
class FnLatencyTrace;
class SettingsStore;
class SystemSleepEvents;
class TimerSource;

// The Fn presses the tap has seen; read and written under the monitor's
// chord lock.
struct FnChordPressState {
    quint64 pressSerial = 0;
    // Monotonic seconds at which the current Fn press went down; none while no
    // Fn press is in progress.
    std::optional<double> pressStartedAt;
    bool chordDetected = false;
    bool operator==(const FnChordPressState&) const = default;
};

enum class FnDeferredRestartOutcome { started, skippedSuperseded };

// The hold-to-record key monitor: a listen-only tap on the session's
// keyboard, turned into trigger-key down, up and chord events for the voice
// typing controller, and repaired by a self-check every 5 seconds, on wake
// and on activation. GUI thread; the tap delivers there too, and its
// callback only does the bookkeeping of event time before it hands the event
// on through a queued hop.
class FnKeyMonitor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isFnKeyPressed READ isFnKeyPressed NOTIFY isFnKeyPressedChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(ModifierTriggerKey triggerKey READ triggerKey NOTIFY triggerKeyChanged)

public:
    struct Services {
        KeyEventTap& keyEventTap;
        AccessibilityManager& accessibility;
        SystemSleepEvents& sleepEvents;
        SettingsStore& settings;
        const Clock& clock;
        TimerSource& timers;
        FnLatencyTrace& latencyTrace;
    };

    struct ChordSnapshot {
        quint64 pressSerial = 0;
        bool triggerIsFn = false;
        // Seconds of the chord grace still left of the current Fn press.
        double remainingGrace = 0;
    };

    // The chord grace after an Fn press, before any feedback.
    static constexpr double minimumPressDuration = 0.15;

    explicit FnKeyMonitor(Services services, QObject* parent = nullptr);
    ~FnKeyMonitor() override;

    bool isFnKeyPressed() const { return m_isFnKeyPressed; }
    bool isEnabled() const { return m_isEnabled; }
    ModifierTriggerKey triggerKey() const { return m_triggerKey; }

    ChordSnapshot chordSnapshot() const;
    // The whole record, read under its lock.
    FnChordPressState chordState() const;
    void setTriggerKey(ModifierTriggerKey key);

    void start();
    void stop();
    // A stop now and a start 0.1 s later, unless a start or stop came between.
    void restart();
    void startSelfCheckTimer();
    void stopSelfCheckTimer();
    void handleAppActivation();
    // `reason` is "timer", "wake" or "activation".
    void selfCheck(const QString& reason);

    int consecutiveRepairAttempts() const { return m_consecutiveRepairAttempts; }
    std::optional<FnDeferredRestartOutcome> lastDeferredRestartOutcome() const { return m_lastDeferredRestartOutcome; }

    // Installed by the voice typing controller; called on the GUI thread, at
    // most once per press for down and up, at most once per Fn press for the
    // chord. The key-up carries the release time in monotonic seconds, the
    // chord its key text and whether it came after the feedback grace.
    std::function<void()> onFnKeyDown;
    std::function<void(double releaseUptime)> onFnKeyUp;
    std::function<void(const QString& keyText, bool afterFeedback)> onFnChordDetected;

Q_SIGNALS:
    void isFnKeyPressedChanged();
    void isEnabledChanged();
    void triggerKeyChanged();

private:
    void handleTapDisabled(KeyEventTap::DisabledReason reason);
    void handleEvent(const KeyTapEvent& event);
    void handleFlagsChanged(const KeyTapEvent& event, ModifierTriggerKey key);
    void detectChord(const KeyTapEvent& event);
    void handlePress(bool held, ModifierTriggerKey key, double uptime);
    void handleChord(const QString& keyText, bool afterFeedback);
    void finishPressAfterTapDisabled();
    FnEventTapSelfCheckPolicy::Observation observe() const;
    ModifierTriggerKey eventTapTriggerKey() const;
    void setFnKeyPressed(bool pressed);
    void setEnabled(bool enabled);
    // A queued hop onto the GUI thread, dropped with the monitor.
    void post(std::function<void()> step);

    Services m_services;
    bool m_isFnKeyPressed = false;
    bool m_isEnabled = false;
    ModifierTriggerKey m_triggerKey;
    std::unique_ptr<KeyEventTap::Tap> m_eventTap;
    // Wall-clock seconds of the current press.
    std::optional<double> m_fnKeyDownTime;
    bool m_hasTriggeredDown = false;
    bool m_needsRestartAfterRelease = false;
    // The tap's callback runs on the GUI thread here, so the two locks never
    // contend; they stay so that the tap's records keep their own guard.
    mutable QMutex m_chordStateLock;
    FnChordPressState m_chordState;
    mutable QMutex m_triggerKeyLock;
    ModifierTriggerKey m_eventTapTriggerKey;
    std::unique_ptr<TimerSource::Timer> m_selfCheckTimer;
    std::optional<int> m_wakeObserver;
    int m_consecutiveRepairAttempts = 0;
    quint64 m_lifecycleGeneration = 0;
    std::optional<FnDeferredRestartOutcome> m_lastDeferredRestartOutcome;
    DelayedSteps m_delayedSteps;
};
