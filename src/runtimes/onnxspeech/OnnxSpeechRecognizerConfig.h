#pragma once

#include "runtimes/onnxspeech/OnnxSpeechCApi.h"

#include <QByteArray>
#include <QString>

#include <deque>

struct Qwen3AsrOnnxOptions;
struct SenseVoiceOnnxOptions;

// A recognizer config for the library together with the strings it points
// to, which must outlive the create call. Moving it keeps the pointers valid
// (the strings' buffers do not move); it is not copied.
struct OnnxSpeechRecognizerConfig {
    sherpa_onnx_c::OfflineRecognizerConfig config{};
    std::deque<QByteArray> strings;

    OnnxSpeechRecognizerConfig();
    OnnxSpeechRecognizerConfig(OnnxSpeechRecognizerConfig&&) = default;
    OnnxSpeechRecognizerConfig& operator=(OnnxSpeechRecognizerConfig&&) = default;
    OnnxSpeechRecognizerConfig(const OnnxSpeechRecognizerConfig&) = delete;
    OnnxSpeechRecognizerConfig& operator=(const OnnxSpeechRecognizerConfig&) = delete;

    // A file path in the file system's encoding, kept with the config.
    const char* path(const QString& path);
    const char* text(const QString& text);

    static OnnxSpeechRecognizerConfig senseVoice(const SenseVoiceOnnxOptions& options);
    static OnnxSpeechRecognizerConfig qwen3Asr(const Qwen3AsrOnnxOptions& options);
};
