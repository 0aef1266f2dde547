/*
 * Builds the shortcuts page on a real shortcut store and key monitor rig, with fakes for dialogs,
 * keymap and status bar, and records what the page asks of its surroundings. The callbacks handed
 * to the page append to lists or raise counters that tests compare. Registrations are queued, so
 * they show only after the event queue is drained.
 */
#pragma once

#include "FakeKeyboardKeymap.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/ui/FakeStatusBar.h"
#include "state/KeyboardShortcutManager.h"
#include "ui/shortcuts/ShortcutsContentViewModel.h"
#include "voicetyping/DelayedSteps.h"
#include "voicetyping/KeyMonitorRig.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

// The page over the real key monitor and Accessibility grant on fakes, the
// real shortcut store, and a status bar that records what it is asked.
struct ShortcutsPageFixture {
    explicit ShortcutsPageFixture(bool trusted = true, bool withController = true) : rig(std::nullopt, trusted) {
        if (withController)
            controller = statusBar.create();
        remake();
    }
    // The page goes first, while everything it refers to still exists; the drain then runs
    // leftover queued work before the fakes are destroyed.
    ~ShortcutsPageFixture() {
        page.reset();
        KeyMonitorRig::drain();
    }

    // The old page is destroyed before the new one is built. Settings, call lists and counters
    // carry over, as after reopening the page.
    void remake() {
        page.reset();
        page = std::make_unique<ShortcutsContentViewModel>(ShortcutsContentViewModel::Services{
            .settings = rig.settings,
            .shortcuts = shortcuts,
            .monitor = *rig.monitor,
            .accessibility = *rig.manager,
            .trust = rig.trust,
            .bundle = {},
            .dialogs = dialogs,
            .keymap = keymap,
            .taskContext = taskContext,
            .delayedSteps = steps,
            .statusBarController = [this] { return controller.get(); },
            .setKeyboardShortcutsEnabled =
                [this](bool enabled) { stateCalls.append(enabled ? QStringLiteral("on") : QStringLiteral("off")); },
            .installFnKeyHandlers = [this] { ++handlerInstalls; },
            .setHotKeysSuspended = [this](bool suspended) { suspensions.append(suspended); },
            .fnKeyDictationSettingChanged = [this] { ++settingNotices; },
        });
    }

    // The status bar's calls once the queued registrations ran.
    QStringList hotKeyCalls() {
        KeyMonitorRig::drain();
        return statusBar.calls().filter(QStringLiteral("HotKey"));
    }
    // Tells a stored false from a key that was never written, which fnStoredOn() cannot.
    bool stored(const QString& key) const { return rig.settings.contains(key); }
    bool fnStoredOn() const { return rig.settings.boolValue(QStringLiteral("fnKeyDictationEnabled"), false); }
    // One key press while the recorder listens.
    void record(ShortcutRecorderRowModel& row, quint32 x11KeyCode, Qt::KeyboardModifiers modifiers) {
        // The click starts the listening, so it has to come before the key.
        row.recorder()->buttonClicked();
        row.recorder()->handleRecordedKeyDown(x11KeyCode, int(modifiers));
    }

    // Declared first because the shortcut store and the delayed steps are initialised from it.
    KeyMonitorRig rig;
    KeyboardShortcutManager shortcuts{rig.settings};
    FakeDialogService dialogs;
    K keymap;
    QObject taskContext;
    DelayedSteps steps{rig.clock, &taskContext};
    FakeStatusBarFactory statusBar;
    std::unique_ptr<StatusBarControl> controller;
    QStringList stateCalls;
    int handlerInstalls = 0;
    int settingNotices = 0;
    QList<bool> suspensions;
    std::unique_ptr<ShortcutsContentViewModel> page;
};
