#pragma once

#include <QByteArrayView>

struct OnnxSpeechResult;

// Reads the library's result JSON: {"lang", "emotion", "event", "text",
// "timestamps": [seconds], "tokens": [texts], ...}. A missing field reads as
// empty; anything but a JSON object, or a field of the wrong type, throws
// OnnxSpeechError (resultUnreadable).
OnnxSpeechResult onnxSpeechResultFromJson(QByteArrayView json);
