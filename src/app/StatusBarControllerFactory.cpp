#include "app/StatusBarControllerFactory.h"

#include "core/Log.h"
#include "voicetyping/AccessibilityManager.h"
#include "ui/statusbar/StatusBarController.h"

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<StatusBarControl> StatusBarControllerFactory::create() {
    if (!m_attachment) {
        logLine(u"StatusBarController"_s, u"no state attached; the status item is off"_s);
        return std::make_unique<NullStatusBarControl>();
    }
    AccessibilityManager& accessibility = m_attachment->accessibility;
    return std::make_unique<StatusBarController>(StatusBarController::Services{
        .state = m_attachment->state,
        .timers = m_attachment->timers,
        .hotKeys = m_attachment->hotKeys,
        .hasAccessibilityPermission = [&accessibility] { return accessibility.hasAccessibilityPermission(); },
        .toggleRecording = m_attachment->toggleRecording,
        .item = m_attachment->item,
        .beep = m_attachment->beep,
        .microphones = m_attachment->microphones,
        .audioDevices = m_attachment->audioDevices,
        .meetings = m_attachment->meetings,
        .showMainWindow = m_attachment->showMainWindow,
        .checkForUpdates = m_attachment->checkForUpdates,
        .quit = m_attachment->quit,
        .shortVersion = m_attachment->shortVersion,
        .buildNumber = m_attachment->buildNumber,
    });
}
