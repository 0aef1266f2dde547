#pragma once

#include "platform/settings/SettingKey.h"

// The crash reporter's settings keys.
namespace CrashReporterSettings {

// Absolute paths of reports the user agreed to send that are not sent yet.
inline const SettingKey<QStringList> pendingUploads{QStringLiteral("crashReporter.pendingUploads"), {}};
// Creation time of the newest report already considered, seconds since
// 2001-01-01 UTC; absent before the first check.
inline const SettingKey<double> seenCursor{QStringLiteral("crashReporter.seenCursor"), 0.0};
// version + ":" + declined prompts for that version, or version + ":capped".
inline const SettingKey<QString> declines{QStringLiteral("crashReporter.declines"), {}};
// Time of the last prompt, seconds since 2001-01-01 UTC.
inline const SettingKey<double> lastAskDate{QStringLiteral("crashReporter.lastAskDate"), 0.0};

} // namespace CrashReporterSettings
