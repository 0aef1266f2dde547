#pragma once

#include <QString>

// How voice typing waits between the release of its trigger key and the end
// of the recording: a fixed time, or until the speaker has gone quiet.
enum class VoiceTypingTailPolicy { adaptive, fixed };

// What the tail-grace wait of the microphone recorder ended on.
enum class VoiceTypingTailDecision {
    fixed,
    adaptiveQuiet,
    adaptiveMaxActivity,
    adaptiveMaxExternalInput,
    adaptiveMaxRecorderUnavailable,
};

class SettingsStore;

// The tail of one dictation session, fixed when the session started.
struct VoiceTypingTailConfiguration {
    VoiceTypingTailPolicy policy = VoiceTypingTailPolicy::adaptive;
    int minimumMilliseconds = 150;
    int maximumMilliseconds = 300;
    bool operator==(const VoiceTypingTailConfiguration&) const = default;
};

// No stored "voiceTypingTailGraceMilliseconds": adaptive, 150 to 300 ms;
// a stored value: that fixed tail, kept within 80 to 300 ms.
VoiceTypingTailConfiguration readVoiceTypingTailConfiguration(const SettingsStore& settings);

// "fixed", "adaptive_quiet", "adaptive_max_activity",
// "adaptive_max_external_input", "adaptive_max_recorder_unavailable".
QString rawText(VoiceTypingTailDecision decision);
