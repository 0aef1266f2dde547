#pragma once

#include "core/LocalizedText.h"

// The title of every button that quits and reopens the application: the
// note card's speech recovery, the Screen Recording panels and a meeting
// note's notice. One key, so one declaration.
namespace RestartAppTexts {

inline constexpr LocalizedText kRestartApp{"RestartApp", "apple_speech_restart_app",
                                           "Button: quit and reopen Murmurscribe", "Restart Murmurscribe"};

} // namespace RestartAppTexts
