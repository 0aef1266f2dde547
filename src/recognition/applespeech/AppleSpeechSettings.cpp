/*
 * Reads two settings through their typed keys, so callers need neither key names nor defaults;
 * trimming comes before the emptiness test, so whitespace alone counts as none.
 */
#include "recognition/applespeech/AppleSpeechSettings.h"

bool isAppleSpeechTranscriberPreviewEnabled(const SettingsStore& settings) {
    return AppleSpeechSettings::appleSpeechTranscriberPreviewEnabled.read(settings);
}

std::optional<QString> appleSpeechDebugEverInstalledLocale(const SettingsStore& settings) {
    const QString locale = AppleSpeechSettings::appleSpeechDebugTreatAsEverInstalledLocale.read(settings).trimmed();
    if (locale.isEmpty())
        return std::nullopt;
    return locale;
}
