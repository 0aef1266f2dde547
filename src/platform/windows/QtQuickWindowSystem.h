#pragma once

#include "platform/windows/WindowSystem.h"

#include <map>
#include <memory>
#include <vector>

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

// The application's windows as QQuickWindows loaded from QML, one per
// identifier, all on one QML engine. GUI thread only.
//
// A window holds pointers into the view models it was given, so it must go
// first: the owner closes the windows or destroys this object before it
// destroys those view models.
class QtQuickWindowSystem final : public WindowSystem {
    Q_OBJECT
public:
    explicit QtQuickWindowSystem(QObject* parent = nullptr);
    ~QtQuickWindowSystem() override;

    // For import paths and image providers, before the first window opens.
    QQmlEngine& engine();

    std::optional<QRect> primaryScreenAvailableGeometry() const override;
    bool openWindow(const WindowSpec& spec) override;
    bool hasWindow(const QString& identifier) const override;
    bool isVisible(const QString& identifier) const override;
    bool raiseWindow(const QString& identifier) override;
    std::optional<QRect> windowGeometry(const QString& identifier) const override;
    void moveWindow(const QString& identifier, QPoint topLeft) override;
    std::optional<QRect> availableGeometryOfWindowScreen(const QString& identifier) const override;
    void closeWindow(const QString& identifier) override;
    void setSkipTaskbar(bool skip) override;
    void preloadSource(const QUrl& source) override;

    // The window itself, for tests and for the few callers that need Qt's
    // own API (transient parents); null when there is none.
    QQuickWindow* window(const QString& identifier) const;

private:
    std::unique_ptr<QQuickWindow> createWindow(const WindowSpec& spec);
    void applySkipTaskbar(QQuickWindow& window, bool mapped);

    // The windows die before the engine that created them (reverse order).
    std::unique_ptr<QQmlEngine> m_engine;
    // Sources loading asynchronously, kept until their window is created.
    std::vector<std::unique_ptr<QQmlComponent>> m_preloads;
    std::map<QString, std::unique_ptr<QQuickWindow>> m_windows;
    bool m_skipTaskbar = false;
    bool m_loggedSkipTaskbarUnsupported = false;
};
