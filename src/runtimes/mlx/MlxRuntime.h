#pragma once

#include <QString>

#include <functional>
#include <optional>

// The device an MLX operation runs on by default.
enum class MlxDevice { gpu, cpu };

// Element types of MLX arrays, named as MLX names them ("float32", ...).
enum class MlxDType { boolean, uint8, uint32, int8, int32, int64, float16, bfloat16, float32 };

QString mlxDTypeName(MlxDType type);
bool isFloatingPoint(MlxDType type);

// The MLX array framework itself, as the MLX engines use it around their
// model library: the device, the error-capturing scope, evaluation of a probe
// array, the buffer cache and its memory figures. Model loading and inference
// are the model runtimes' (SenseVoice, Qwen3-ASR), which run inside the scope.
//
// Calls may block; the engines make them on pool threads, one engine
// operation at a time.
class MlxRuntime {
public:
    virtual ~MlxRuntime() = default;

    // Whether the program has MLX at all; the unavailable runtime answers false.
    virtual bool isAvailable() const = 0;
    // Whether a GPU device exists (never on Linux builds; a scripted runtime
    // can simulate one).
    virtual bool hasGPU() const = 0;
    // The highest Apple GPU family of the default GPU device, none without one.
    virtual std::optional<int> appleGPUFamily() const = 0;

    // Runs `work` with `device` as the default device inside MLX's
    // error-capturing scope: an MLX failure raised during the work, or one
    // queued on the device's stream, is thrown as MlxError instead of ending
    // the process. Other errors of the work pass through unchanged.
    virtual void runInErrorScope(MlxDevice device, const std::function<void()>& work) = 0;
    // Creates and evaluates a one-element int32 array holding `value` on
    // `device`; an error still queued on the device's stream surfaces here
    // as MlxError and is consumed.
    virtual void evaluateProbe(MlxDevice device, int value) = 0;

    // Returns the memory of freed arrays to the system at once.
    virtual void clearCache() = 0;
    virtual qint64 activeMemoryBytes() const = 0;
    virtual qint64 cacheMemoryBytes() const = 0;
};

// MLX's answers where no MLX array lives in this process: no GPU, no
// family, nothing cached. The scope runs its work. Whether the engines may
// run at all is the subclass's.
class InertMlxRuntime : public MlxRuntime {
public:
    bool hasGPU() const override { return false; }
    std::optional<int> appleGPUFamily() const override { return std::nullopt; }
    void runInErrorScope(MlxDevice, const std::function<void()>& work) override { work(); }
    void evaluateProbe(MlxDevice, int) override {}
    void clearCache() override {}
    qint64 activeMemoryBytes() const override { return 0; }
    qint64 cacheMemoryBytes() const override { return 0; }
};

// Stands in where MLX is not built: the scope's model calls fail with the
// model runtime's own "runtime unavailable" error.
class UnavailableMlxRuntime final : public InertMlxRuntime {
public:
    bool isAvailable() const override { return false; }
};
