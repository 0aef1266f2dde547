#pragma once

#include <QStringView>

// The tag of every log line of a meeting's microphone: its capture, track
// writer and route recovery.
inline constexpr QStringView kMicCaptureLogTag = u"MicCapture";
