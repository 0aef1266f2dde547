#pragma once

#include "ui/mainwindow/MainWindowFixture.h"
#include "ui/mainwindow/WindowContentHarness.h"
#include "ui/view/QuickViewHarness.h"

// The main window's content in a window of its own, over every view model
// the application gives it, with the state and the platform as fakes. The
// model is loaded unless a test says otherwise. The window goes first; an
// interceptor given sees the window's engine from its first file on, and must
// outlive the harness.
struct ContentViewHarness : QuickViewHarness {
    explicit ContentViewHarness(QSize size = {1000, 700}, bool modelLoaded = true,
                                QQmlAbstractUrlInterceptor* interceptor = nullptr) {
        urlInterceptor = interceptor;
        content.state->setModelLoaded(modelLoaded);
        loadUi(QStringLiteral("main/ContentView.qml"), content.contentViewProperties(), size);
        // As the window system reports the window shown.
        content.mainWindow->windowAppeared();
        settle();
    }
    ~ContentViewHarness() { view.reset(); }

    // The first item of that name in the item tree, or null (a failure
    // unless `expected` is false).
    QQuickItem* item(const QString& name, bool expected = true) const {
        const QList<QQuickItem*> found = items(name);
        if (expected) {
            EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        }
        return found.isEmpty() ? nullptr : found.front();
    }
    MainWindowViewModel& window() const { return *content.mainWindow; }

    WindowContentHarness content;
    StateNotes notes{*content.state};
};
