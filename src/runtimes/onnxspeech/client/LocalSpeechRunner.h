#pragma once

#include "runtimes/onnxspeech/SpeechRunner.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProtocol.h"

#include <QString>

#include <chrono>

struct SpeechRunnerBounds {
    // A large model read from a slow disk into a loaded machine's memory.
    std::chrono::milliseconds load = std::chrono::minutes(10);
    // A transcription gets this much and the audio's length times the
    // factor: a slow machine with two cores runs the large model well
    // under ten times slower than real time.
    std::chrono::milliseconds transcription = std::chrono::minutes(5);
    int transcriptionPerAudioSecond = 20;
};

// Runs each model in its own murmurscribe-speech-runner process, found
// beside the program's executable. Each load and each transcription has a
// bound sized for real models on slow machines: past it the runner counts as
// hung, is killed and the call fails as timedOut.
class LocalSpeechRunner final : public SpeechRunner {
public:
    explicit LocalSpeechRunner(QString runnerProgram = defaultRunnerProgram(), SpeechRunnerBounds bounds = {});

    // murmurscribe-speech-runner beside the program's executable.
    static QString defaultRunnerProgram();

    bool isAvailable() const override { return true; }
    std::unique_ptr<LoadedSpeechModel> loadSenseVoice(const SenseVoiceOnnxOptions& options) override;
    std::unique_ptr<LoadedSpeechModel> loadQwen3Asr(const Qwen3AsrOnnxOptions& options) override;

private:
    std::unique_ptr<LoadedSpeechModel> load(SpeechRunnerFrameKind kind, const QByteArray& options,
                                            QStringView engine);

    QString m_program;
    SpeechRunnerBounds m_bounds;
};
