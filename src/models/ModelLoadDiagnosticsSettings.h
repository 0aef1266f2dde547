#pragma once

#include "platform/settings/SettingKey.h"

// The last successful load of each backend and model. The suffixes are the
// full 64 hex digits of `sha256Hex`; nothing ever deletes these keys.
namespace ModelLoadDiagnosticsSettings {

// Seconds (never negative) of the last successful load of this backend,
// model and path identity; suffix of backend + "|" + model + "|" + identity.
inline SettingKey<double> successDuration(const QString& successSuffix) {
    return {QStringLiteral("modelLoadDiagnostics.success.v1.") + successSuffix, 0.0};
}

// The path identity of the last successful load of this backend and model;
// suffix of backend + "|" + model.
inline SettingKey<QString> lastPathIdentity(const QString& modelSuffix) {
    return {QStringLiteral("modelLoadDiagnostics.lastPath.v1.") + modelSuffix, QString()};
}

} // namespace ModelLoadDiagnosticsSettings
