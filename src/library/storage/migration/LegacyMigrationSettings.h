#pragma once

#include "platform/settings/SettingKey.h"

#include <QString>
#include <QStringList>

class SettingsStore;

namespace LegacyMigrationSettings {

// The earlier edition's preferences were copied (or there was nothing to copy); never reset.
inline const SettingKey<bool> didMigrateFromSandboxDefaults{QStringLiteral("didMigrateFromSandboxDefaults"), false};
// The fingerprint of the container index the last finished migration handled.
inline const SettingKey<QString> containerMigrationHandledFingerprint{
    QStringLiteral("containerMigrationHandledFingerprint"), QString()};

// Upper-case ids of every note ever merged from the container, sorted, unique.
QStringList containerMigratedMessageIDs(const SettingsStore& settings);
void setContainerMigratedMessageIDs(SettingsStore& settings, const QStringList& ids);

} // namespace LegacyMigrationSettings
