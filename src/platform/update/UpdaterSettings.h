#pragma once

#include "platform/settings/SettingKey.h"

// The updater's own settings keys.
namespace UpdaterSettings {

inline const SettingKey<bool> automaticallyChecksForUpdates{QStringLiteral("automaticallyChecksForUpdates"), true};
// Seconds since 1970 of the last check that was started, manual or not.
inline const SettingKey<double> lastUpdateCheckTime{QStringLiteral("lastUpdateCheckTime"), 0.0};

} // namespace UpdaterSettings
