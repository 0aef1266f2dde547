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

// "fixed", "adaptive_quiet", "adaptive_max_activity",
// "adaptive_max_external_input", "adaptive_max_recorder_unavailable".
QString rawText(VoiceTypingTailDecision decision);
