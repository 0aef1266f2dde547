#pragma once

#include "runtimes/onnxspeech/OnnxSpeechModelOptions.h"

#include <memory>
#include <span>

struct OnnxSpeechRecognizerConfig;

// An offline recognizer of the ONNX speech library over one model folder.
// The only class, with its config and result helpers, that calls the
// library; nothing of the library's types leaves it. It prints nothing
// itself, but the library writes to stderr and may end the process on a bad
// model, so it runs in a helper process. Not thread-safe: one decode at a
// time. Design notes: docs/design/onnx-speech.md.
class OnnxSpeechRecognizer {
public:
    static constexpr int kSampleRate = 16000;

    // Throws OnnxSpeechError: versionMismatch for a library of another
    // version, modelUnusable when the library refuses the folder.
    static std::unique_ptr<OnnxSpeechRecognizer> createSenseVoice(const SenseVoiceOnnxOptions& options);
    static std::unique_ptr<OnnxSpeechRecognizer> createQwen3Asr(const Qwen3AsrOnnxOptions& options);

    ~OnnxSpeechRecognizer();
    OnnxSpeechRecognizer(const OnnxSpeechRecognizer&) = delete;
    OnnxSpeechRecognizer& operator=(const OnnxSpeechRecognizer&) = delete;

    // 16 kHz mono samples in [-1, 1]. Throws OnnxSpeechError: inputRejected
    // for more samples than the library takes at once, resultUnreadable.
    OnnxSpeechResult decode(std::span<const float> samples) const;

private:
    struct Impl;
    explicit OnnxSpeechRecognizer(std::unique_ptr<Impl> impl);
    static std::unique_ptr<OnnxSpeechRecognizer> create(const OnnxSpeechRecognizerConfig& config,
                                                        const QString& model);
    std::unique_ptr<Impl> m_impl;
};
