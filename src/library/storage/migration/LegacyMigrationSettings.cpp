#include "library/storage/migration/LegacyMigrationSettings.h"

#include "platform/settings/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMigratedIDsKey = u"containerMigratedMessageIDs"_s;

} // namespace

QStringList LegacyMigrationSettings::containerMigratedMessageIDs(const SettingsStore& settings) {
    const QVariant stored = settings.value(kMigratedIDsKey);
    if (!stored.isValid())
        return {};
    // A single id may come back from the settings file as a plain string.
    if (stored.typeId() == QMetaType::QString)
        return {stored.toString()};
    return stored.toStringList();
}

void LegacyMigrationSettings::setContainerMigratedMessageIDs(SettingsStore& settings, const QStringList& ids) {
    settings.setValue(kMigratedIDsKey, ids);
}
