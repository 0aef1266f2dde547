#pragma once

#include "platform/settings/SettingKey.h"

// Keys that only the update feed's address reads (the model and language-
// model managers that write the last two are not built yet).
namespace UpdateFeedSettings {

inline const SettingKey<QString> analyticsDeviceId{QStringLiteral("analyticsDeviceId"), QString()};
inline const SettingKey<QString> selectedLLMModelID{QStringLiteral("selectedLLMModelID"), QString()};
// Raw text of VirevidModel.
inline const SettingKey<QString> selectedVirevidModel{QStringLiteral("selectedVirevidModel"), QString()};

} // namespace UpdateFeedSettings
