/*
 * Builds the recording indicator and the permission hint over one QML engine and fake services,
 * and gives tests the helpers to find, settle and name their controls. Both windows get their look
 * from the same theme settings, desktop and display fakes, so a theme is set before a window is
 * shown. The windows' services refer to the rig's own members, which is why those are declared
 * above them and why the windows are destroyed first.
 */
#pragma once

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/windows/ScreenWindowList.h"
#include "ui/meeting/QtMeetingRecordingPanels.h"
#include "ui/meetingwindows/ScreenRecordingPermissionHintWindow.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>

#include <memory>

// The recording indicator and the permission hint as the program makes
// them: one engine, the floating windows' look taken from the stored theme
// each time they show, no meeting window to place the indicator by.
struct IndicatorRig {
    IndicatorRig() {
        // The engine needs this path before a window loads its QML; both windows are made earlier,
        // by the member initialisers.
        engine.addImportPath(QStringLiteral("qrc:/"));
        themeSettings.seed(QStringLiteral("appTheme"), QStringLiteral("Light"));
    }
    // The windows go while the engine and the fakes they refer to are still alive.
    ~IndicatorRig() {
        panels.reset();
        hint.reset();
    }

    void setDark(bool dark) {
        themeSettings.seed(QStringLiteral("appTheme"), dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    }
    // The returned function keeps a pointer to this rig, so it must not be called after the rig is
    // gone.
    std::function<void(QQuickWindow&)> appearance() {
        return [this](QQuickWindow& window) {
            WindowAppearance::installTakenWhenShown(window, themeSettings, desktop, display);
        };
    }

    // One handled event can post another, hence three turns; polishing then finishes the layout. A
    // null window still gets its events handled.
    static void settle(QQuickWindow* window) {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        if (window)
            QQuickTest::qWaitForPolish(window);
    }
    // Finds a child by object name; a null window gives null, like a name that is not found.
    template <typename T = QQuickItem>
    static T* item(QQuickWindow* window, const QString& name) {
        return window ? window->findChild<T*>(name) : nullptr;
    }
    static QString accessibleName(QObject* object) {
        QAccessibleInterface* face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        return face ? face->text(QAccessible::Name) : QString();
    }

    QQmlEngine engine;
    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    FakeDialogService dialogs;
    NullScreenWindowList noWindows;
    // The primary screen's free area as the hint is placed by.
    std::optional<QRect> hintArea = QRect(0, 30, 1440, 845);
    std::unique_ptr<QtMeetingRecordingPanels> panels = std::make_unique<QtMeetingRecordingPanels>(
        QtMeetingRecordingPanels::Services{engine, dialogs, noWindows, [] { return primaryScreenGeometry(); },
                                           appearance()});
    // The area is read through the lambda at each call, so a test can clear hintArea after the rig
    // is built.
    std::unique_ptr<QuickScreenRecordingPermissionHintWindow> hint =
        std::make_unique<QuickScreenRecordingPermissionHintWindow>(QuickScreenRecordingPermissionHintWindow::Services{
            engine, [this] { return hintArea; }, appearance()});
};
