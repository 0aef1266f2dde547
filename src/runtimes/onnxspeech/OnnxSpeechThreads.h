#pragma once

#include <QThread>

#include <algorithm>

// The ONNX speech library's compute threads per model: half the cores, at
// most four, so that a transcription leaves the desktop and the recorder room.
inline int onnxSpeechComputeThreads() {
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}
