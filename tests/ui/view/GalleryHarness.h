#pragma once

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// The design kit's gallery in a window of its own, with the appearance the
// application would install: the theme over fake settings and desktop, and
// display preferences the test switches.
class GalleryHarness {
public:
    explicit GalleryHarness(const QString& file = QStringLiteral(MURMUR_SOURCE_DIR "/tests/ui/view/gallery/DesignGallery.qml"))
        : view(std::make_unique<QQuickView>()) {
        // As the application's window system does: the modules' QML lives there.
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        WindowAppearance::installFollowingTheme(*view, theme, display);
        view->setResizeMode(QQuickView::SizeViewToRootObject);
        view->setSource(QUrl::fromLocalFile(file));
        EXPECT_EQ(view->status(), QQuickView::Ready) << errors().toStdString();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }
    // Lets the layouts and positioners place everything after a change.
    void settle() { EXPECT_TRUE(QQuickTest::qWaitForPolish(view.get())); }
    ~GalleryHarness() { view.reset(); }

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
    void setDark(bool dark) {
        theme.setCurrentTheme(dark ? AppTheme::dark : AppTheme::light);
        settle();
    }
    void setRootProperty(const char* name, const QVariant& value) {
        root()->setProperty(name, value);
        settle();
    }

    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    std::unique_ptr<QQuickView> view;
};
