/*
 * Holds what a panel or toast test needs, so that each test can start from a fresh rig. The
 * presenters and load() make windows over the one engine, and all of them get their look from the
 * same theme and display settings. Time passes for the presenters only when a test advances the
 * clock. The members are declared in order of use: the engine, clock and theme come before the
 * presenters built on them.
 */
#pragma once

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/QuickScreenRecordingPermissionPanels.h"
#include "shell/QuickAppToastPresenter.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <memory>

// The panels and the toast as the program makes them, over one engine, fake
// timers and the appearance the program installs on its windows.
struct PanelRig {
    PanelRig() { engine.addImportPath(QStringLiteral("qrc:/")); }
    // The windows go first, while the engine, clock and theme they use still exist.
    ~PanelRig() {
        panels.reset();
        toasts.reset();
        loaded.reset();
    }

    // The callback captures this, so it must not outlive the rig.
    std::function<void(QQuickWindow&)> appearance() {
        return [this](QQuickWindow& window) { WindowAppearance::installFollowingTheme(window, theme, display); };
    }
    // A panel's view from its QML over a view model the test made.
    QQuickWindow* load(const char* file, QObject* viewModel) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/") + QString::fromLatin1(file)));
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}}));
        // If the QML failed to load or its root is not a window, loaded stays null, the object is
        // deleted here and the caller gets null. Otherwise ownership passes to loaded. The view
        // model stays the test's: one declared after the rig dies before it, so the test must
        // reset loaded itself.
        loaded.reset(qobject_cast<QQuickWindow*>(object.get()));
        if (loaded) {
            object.release();
            WindowAppearance::installFollowingTheme(*loaded, theme, display);
            loaded->show();
        }
        return loaded.get();
    }
    static void settle(QQuickWindow* window) {
        // Handling one event can post others, such as a layout after a text change, so several
        // turns are run before waiting for the polish.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        if (window)
            QQuickTest::qWaitForPolish(window);
    }
    template <typename T = QQuickItem>
    static T* item(QQuickWindow* window, const QString& name) {
        // Null for a missing window as well as for an unknown name, so callers check the result
        // once.
        return window ? window->findChild<T*>(name) : nullptr;
    }

    QQmlEngine engine;
    FakeClock clock;
    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{themeSettings, desktop};
    std::unique_ptr<QuickScreenRecordingPermissionPanels> panels =
        std::make_unique<QuickScreenRecordingPermissionPanels>(engine, clock, appearance());
    std::unique_ptr<QuickAppToastPresenter> toasts =
        std::make_unique<QuickAppToastPresenter>(engine, clock, appearance());
    std::unique_ptr<QQuickWindow> loaded;
};
