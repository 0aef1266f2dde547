#pragma once

#include "meeting/coordinator/ScreenRecordingPermissionPanels.h"

#include <QPointer>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;
class ScreenCaptureRegrantPanelViewModel;
class ScreenRecordingPermissionPanelViewModel;
class TimerSource;

// The two Screen Recording panels as floating Qt Quick tool windows above
// the other windows, centred on the primary screen's visible frame. Each
// opening makes a new window and view model; the window goes before its
// view model. Its close button only hides a panel. GUI thread.
class QuickScreenRecordingPermissionPanels final : public ScreenRecordingPermissionPanels {
public:
    // `prepare` runs on each new window before it is shown (its appearance).
    QuickScreenRecordingPermissionPanels(QQmlEngine& engine, TimerSource& timers,
                                         std::function<void(QQuickWindow&)> prepare = {});
    ~QuickScreenRecordingPermissionPanels() override;

    void showScreenRecordingPermissionPanel(std::function<void()> onCancel) override;
    void dismissPermissionPanelWindow() override;
    void closePermissionPanel() override;
    void showPermissionRequiredAlert(bool needsRestart, const std::optional<QString>& headline,
                                     RegrantActions actions) override;
    void closeScreenCaptureRegrantPanel() override;

    // The open windows, for the tests and the screenshots.
    QQuickWindow* waitingPanel() const { return m_waiting.window.get(); }
    QQuickWindow* regrantPanel() const { return m_regrant.window.get(); }

private:
    template <typename ViewModel>
    struct Panel {
        std::unique_ptr<ViewModel> viewModel;
        std::unique_ptr<QQuickWindow> window;
        void close();
    };

    std::unique_ptr<QQuickWindow> createWindow(const char* source, QObject* viewModel);

    QQmlEngine& m_engine;
    TimerSource& m_timers;
    std::function<void(QQuickWindow&)> m_prepare;
    Panel<ScreenRecordingPermissionPanelViewModel> m_waiting;
    Panel<ScreenCaptureRegrantPanelViewModel> m_regrant;
};
