#pragma once

#include "ui/mainwindow/WindowContentHarness.h"

#include "ui/qml/design/WindowAppearance.h"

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
    view.setInitialProperties({
        {QStringLiteral("viewModel"), QVariant::fromValue(content.mainWindow.get())},
        {QStringLiteral("recording"), QVariant::fromValue(&content.recording)},
        {QStringLiteral("modelLoading"), QVariant::fromValue(&content.modelLoading)},
        {QStringLiteral("importAdmission"), QVariant::fromValue(content.importAdmission.get())},
        {QStringLiteral("recycleBin"), QVariant::fromValue(&content.recycleBin)},
    });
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

} // namespace bench
