#include "audio/VoiceTypingTailPolicy.h"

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
