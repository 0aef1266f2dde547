#pragma once

#include "core/LocalizedText.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The program's five actions that other programs may run: on the session
// bus all five, in the launcher's menu the four that need no answer.
enum class DesktopAction {
    startRecording,
    stopRecording,
    startMeetingRecording,
    stopMeetingRecording,
    getLatestTranscript,
};

// "start-recording", "stop-recording", "start-meeting-recording",
// "stop-meeting-recording", "get-latest-transcript".
QString desktopActionId(DesktopAction action);
// Only the exact ids.
std::optional<DesktopAction> desktopActionFromId(QStringView id);
// The launcher's entries, in menu order: the four recording actions.
const std::vector<DesktopAction>& launcherActions();
// The action's name as menus and the bus's callers show it.
const LocalizedText& desktopActionTitle(DesktopAction action);
// A freedesktop icon name for the launcher's entry.
QString desktopActionIcon(DesktopAction action);
