#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QQuickWindow;

// The application's top-level windows. The Linux implementation creates a
// QQuickWindow per identifier from a QML file; a window is created once and
// reused (single instance per identifier).
struct WindowSpec {
    QString identifier;   // "MainWindow", "SettingsWindow"
    QString title;
    QUrl source;          // qrc:/Murmurscribe/Ui/...
    QVariantMap initialProperties;
    QSize defaultSize;
    bool centerOnScreen = false;
    // Runs once on the new window, before it is first shown (to install its
    // appearance, say).
    std::function<void(QQuickWindow&)> prepare;
};

class WindowSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowSystem() override = default;

    // The visible frame of the primary screen, none without a screen.
    virtual std::optional<QRect> primaryScreenAvailableGeometry() const = 0;

    // Creates the window when it does not exist yet (at its default size),
    // then shows it. False when the window could not be created.
    virtual bool openWindow(const WindowSpec& spec) = 0;
    virtual bool hasWindow(const QString& identifier) const = 0;
    virtual bool isVisible(const QString& identifier) const = 0;
    // Brings an existing window to the front: restores it when minimised,
    // activates it. False when there is no such window.
    virtual bool raiseWindow(const QString& identifier) = 0;
    virtual std::optional<QRect> windowGeometry(const QString& identifier) const = 0;
    virtual void moveWindow(const QString& identifier, QPoint topLeft) = 0;
    // The visible frame of the screen a window is on.
    virtual std::optional<QRect> availableGeometryOfWindowScreen(const QString& identifier) const = 0;
    virtual void closeWindow(const QString& identifier) = 0;
    // Windows leave the taskbar (the tray icon is then the way back). Applies
    // to current and future windows at once.
    virtual void setSkipTaskbar(bool skip) = 0;
    // Starts loading a window's source (its imports and types) off the GUI
    // thread, so that opening the window later waits only for what is left.
    // A hint: the default does nothing.
    virtual void preloadSource(const QUrl& source) { Q_UNUSED(source) }

Q_SIGNALS:
    // A window became visible (each time it is shown).
    void windowShown(const QString& identifier);
    // The menu key was tapped in a window: Alt pressed and released alone,
    // with no other key, button or focus change in between.
    void menuKeyTapped(const QString& identifier);
};
