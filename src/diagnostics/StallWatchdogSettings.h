#pragma once

#include "platform/settings/SettingKey.h"

#include <QStringView>

// The tag of every stall line in the log.
inline constexpr QStringView kStallWatchdogTag = u"StallWatchdog";

// The stall reporter's settings keys, each declared once.
namespace StallWatchdogSettings {

// A developer's request to block the GUI thread this many seconds once, read
// and removed at the next fifth pong; 0 or absent asks for nothing.
inline const SettingKey<qint64> debugSimulateMainThreadStallSeconds{
    QStringLiteral("debugSimulateMainThreadStallSeconds"), 0};

} // namespace StallWatchdogSettings
