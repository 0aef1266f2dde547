#pragma once

#include "platform/settings/SettingKey.h"

namespace IndexWriteSettings {

// Read once, when the snapshot cache is first used.
inline const SettingKey<bool> persistenceSnapshotCacheDisabled{QStringLiteral("persistenceSnapshotCacheDisabled"),
                                                               false};

} // namespace IndexWriteSettings
