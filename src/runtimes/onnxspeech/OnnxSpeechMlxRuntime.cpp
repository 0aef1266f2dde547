/*
 * Answers the MLX availability question by asking the speech runner.
 */
#include "runtimes/onnxspeech/OnnxSpeechMlxRuntime.h"

#include "runtimes/onnxspeech/SpeechRunner.h"

bool OnnxSpeechMlxRuntime::isAvailable() const {
    return m_runner.isAvailable();
}
