#pragma once

#include "runtimes/mlx/MlxRuntime.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// One stored parameter (weight) of a loaded model, as the library lists them.
struct SenseVoiceParameter {
    QString name;
    MlxDType dtype = MlxDType::float32;
    std::vector<qint64> shape;

    bool operator==(const SenseVoiceParameter&) const = default;
};

// What one transcription call of the model answers.
struct SenseVoiceModelOutput {
    QString text;
    // The library's segment dictionaries; the first may carry an "emotion" text.
    QList<QVariantMap> segments;
    std::optional<QString> language;
};

// A SenseVoice Small model loaded by the MLX speech model library. Every
// call is MLX work: the engine makes it inside the MLX error scope, one at a
// time, on its own worker thread. Any call may throw MlxError.
class SenseVoiceModel {
public:
    virtual ~SenseVoiceModel() = default;

    virtual std::vector<SenseVoiceParameter> parameters() const = 0;
    // Replaces the named parameter by its conversion to `type` (lazily, as
    // MLX does: nothing is computed before evaluateParameters).
    virtual void convertParameter(const QString& name, MlxDType type) = 0;
    // Materialises every parameter now.
    virtual void evaluateParameters() = 0;

    // 16 kHz mono samples, a language hint ("auto" lets the model decide)
    // and whether to write punctuation and numbers (inverse text
    // normalisation).
    virtual SenseVoiceModelOutput transcribe(std::span<const float> samples, const QString& language,
                                             bool inverseTextNormalization) = 0;
};

// What the engine asks of a load besides the folder.
struct SenseVoiceLoadOptions {
    // "senseVoiceForceFloat32": full precision wherever the folder offers a
    // choice of stored precision.
    bool forceFloat32 = false;

    bool operator==(const SenseVoiceLoadOptions&) const = default;
};

// The library's loader.
class SenseVoiceModelRuntime {
public:
    virtual ~SenseVoiceModelRuntime() = default;

    // Whether the program has the library at all.
    virtual bool isAvailable() const = 0;
    // Reads the model from its folder. Blocking; throws MlxLoaderError for
    // files it cannot use and MlxError for a failure of MLX itself.
    virtual std::unique_ptr<SenseVoiceModel> loadModel(const QString& folder, const SenseVoiceLoadOptions& options) = 0;
};

// Stands in where the library is not built: nothing loads.
class UnavailableSenseVoiceRuntime final : public SenseVoiceModelRuntime {
public:
    bool isAvailable() const override { return false; }
    // Always MlxLoaderError::runtimeUnavailable.
    std::unique_ptr<SenseVoiceModel> loadModel(const QString& folder, const SenseVoiceLoadOptions& options) override;
};
