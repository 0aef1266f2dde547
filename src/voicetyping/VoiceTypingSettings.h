#pragma once

#include "platform/settings/SettingKey.h"

#include <QString>

// The settings keys of dictation delivery, each declared once.
namespace VoiceTypingSettings {

// "dictationStartApp" (the default, also for any unknown text) or "frontmostApp".
inline const SettingKey<QString> voiceTypingPasteTarget{QStringLiteral("voiceTypingPasteTarget"),
                                                        QStringLiteral("dictationStartApp")};
inline const SettingKey<bool> voiceTypingSpokenPunctuation{QStringLiteral("voiceTypingSpokenPunctuation"), false};
// Return (or Command+Return, posted as Ctrl+Return) follows the inserted text.
inline const SettingKey<bool> voiceTypingAutoSubmit{QStringLiteral("voiceTypingAutoSubmit"), false};
inline const SettingKey<bool> voiceTypingAutoSubmitUseCommand{QStringLiteral("voiceTypingAutoSubmitUseCommand"), false};
// Read on every use: no dictation preview starts, and a running one ends.
inline const SettingKey<bool> voiceTypingLiveTextDisabled{QStringLiteral("voiceTypingLiveTextDisabled"), false};

} // namespace VoiceTypingSettings
