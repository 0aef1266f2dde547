#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQmlEngine;
class QQuickWindow;

// A window made from a QML file whose root is a Window, owned by the caller
// (not the engine); none with the component's errors when the file does not
// load or its root is no window.
struct CreatedQuickWindow {
    std::unique_ptr<QQuickWindow> window;
    QString error;
};

CreatedQuickWindow createQuickWindow(QQmlEngine& engine, const QUrl& source, const QVariantMap& initialProperties);
