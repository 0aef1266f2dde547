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

} // namespace VoiceTypingSettings
