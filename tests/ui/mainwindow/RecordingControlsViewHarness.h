#pragma once

#include "app/state/StateHarness.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "ui/design/ThemeManager.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// One of the recording or model-loading views in a window of its own, over
// the real state and fakes; the properties it is given arrive as initial
// properties. The window goes before the view models.
struct RecordingControlsViewHarness {
    RecordingControlsViewHarness() = default;

    // `file` as listed in the Ui module ("main/RecordingButton.qml"); `size`
    // resizes the view's root to it, otherwise the view takes the root's size.
    void load(const QString& file, QVariantMap properties, QSize size = {}) {
        loadUrl(QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/") + file), std::move(properties), size);
    }
    void loadUrl(const QUrl& url, QVariantMap properties, QSize size = {}) {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        WindowAppearance::installFollowingTheme(*view, theme, display);
        view->setInitialProperties(properties);
        if (size.isValid()) {
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->resize(size);
        } else {
            view->setResizeMode(QQuickView::SizeViewToRootObject);
        }
        view->setSource(url);
        ASSERT_EQ(view->status(), QQuickView::Ready) << errors().toStdString();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }
    ~RecordingControlsViewHarness() { view.reset(); }

    // The state's changes reach the view model at once; the view lays out
    // on its next polish.
    void settle() {
        runPostedWork();
        if (view) {
            EXPECT_TRUE(QQuickTest::qWaitForPolish(view.get()));
        }
    }
    QQuickItem* root() const { return view ? view->rootObject() : nullptr; }
    template <typename T = QQuickItem>
    T* item(const QString& name) const {
        auto* found = root() ? root()->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString errors() const {
        QStringList lines;
        for (const QQmlError& error : view->errors())
            lines.append(error.toString());
        return lines.join(u'\n');
    }
    QVariant recordingControls() { return QVariant::fromValue(controls.get()); }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeAnnouncer announcer;
    std::unique_ptr<RecordingControlsViewModel> controls =
        std::make_unique<RecordingControlsViewModel>(*state, harness.clock, harness.clock, announcer);
    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{themeSettings, desktop};
    std::unique_ptr<QQuickView> view;
};
