#pragma once

#include "platform/settings/SettingKey.h"

#include <QStringList>

namespace ModelSettings {

// Raw text of the selected VirevidModel; absent until the first selection.
inline const SettingKey<QString> selectedVirevidModel{QStringLiteral("selectedVirevidModel"), QString()};
// Installs of the earlier edition's store the user deleted: "virevid:" + raw
// value, "sensevoice", "llm:" + the language model's id. Only ever grows.
inline const SettingKey<QStringList> ignoredLegacyContainerModels{QStringLiteral("ignoredLegacyContainerModels"),
                                                                   QStringList()};

} // namespace ModelSettings
