/*
 * Loads a QML file on the caller's engine, creates its root object with the initial properties and
 * hands over the window, or an error text.
 */
#include "platform/windows/QuickWindowCreation.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::Literals::StringLiterals;

CreatedQuickWindow createQuickWindow(QQmlEngine& engine, const QUrl& source, const QVariantMap& initialProperties) {
    QQmlComponent component(&engine, source, QQmlComponent::PreferSynchronous);
    if (!component.isReady())
        return {nullptr, component.errorString()};
    std::unique_ptr<QObject> object(component.createWithInitialProperties(initialProperties));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window)
        return {nullptr, object ? u"the root is not a Window"_s : component.errorString()};
    // From here only the returned pointer may delete the window; without this the engine's garbage
    // collector could claim it too.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    object.release();
    return {std::unique_ptr<QQuickWindow>(window), {}};
}
