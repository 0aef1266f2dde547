#pragma once

#include "meeting/capture/ScreenRecordingRelaunch.h"
#include "meeting/coordinator/ScreenRecordingPermissionPanels.h"

#include <QList>

#include <optional>

// Panels that tests look at and press: what was opened with which
// arguments, what was closed, and the actions of the open panels.
class FakeScreenRecordingPermissionPanels final : public ScreenRecordingPermissionPanels {
public:
    struct RegrantPanel {
        bool needsRestart = false;
        std::optional<QString> headline;
    };

    int waitingPanelShows = 0;
    int waitingPanelDismissals = 0;
    int waitingPanelCloses = 0;
    bool waitingPanelOpen = false;
    QList<RegrantPanel> regrantPanels;
    int regrantPanelCloses = 0;
    bool regrantPanelOpen = false;

    void showScreenRecordingPermissionPanel(std::function<void()> onCancel) override {
        ++waitingPanelShows;
        waitingPanelOpen = true;
        m_onCancel = std::move(onCancel);
    }
    void dismissPermissionPanelWindow() override {
        ++waitingPanelDismissals;
        waitingPanelOpen = false;
    }
    void closePermissionPanel() override {
        ++waitingPanelCloses;
        waitingPanelOpen = false;
    }
    void showPermissionRequiredAlert(bool needsRestart, const std::optional<QString>& headline,
                                     RegrantActions actions) override {
        regrantPanels.append({needsRestart, headline});
        regrantPanelOpen = true;
        m_regrant = std::move(actions);
    }
    void closeScreenCaptureRegrantPanel() override {
        ++regrantPanelCloses;
        regrantPanelOpen = false;
    }

    // The buttons of the last panels opened; they stay pressable after a
    // close, as a stale action of a real panel would be.
    void pressCancel() const { m_onCancel(); }
    void pressRegrant() const { m_regrant.onRegrant(); }
    void pressRestart() const { m_regrant.onRestart(); }
    void pressLater() const { m_regrant.onLater(); }

private:
    std::function<void()> m_onCancel;
    RegrantActions m_regrant;
};

// Refuses every relaunch, as a busy application does, and records the tags.
class FakeScreenRecordingRelaunch final : public ScreenRecordingRelaunch {
public:
    QList<QString> tags;
    bool relaunchForScreenRecordingPermission(const QString& logTag) override {
        tags.append(logTag);
        return false;
    }
};
