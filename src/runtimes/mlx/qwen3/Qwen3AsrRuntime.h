#pragma once

#include "runtimes/mlx/MlxRuntime.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// One stored parameter (weight) of a loaded model: its dotted name and
// element type, in the library's order.
struct Qwen3AsrParameter {
    QString name;
    MlxDType dtype = MlxDType::float32;

    bool operator==(const Qwen3AsrParameter&) const = default;
};

// How one window is generated; the engine uses the same settings for every
// window and both modes.
struct Qwen3AsrGenerationSettings {
    int maxNewTokens = 448;
    QString context;
    // A language name, or none to let the model decide.
    std::optional<QString> language;
    double temperature = 0;
    double repetitionPenalty = 1;
    // The library's own cutting of long audio; a window never exceeds one piece.
    double chunkDurationSeconds = 30;
    double minimumChunkDurationSeconds = 1;
    // How many recent tokens the library's repetition handling looks at.
    int repetitionContextSize = 32;

    bool operator==(const Qwen3AsrGenerationSettings&) const = default;
};

// The library's answer for one window.
struct Qwen3AsrGenerationResult {
    QString text;
    std::optional<QString> language;
    int promptTokens = 0;
    int generationTokens = 0;
    double modelSeconds = 0;

    bool operator==(const Qwen3AsrGenerationResult&) const = default;
};

// One event of a streamed generation: a token's text, the final result, or
// something else the library reports along the way.
struct Qwen3AsrStreamEvent {
    enum class Kind { token, result, other };

    Kind kind = Kind::other;
    QString token;
    Qwen3AsrGenerationResult result;
};

// A running streaming inference session of the library. The final text
// (or the failure) reaches the handler given when the session was made,
// once, from any thread.
class Qwen3AsrStreamingSession {
public:
    using ResultHandler = std::function<void(const QString& text, std::exception_ptr failure)>;

    virtual ~Qwen3AsrStreamingSession() = default;
    // The live input's next 16 kHz mono samples, in order, for a library
    // that does not read the input itself (one that does ignores them).
    virtual void appendAudio(std::span<const float> samples) = 0;
    // No more audio follows: the session goes on to its final result.
    virtual void endInput() = 0;
    // Stops the session; it may still report a failure, or nothing.
    virtual void cancel() = 0;
};

// The Qwen3-ASR 1.7B model loaded by the MLX speech model library. Every
// call is MLX work, made inside the MLX error scope; any may throw MlxError
// or MlxLoaderError. Calls block; the engine makes them on pool threads.
class Qwen3AsrModel {
public:
    virtual ~Qwen3AsrModel() = default;

    virtual std::vector<Qwen3AsrParameter> flattenedParameters() const = 0;
    // One window of 16 kHz mono samples in one call.
    virtual Qwen3AsrGenerationResult generate(std::span<const float> samples,
                                              const Qwen3AsrGenerationSettings& settings) = 0;
    // The same window as a stream: `onEvent` is called on the calling thread
    // for every event, in order, until the stream ends, which it may do
    // without a result. A stop request ends the stream early.
    virtual void generateStream(std::span<const float> samples, const Qwen3AsrGenerationSettings& settings,
                                const std::function<void(const Qwen3AsrStreamEvent&)>& onEvent,
                                std::stop_token stop) = 0;
    // A live streaming session on this model; audio reaches it through the
    // library's own input.
    virtual std::shared_ptr<Qwen3AsrStreamingSession>
    startStreamingSession(const Qwen3AsrGenerationSettings& settings, Qwen3AsrStreamingSession::ResultHandler onResult) = 0;
};

// The library's entry: whether this system can run the model at all, and
// the loader.
class Qwen3AsrRuntime {
public:
    virtual ~Qwen3AsrRuntime() = default;

    // The system gate: false where the model cannot run.
    virtual bool isSupported() const = 0;
    // The build of the library, as the load log names it.
    virtual QString libraryBuildName() const = 0;
    // Reads the model from its folder. Blocking; throws MlxLoaderError for
    // files it cannot use and MlxError for a failure of MLX itself.
    virtual std::shared_ptr<Qwen3AsrModel> loadModel(const QString& folder) = 0;
};

// Stands in where the library is not built: the system gate says no (with
// one log line per process, the first time it is asked) and nothing loads.
class UnavailableQwen3AsrRuntime final : public Qwen3AsrRuntime {
public:
    bool isSupported() const override;
    QString libraryBuildName() const override;
    // Whether this process has written its one line.
    static bool hasLoggedUnavailability();
    // Always MlxLoaderError::runtimeUnavailable.
    std::shared_ptr<Qwen3AsrModel> loadModel(const QString& folder) override;
};
