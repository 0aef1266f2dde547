#pragma once

// The program's side of the speech runner: a helper process of ours that
// loads one ONNX speech model in the library and transcribes what it is
// sent. The library ends or crashes the process on some bad models, so it
// never runs in the program; each of its failures reaches the program as
// one SpeechRunnerFailure.

#include "core/Error.h"
#include "runtimes/onnxspeech/OnnxSpeechModelOptions.h"

#include <memory>
#include <span>

// Why a load or a transcription in the runner did not give a result. Log
// details never hold a path or recognised text.
class SpeechRunnerFailure final : public Error {
public:
    enum class Kind {
        // The build has no runner (no library at build time), or it cannot be started.
        unavailable,
        // The library refused the model: it reported an error, threw or
        // ended the runner while loading (missing metadata, garbage, a
        // truncated file, the wrong engine's file).
        loadFailed,
        // The runner crashed (a signal) while loading.
        loadCrashed,
        // The library reported an error for this audio.
        transcriptionFailed,
        // The runner ended or crashed during this transcription; only this
        // run fails, the next load starts a new runner.
        runnerDied,
        // The runner did not answer within its bound.
        timedOut,
    };

    SpeechRunnerFailure(Kind kind, QString code, QString userText, QString logDetail)
        : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
        setKindIndex(static_cast<int>(kind));
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// One model loaded in its own runner process. Destroying it ends the
// runner. One call at a time; calls block, so engines make them on their
// worker threads, never the GUI thread.
class LoadedSpeechModel {
public:
    virtual ~LoadedSpeechModel() = default;

    // 16 kHz mono samples in [-1, 1]. Throws SpeechRunnerFailure.
    virtual OnnxSpeechResult transcribe(std::span<const float> samples) = 0;
};

// Starts runners. Thread-safe: any thread may load.
class SpeechRunner {
public:
    virtual ~SpeechRunner() = default;

    // Whether this build has a runner at all.
    virtual bool isAvailable() const = 0;
    // Start a runner and load the model in it. Blocking; throws
    // SpeechRunnerFailure.
    virtual std::unique_ptr<LoadedSpeechModel> loadSenseVoice(const SenseVoiceOnnxOptions& options) = 0;
    virtual std::unique_ptr<LoadedSpeechModel> loadQwen3Asr(const Qwen3AsrOnnxOptions& options) = 0;
};
