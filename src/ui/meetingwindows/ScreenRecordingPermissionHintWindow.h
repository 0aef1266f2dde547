#pragma once

#include "ui/meetingwindows/ScreenRecordingPermissionHintController.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QQmlEngine;

// The permission hint as a floating QML window 18 px inside the top-right
// corner of the primary screen's free area. GUI thread.
class QuickScreenRecordingPermissionHintWindow final : public QObject, public ScreenRecordingPermissionHintPresenter {
    Q_OBJECT

public:
    struct Services {
        // Loads the view with the program's QML imports; outlives this.
        QQmlEngine& engine;
        // The primary screen's free area, Y downwards; none without a screen.
        std::function<std::optional<QRect>()> primaryAvailableArea;
        // Installs the window's appearance (taken each time it is shown);
        // may be empty.
        std::function<void(QQuickWindow&)> prepare;
    };

    explicit QuickScreenRecordingPermissionHintWindow(Services services, QObject* parent = nullptr);
    ~QuickScreenRecordingPermissionHintWindow() override;

    bool present(std::function<void()> onOpenSettings, std::function<void()> onDismiss) override;
    void withdraw() override;

    // The hint's window while one is shown, for tests and screenshots.
    QQuickWindow* hintWindow() const { return m_window; }

private:
    Services m_services;
    QPointer<QQuickWindow> m_window;
    // Withdrawn windows whose deletion is still to come.
    std::vector<QPointer<QQuickWindow>> m_closingWindows;
};
