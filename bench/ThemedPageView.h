#pragma once

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdio>

namespace bench {

// A view of the Ui module, 1000 by 700, following a theme of its own as the
// program's windows follow theirs. GUI thread.
struct ThemedPageView {
    // Loads the view at `source` ("qrc:/Murmurscribe/Ui/…") over its view
    // model, given as its `property`; false, with the errors printed, when
    // it does not load.
    bool load(const QString& source, QObject* viewModel, const QString& property = QStringLiteral("viewModel")) {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        WindowAppearance::installFollowingTheme(view, theme, display);
        view.setInitialProperties({{property, QVariant::fromValue(viewModel)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1000, 700);
        view.setSource(QUrl(source));
        if (view.status() == QQuickView::Ready)
            return true;
        for (const QQmlError& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
    }

    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{themeSettings, desktop};
    QQuickView view;
};

} // namespace bench
