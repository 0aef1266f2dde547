#pragma once

#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/FnLatencyTrace.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAccessibilityTrust.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeSystemSleepEvents.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "fakes/platform/keyboard/FakeKeyEventPoster.h"
#include "fakes/platform/keyboard/FakeKeyEventTap.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <optional>

// The Accessibility manager and the key monitor over fakes, wired as the
// program wires them, on fake time. Queued hops run in drain(); advance()
// drains before and after moving the clock.
struct KeyMonitorRig {
    FakeClock clock;
    FakeSettingsStore settings;
    FakeAccessibilityTrust trust;
    FakeKeyEventPoster poster;
    FakeRunningApplications applications;
    FakeKeyEventTap tap;
    FakeSystemSleepEvents sleepEvents;
    FnLatencyTrace latencyTrace{clock};
    LogCapture log;
    std::unique_ptr<AccessibilityManager> manager;
    std::unique_ptr<FnKeyMonitor> monitor;
    // "down", "up@<uptime>", "chord:<key>:<before_feedback|after_feedback>".
    QStringList callbacks;

    explicit KeyMonitorRig(std::optional<ModifierTriggerKey> storedKey = std::nullopt, bool trusted = true) {
        trust.trusted = trusted;
        if (storedKey)
            settings.seed(QStringLiteral("holdToRecordTriggerKey"), modifierTriggerKeyRawText(*storedKey));
        ApplicationBundleInfo bundle;
        bundle.shortVersion = QStringLiteral("2.1");
        bundle.buildVersion = QStringLiteral("40");
        manager = std::make_unique<AccessibilityManager>(
            AccessibilityManager::Services{trust, poster, applications, settings, clock, bundle});
        monitor = std::make_unique<FnKeyMonitor>(
            FnKeyMonitor::Services{tap, *manager, sleepEvents, settings, clock, clock, latencyTrace});
        manager->setKeyMonitor(monitor.get());
        monitor->onFnKeyDown = [this] { callbacks.append(QStringLiteral("down")); };
        monitor->onFnKeyUp = [this](double uptime) { callbacks.append(QStringLiteral("up@%1").arg(uptime)); };
        monitor->onFnChordDetected = [this](const QString& key, bool after) {
            callbacks.append(QStringLiteral("chord:%1:%2").arg(key, after ? QStringLiteral("after_feedback")
                                                                           : QStringLiteral("before_feedback")));
        };
        drain();
    }

    ~KeyMonitorRig() {
        monitor.reset();
        manager.reset();
        drain();
    }

    static void drain() {
        // A hop may queue the next one.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents();
    }

    void advance(double seconds) {
        drain();
        clock.advance(seconds);
        drain();
    }

    // Starts the monitor and forgets the start's lines.
    void startMonitor() {
        monitor->start();
        drain();
        log.clear();
    }

    // A flags-changed event as the tap hands it on, delivered with its hop.
    bool send(const KeyTapEvent& event) {
        const bool delivered = tap.send(event);
        drain();
        return delivered;
    }

    QStringList linesStartingWith(const QString& prefix) const {
        QStringList matching;
        for (const QString& line : log.lines())
            if (line.startsWith(prefix))
                matching.append(line);
        return matching;
    }
};

inline KeyTapEvent flagsChanged(quint16 keyCode, quint64 flags) {
    KeyTapEvent event;
    event.type = KeyTapEvent::Type::flagsChanged;
    event.keyCode = keyCode;
    event.flags = flags;
    return event;
}

inline KeyTapEvent keyDown(quint16 keyCode, quint64 flags) {
    KeyTapEvent event = flagsChanged(keyCode, flags);
    event.type = KeyTapEvent::Type::keyDown;
    return event;
}

// A media key of the auxiliary control buttons; state 0x0A is its press,
// 0x0B its release.
inline KeyTapEvent mediaKey(int key, int state, int subtype = 8) {
    KeyTapEvent event;
    event.type = KeyTapEvent::Type::systemDefined;
    event.subtype = subtype;
    event.data1 = (qint64(key) << 16) | (qint64(state) << 8);
    return event;
}
