#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class DesignPalette;
class QQuickItem;
class QQuickWindow;
class WindowAppearance;

// What a view reads of its window's appearance: `Design.colors.primaryText`,
// `Design.reduceMotion`. Resolved against the window the view is in, and
// again whenever it moves to another window or that window's appearance
// changes; a view in a window without an appearance draws the light look.
class DesignAttached final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("ui/qml/design/DesignPalette.h")
    Q_PROPERTY(DesignPalette* colors READ colors NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY appearanceChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY appearanceChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY appearanceChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY appearanceChanged)
public:
    explicit DesignAttached(QObject* attachee);

    DesignPalette* colors() const;
    bool isDark() const;
    bool reduceMotion() const;
    bool increasedContrast() const;
    bool reduceTransparency() const;

Q_SIGNALS:
    void appearanceChanged();

private:
    void setWindow(QQuickWindow* window);
    void setAppearance(WindowAppearance* appearance);

    QPointer<QQuickWindow> m_window;
    QPointer<WindowAppearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    QMetaObject::Connection m_installConnection;
};

class Design : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Design is only used as an attached property")
    QML_ATTACHED(DesignAttached)
public:
    static DesignAttached* qmlAttachedProperties(QObject* object);
};
