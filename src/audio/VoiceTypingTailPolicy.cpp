#include "audio/VoiceTypingTailPolicy.h"

#include "audio/RecordingSettings.h"
#include "platform/settings/SettingsStore.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString rawText(VoiceTypingTailDecision decision) {
    switch (decision) {
    case VoiceTypingTailDecision::fixed:
        return u"fixed"_s;
    case VoiceTypingTailDecision::adaptiveQuiet:
        return u"adaptive_quiet"_s;
    case VoiceTypingTailDecision::adaptiveMaxActivity:
        return u"adaptive_max_activity"_s;
    case VoiceTypingTailDecision::adaptiveMaxExternalInput:
        return u"adaptive_max_external_input"_s;
    case VoiceTypingTailDecision::adaptiveMaxRecorderUnavailable:
        break;
    }
    return u"adaptive_max_recorder_unavailable"_s;
}

VoiceTypingTailConfiguration readVoiceTypingTailConfiguration(const SettingsStore& settings) {
    if (!settings.contains(RecordingSettings::voiceTypingTailGraceMilliseconds))
        return {};
    // A stored text that is no number reads as 0, as an integer accessor of
    // the stored defaults does, and so becomes the shortest fixed tail.
    const qint64 stored = settings.intValue(RecordingSettings::voiceTypingTailGraceMilliseconds, 0);
    const int milliseconds = static_cast<int>(std::clamp<qint64>(stored, 80, 300));
    return {VoiceTypingTailPolicy::fixed, milliseconds, milliseconds};
}
