#pragma once

#include <QString>

// The kind of input device a dictation used, as the voice-typing diagnostic
// events report it.
enum class VoiceTypingInputRoute { automatic, builtIn, bluetooth, usb, external };

// The case name: "automatic", "builtIn", "bluetooth", "usb", "external".
QString voiceTypingInputRouteRawText(VoiceTypingInputRoute route);
