#pragma once

#include "platform/settings/SettingKey.h"

namespace SenseVoiceSettings {

// Computes in fp32 even on GPUs that would take bf16.
inline const SettingKey<bool> forceFloat32{QStringLiteral("senseVoiceForceFloat32"), false};

} // namespace SenseVoiceSettings
