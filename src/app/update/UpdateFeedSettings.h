#pragma once

#include "platform/settings/SettingKey.h"

// Keys that only the update feed's address reads (the language-model
// manager that writes the last one is not built yet).
namespace UpdateFeedSettings {

inline const SettingKey<QString> analyticsDeviceId{QStringLiteral("analyticsDeviceId"), QString()};
inline const SettingKey<QString> selectedLLMModelID{QStringLiteral("selectedLLMModelID"), QString()};

} // namespace UpdateFeedSettings
