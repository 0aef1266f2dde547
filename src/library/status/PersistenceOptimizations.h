#pragma once

#include "platform/settings/SettingKey.h"

// The one switch that turns the persistence optimisations (file-existence
// cache, incremental encoding, durable writes) off. The setting is read once
// per process: the composition root reads it at start-up and hands it here,
// before anything asks.
class PersistenceOptimizations {
public:
    static const SettingKey<bool>& disabledSetting();
    static bool enabled();
    static void setDisabled(bool disabled);
};
