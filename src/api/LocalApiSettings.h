#pragma once

#include "platform/settings/SettingKey.h"

#include <QString>

// The local API's settings keys, each declared once with its type and default.
namespace LocalApiSettings {

// The local API should run; read at launch and by the server's start.
inline const SettingKey<bool> localAPIEnabled{QStringLiteral("localAPIEnabled"), false};

} // namespace LocalApiSettings
