#pragma once

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"
#include "support/HangBound.h"

#include <QCoreApplication>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// A QML file in a window of its own, with the appearance the application
// installs on its windows: the theme over fake settings and desktop, and
// display preferences a test switches. A harness that adds view models
// resets `view` first in its destructor, so the window goes before them.
class QuickViewHarness {
public:
    QuickViewHarness() = default;
    ~QuickViewHarness() { view.reset(); }
    QuickViewHarness(const QuickViewHarness&) = delete;
    QuickViewHarness& operator=(const QuickViewHarness&) = delete;

    // `size` sizes the root to the window; without one the window takes the
    // root's size. The window shows and has laid out when this returns.
    void load(const QUrl& url, const QVariantMap& properties = {}, QSize size = {}) {
        view = std::make_unique<QQuickView>();
        // As the application's window system does: the modules' QML lives there.
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        if (urlInterceptor)
            view->engine()->addUrlInterceptor(urlInterceptor);
        WindowAppearance::installFollowingTheme(*view, theme, display);
        view->setInitialProperties(properties);
        if (size.isValid()) {
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->resize(size);
        } else {
            view->setResizeMode(QQuickView::SizeViewToRootObject);
        }
        view->setSource(url);
        EXPECT_EQ(view->status(), QQuickView::Ready) << errors().toStdString();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get(), kHangBoundMs));
        settle();
    }
    // A file of the Ui module, as listed there ("main/HomePage.qml").
    void loadUi(const QString& file, const QVariantMap& properties = {}, QSize size = {}) {
        load(QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/") + file), properties, size);
    }

    static constexpr int kPolishWaitMilliseconds = 60'000;

    // Runs what was posted to the next few turns of the event loop, then lets
    // the layouts and positioners place everything after a change.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        if (view) {
            // The wait ends as soon as the window is polished; its bound is
            // generous because a large page on a loaded machine may take
            // several seconds, which is slow, not wrong.
            EXPECT_TRUE(QQuickTest::qWaitForPolish(view.get(), kPolishWaitMilliseconds));
        }
    }
    void setDark(bool dark) {
        theme.setCurrentTheme(dark ? AppTheme::dark : AppTheme::light);
        settle();
    }
    void setRootProperty(const char* name, const QVariant& value) {
        root()->setProperty(name, value);
        settle();
    }

    QQuickItem* root() const { return view ? view->rootObject() : nullptr; }
    // An item below the root by its object name; a failure when missing.
    template <typename T = QQuickItem>
    T* item(const QString& name) const {
        auto* found = root() ? root()->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The items of that name in the window's item tree, which also holds the
    // rows of lists (those have no object parent to find them by).
    QList<QQuickItem*> items(const QString& name) const {
        QList<QQuickItem*> found;
        if (!view)
            return found;
        QList<QQuickItem*> pending{view->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name)
                found.append(next);
            pending.append(next->childItems());
        }
        return found;
    }
    // Those of them that show (an item kept for later use may be hidden).
    QList<QQuickItem*> shownItems(const QString& name) const {
        QList<QQuickItem*> shown;
        for (QQuickItem* item : items(name)) {
            if (item->isVisible())
                shown.append(item);
        }
        return shown;
    }
    // The first item of that name in the item tree that shows (visible
    // through its parents and not faded out), or a failure.
    QQuickItem* shown(const QString& name) const {
        for (QQuickItem* found : items(name)) {
            if (found->isVisible() && found->opacity() > 0)
                return found;
        }
        ADD_FAILURE() << "nothing shows as " << name.toStdString();
        return nullptr;
    }
    // Whether an item of that name exists in the item tree and shows.
    bool shows(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        return !found.isEmpty() && found.front()->isVisible() && found.front()->width() > 0 &&
               found.front()->height() > 0;
    }
    QString errors() const {
        QStringList lines;
        if (view) {
            for (const QQmlError& error : view->errors())
                lines.append(error.toString());
        }
        return lines.join(u'\n');
    }

    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{themeSettings, desktop};
    std::unique_ptr<QQuickView> view;
    // Sees every address the window's engine resolves, from its first file on.
    QQmlAbstractUrlInterceptor* urlInterceptor = nullptr;
};
