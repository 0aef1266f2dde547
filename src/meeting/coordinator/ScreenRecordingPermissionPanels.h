#pragma once

#include <QString>

#include <functional>
#include <optional>

// The two Screen Recording panels: the waiting panel of a meeting start that
// waits for the grant, and the re-grant panel after a meeting recorded
// without system audio. The coordinator decides when and with which
// actions; this only shows and closes. Each panel is made fresh every time
// it opens. GUI thread.
class ScreenRecordingPermissionPanels {
public:
    struct RegrantActions {
        std::function<void()> onRegrant;
        std::function<void()> onRestart;
        std::function<void()> onLater;
    };

    virtual ~ScreenRecordingPermissionPanels() = default;
    // A new waiting panel, centred on the primary screen, in front and with
    // the keyboard; `onCancel` is its Cancel Recording button.
    virtual void showScreenRecordingPermissionPanel(std::function<void()> onCancel) = 0;
    // Hides and closes the waiting panel; nothing when none is open.
    virtual void dismissPermissionPanelWindow() = 0;
    // As dismissPermissionPanelWindow, and the panel's content goes before
    // its window: the application is terminating.
    virtual void closePermissionPanel() = 0;
    // A new re-grant panel, centred on the primary screen and in front
    // without taking the keyboard from the application in front.
    // `needsRestart` offers the quit-and-reopen button instead of the
    // re-grant; `headline` replaces the default title.
    virtual void showPermissionRequiredAlert(bool needsRestart, const std::optional<QString>& headline,
                                             RegrantActions actions) = 0;
    // Hides and closes the re-grant panel; nothing when none is open.
    virtual void closeScreenCaptureRegrantPanel() = 0;
};

// No panels: a start that waits for the grant waits without one.
class NullScreenRecordingPermissionPanels final : public ScreenRecordingPermissionPanels {
public:
    void showScreenRecordingPermissionPanel(std::function<void()>) override {}
    void dismissPermissionPanelWindow() override {}
    void closePermissionPanel() override {}
    void showPermissionRequiredAlert(bool, const std::optional<QString>&, RegrantActions) override {}
    void closeScreenCaptureRegrantPanel() override {}
};
