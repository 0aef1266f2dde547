#pragma once

#include "platform/settings/SettingKey.h"

#include <QString>

// The settings keys of microphone recordings that more than one component
// reads, each declared once.
namespace RecordingSettings {

// Voice typing asks the microphone recorder for the built-in microphone.
inline const SettingKey<bool> voiceTypingPreferBuiltInMic{QStringLiteral("voiceTypingPreferBuiltInMic"), false};
// A fixed dictation tail in milliseconds; absent: the adaptive tail.
inline const QString voiceTypingTailGraceMilliseconds = QStringLiteral("voiceTypingTailGraceMilliseconds");

} // namespace RecordingSettings
