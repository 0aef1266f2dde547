#pragma once

// The plain values that go into and come out of the ONNX speech library:
// what the program tells the speech runner to load and what a decode
// answers. Nothing here needs the library, so the program's side of the
// runner uses them too.

#include <QList>
#include <QString>
#include <QStringList>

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
