#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>

struct OnnxSpeechRecognizerConfig;

// A SenseVoice model folder as ONNX files.
struct SenseVoiceOnnxOptions {
    QString modelFile;
    QString tokensFile;
    // A language code the model knows ("en", "zh", "ja", "ko", "yue") or "auto".
    QString language = QStringLiteral("auto");
    bool inverseTextNormalization = true;
    int threads = 1;
};

// A Qwen3-ASR model folder as ONNX files: three graphs and the tokenizer's folder.
struct Qwen3AsrOnnxOptions {
    QString convFrontEndFile;
    QString encoderFile;
    QString decoderFile;
    QString tokenizerFolder;
    int maxNewTokens = 128;
    int threads = 1;
};

// What the library recognised in one decode. The tags are the model's own
// ("<|en|>", "<|NEUTRAL|>", "<|Speech|>"), empty where the model gives none.
struct OnnxSpeechResult {
    QString text;
    QStringList tokens;
    // Seconds from the start of the samples, one per token where the model
    // gives times, none otherwise.
    QList<double> tokenTimes;
    QString language;
    QString emotion;
    QString event;

    bool operator==(const OnnxSpeechResult&) const = default;
};

// An offline recognizer of the ONNX speech library over one model folder.
// The only class, with its config and result helpers, that calls the
// library; nothing of the library's types leaves it. It prints nothing
// itself, but the library writes to stderr and may end the process on a bad
// model, so it runs in a helper process. Not thread-safe: one decode at a
// time.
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
