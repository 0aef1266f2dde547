#pragma once

#include "platform/settings/SettingKey.h"

#include <QString>

// The settings keys of hold-to-record dictation and its Accessibility grant,
// each declared once.
namespace HoldToRecordSettings {

// Whether hold-to-record dictation is on; the settings, the onboarding and the
// application shell write it.
inline const SettingKey<bool> fnKeyDictationEnabled{QStringLiteral("fnKeyDictationEnabled"), false};
// Raw text of ModifierTriggerKey; X11 never reports Fn, so a fresh profile
// holds Right Control.
inline const SettingKey<QString> holdToRecordTriggerKey{QStringLiteral("holdToRecordTriggerKey"),
                                                        QStringLiteral("rightControl")};
// The build label for which the stale-grant repair last ran; absent until the
// first repair.
inline const SettingKey<QString> accessibilityAutoRepairBuild{
    QStringLiteral("permissionRepair.accessibilityAutoRepairBuild"), QString()};

} // namespace HoldToRecordSettings
