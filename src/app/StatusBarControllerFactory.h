#pragma once

#include "state/statusbar/StatusBarControl.h"

#include <QString>

#include <functional>
#include <memory>

class AccessibilityManager;
class AudioDevices;
class GlobalHotKeys;
class MicrophoneManager;
class StatusBarMeetings;
class StatusItem;
class TimerSource;
class VirevidState;

// The app-wide state's status-bar factory: the state makes its one
// controller during start-up, and the composition root attaches the state
// and the controller's actions first. Without them (a state made before the
// attachment) the null controller stands in. GUI thread.
class StatusBarControllerFactory final : public StatusBarFactory {
public:
    struct Attachment {
        VirevidState& state;
        TimerSource& timers;
        GlobalHotKeys& hotKeys;
        AccessibilityManager& accessibility;
        std::function<void(bool hasAccessibilityPermission)> toggleRecording;
        // None where no desktop shows status items.
        StatusItem* item = nullptr;
        std::function<void()> beep = {};
        // The menu's services; see StatusBarController::Services.
        MicrophoneManager* microphones = nullptr;
        const AudioDevices* audioDevices = nullptr;
        StatusBarMeetings* meetings = nullptr;
        std::function<void()> showMainWindow = {};
        std::function<void()> checkForUpdates = {};
        std::function<void()> quit = {};
        QString shortVersion = {};
        QString buildNumber = {};
    };

    void attach(Attachment attachment) { m_attachment = std::make_unique<Attachment>(std::move(attachment)); }
    std::unique_ptr<StatusBarControl> create() override;

private:
    std::unique_ptr<Attachment> m_attachment;
};
