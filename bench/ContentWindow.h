#pragma once

#include "FrameTimings.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "text/SearchTextQuery.h"
#include "ui/design/ThemeManager.h"
#include "ui/mainwindow/WindowContentHarness.h"

#include "ui/qml/design/WindowAppearance.h"

#include <QElapsedTimer>

#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

#include <cstdio>

namespace bench {

// Puts the main window's content, over the harness's view models, into
// `view` at 1000×700 in the application's appearance and shows it; false,
// with the errors printed, when it does not load.
inline bool showContentWindow(QQuickView& view, WindowContentHarness& content, ThemeManager& theme,
                              AccessibilityDisplaySettings& display) {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    WindowAppearance::installFollowingTheme(view, theme, display);
    view.setInitialProperties(content.contentViewProperties());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 700);
    view.setSource(QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/main/ContentView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
    }
    view.show();
    return true;
}

// The main window's content in a window of its own, in the application's
// look over fake desktop settings, with its frame clock and the time from
// making it to its first frame.
struct ContentWindow {
    QElapsedTimer sinceMade = started();
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    QQuickView view;
    FrameClock frames{view};
    double firstFrameMs = 0;

    // Shows the content, waits for its first frame and does what the
    // application does once its window shows; false when it does not load.
    bool open(WindowContentHarness& content) {
        if (!showContentWindow(view, content, theme, display))
            return false;
        frames.waitForFrame();
        firstFrameMs = static_cast<double>(sinceMade.nsecsElapsed()) / 1e6;
        content.mainWindow->windowAppeared();
        SearchTextQuery::prepareShared();
        return true;
    }

private:
    static QElapsedTimer started() {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }
};

} // namespace bench
