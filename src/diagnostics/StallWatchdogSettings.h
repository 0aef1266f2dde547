#pragma once

#include "platform/settings/SettingKey.h"

// The settings keys of the stall reporter, each declared once.
namespace StallWatchdogSettings {

// A developer's request to block the GUI thread this many seconds once, read
// and removed at the next fifth pong; 0 or absent asks for nothing.
inline const SettingKey<qint64> debugSimulateMainThreadStallSeconds{
    QStringLiteral("debugSimulateMainThreadStallSeconds"), 0};

} // namespace StallWatchdogSettings
