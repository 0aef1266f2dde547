#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct AudioInputDevice;

// The kind of input device a dictation used, as the voice-typing diagnostic
// events report it.
enum class VoiceTypingInputRoute { automatic, builtIn, bluetooth, usb, external };

// The stored text: "automatic", "built_in", "bluetooth", "usb", "external".
QString voiceTypingInputRouteRawText(VoiceTypingInputRoute route);
std::optional<VoiceTypingInputRoute> voiceTypingInputRouteFromRaw(QStringView raw);

// The class of the selected microphone: automatic for the automatic entry,
// otherwise judged by the lower-cased device name, Bluetooth first, then
// built-in, then USB.
VoiceTypingInputRoute voiceTypingInputRouteOf(const AudioInputDevice& selected);
