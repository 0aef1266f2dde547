#pragma once

#include "platform/settings/SettingKey.h"

#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

// The settings keys of the system speech backend, each declared once.
namespace AppleSpeechSettings {

// Absent, or not a Boolean, counts as on.
inline const SettingKey<bool> appleSpeechTranscriberPreviewEnabled{
    QStringLiteral("appleSpeechTranscriberPreviewEnabled"), true};
// How many installed answers of the capability probe still report the
// locale as downloadable; negative: every one.
inline const SettingKey<qint64> appleSpeechDebugSimulateSupportedProbes{
    QStringLiteral("appleSpeechDebugSimulateSupportedProbes"), 0};
inline const SettingKey<QString> appleSpeechDebugTreatAsEverInstalledLocale{
    QStringLiteral("appleSpeechDebugTreatAsEverInstalledLocale"), QString()};
// The reservation order, oldest first.
inline const SettingKey<QStringList> appleSpeechReservationLRUIdentifiers{
    QStringLiteral("appleSpeechReservationLRUIdentifiers"), {}};

} // namespace AppleSpeechSettings

// The backend's on switch.
bool isAppleSpeechTranscriberPreviewEnabled(const SettingsStore& settings);
// The locale a developer asked to treat as installed earlier in this launch,
// trimmed; none when absent or blank.
std::optional<QString> appleSpeechDebugEverInstalledLocale(const SettingsStore& settings);
