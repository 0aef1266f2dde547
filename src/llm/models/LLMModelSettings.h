#pragma once

#include "platform/settings/SettingKey.h"

namespace LLMModelSettings {

// Id of the language model the text services use; absent when none is
// selected. An empty text stored is not a selection and is left alone.
inline const SettingKey<QString> selectedLLMModelID{QStringLiteral("selectedLLMModelID"), QString()};

} // namespace LLMModelSettings
