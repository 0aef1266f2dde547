#pragma once

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "ui/design/ThemeManager.h"
#include "ui/mainwindow/MainWindowFixture.h"
#include "ui/mainwindow/WindowContentHarness.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// The main window's content in a window of its own, over every view model
// the application gives it, with the state and the platform as fakes. The
// model is loaded unless a test says otherwise. The window goes first.
struct ContentViewHarness {
    explicit ContentViewHarness(QSize size = {1000, 700}, bool modelLoaded = true) {
        content.state->setModelLoaded(modelLoaded);
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        WindowAppearance::installFollowingTheme(*view, theme, display);
        view->setInitialProperties({
            {QStringLiteral("viewModel"), QVariant::fromValue(content.mainWindow.get())},
            {QStringLiteral("recording"), QVariant::fromValue(&content.recording)},
            {QStringLiteral("modelLoading"), QVariant::fromValue(&content.modelLoading)},
            {QStringLiteral("importAdmission"), QVariant::fromValue(content.importAdmission.get())},
            {QStringLiteral("recycleBin"), QVariant::fromValue(&content.recycleBin)},
        });
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/main/ContentView.qml")));
        EXPECT_EQ(view->status(), QQuickView::Ready) << errors().toStdString();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // As the window system reports the window shown.
        content.mainWindow->windowAppeared();
        settle();
    }
    ~ContentViewHarness() { view.reset(); }

    // Runs what the state and the view models posted, then lets the view
    // lay out.
    void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(QQuickTest::qWaitForPolish(view.get()));
    }
    // The fake clock's timers that are due, then a settle.
    void advance(std::chrono::milliseconds by) {
        content.harness.clock.advance(by);
        settle();
    }
    void setDark(bool dark) {
        theme.setCurrentTheme(dark ? AppTheme::dark : AppTheme::light);
        settle();
    }

    QQuickItem* root() const { return view->rootObject(); }
    // The items of that name in the window's item tree, which also holds
    // the rows of lists (those have no object parent to find them by).
    QList<QQuickItem*> items(const QString& name) const {
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{view->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name)
                found.append(next);
            pending.append(next->childItems());
        }
        return found;
    }
    // The first item of that name, or null (a failure unless `expected` is false).
    QQuickItem* item(const QString& name, bool expected = true) const {
        const QList<QQuickItem*> found = items(name);
        if (expected) {
            EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        }
        return found.isEmpty() ? nullptr : found.front();
    }
    // Whether the item exists and shows.
    bool shows(const QString& name) const {
        QQuickItem* found = item(name, false);
        return found && found->isVisible() && found->width() > 0 && found->height() > 0;
    }
    QString errors() const {
        QStringList lines;
        for (const QQmlError& error : view->errors())
            lines.append(error.toString());
        return lines.join(u'\n');
    }
    MainWindowViewModel& window() const { return *content.mainWindow; }

    WindowContentHarness content;
    StateNotes notes{*content.state};
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    std::unique_ptr<QQuickView> view;
};
