#pragma once

#include "app/state/StateHarness.h"
#include "fakes/import/FakeMediaImportControl.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/VoiceOverStateAnnouncer.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// One of the import views in a window of its own, over the admission view
// model with the state, import, dialogs and announcer as fakes. The window
// goes before the view model.
struct ImportAdmissionViewHarness {
    // `file` as listed in the Ui module ("main/ImportDropArea.qml").
    ImportAdmissionViewHarness(const QString& file, QVariantMap properties, QSize size = {},
                               bool importAvailable = true) {
        imports.available = importAvailable;
        admission = std::make_unique<ImportAdmissionViewModel>(
            *state, imports, harness.settings, harness.clock, dialogs, voiceOver,
            ImportAdmissionViewModel::Hooks{
                .isShowingOnboarding = [this] { return onboarding; },
                .showHomeList = [] {},
                .isLibraryInFallbackState = [] { return false; },
            });
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        WindowAppearance::installFollowingTheme(*view, theme, display);
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(admission.get()));
        view->setInitialProperties(properties);
        if (size.isValid()) {
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->resize(size);
        } else {
            view->setResizeMode(QQuickView::SizeViewToRootObject);
        }
        view->setSource(QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/") + file));
        EXPECT_EQ(view->status(), QQuickView::Ready) << errors().toStdString();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }
    ~ImportAdmissionViewHarness() { view.reset(); }

    void settle() { EXPECT_TRUE(QQuickTest::qWaitForPolish(view.get())); }
    QQuickItem* root() const { return view->rootObject(); }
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
    // The drop and import lines, in order.
    QStringList importLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[Drop]") && !line.startsWith(u"[Import]"); });
        return lines;
    }

    TempDir folder;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeMediaImportControl imports;
    FakeDialogService dialogs;
    FakeAnnouncer announcer;
    VoiceOverStateAnnouncer voiceOver{announcer, harness.clock};
    bool onboarding = false;
    LogCapture log;
    std::unique_ptr<ImportAdmissionViewModel> admission;
    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{themeSettings, desktop};
    std::unique_ptr<QQuickView> view;
};
