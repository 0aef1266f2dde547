#pragma once

#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <QString>

#include <memory>
#include <optional>

// The compute units a model configuration asks for.
enum class ParakeetComputeUnits { cpuAndNeuralEngine, cpuAndGPU };

// A model configuration handed to the toolkit's loader.
struct ParakeetModelConfiguration {
    ParakeetComputeUnits computeUnits = ParakeetComputeUnits::cpuAndNeuralEngine;
    bool allowLowPrecisionAccumulationOnGPU = true;
    bool operator==(const ParakeetModelConfiguration&) const = default;
};

// The loaded Parakeet TDT v3 model set: preprocessor, encoder, decoder,
// joint-decision network and vocabulary, held by whoever loaded it.
class ParakeetModels {
public:
    virtual ~ParakeetModels() = default;
};

// The speech toolkit's loading side: the model set from a folder, a manager
// initialised with it, and the release of a manager's models. Every call
// blocks until the toolkit answers (run it on a pool thread) and throws what
// the toolkit raises; ParakeetRuntimeError runtimeUnavailable where the
// toolkit is not built into the program.
class ParakeetModelRuntime {
public:
    virtual ~ParakeetModelRuntime() = default;

    // Whether this program can run the model at all; the unavailable runtime
    // answers false, so the engine fails once instead of repairing files it
    // could never load.
    virtual bool isAvailable() const = 0;
    // The toolkit's default: CPU and Neural Engine, low-precision
    // accumulation on the GPU allowed.
    virtual ParakeetModelConfiguration defaultModelConfiguration() const = 0;
    // Loads the model set from `folder`; without a configuration the
    // toolkit's default applies.
    virtual std::shared_ptr<ParakeetModels> loadModels(const QString& folder,
                                                       const std::optional<ParakeetModelConfiguration>& configuration) = 0;
    // A manager with the toolkit's default recognition configuration,
    // initialised with `models` and ready to transcribe.
    virtual std::unique_ptr<ParakeetAsrManager> makeInitialisedManager(std::shared_ptr<ParakeetModels> models) = 0;
    // Unloads the manager's models; the manager answers no loaded version after.
    virtual void releaseModels(ParakeetAsrManager& manager) = 0;
};

// Stands in where the speech toolkit is not built: unavailable, and every
// load fails with ParakeetRuntimeError runtimeUnavailable.
class UnavailableParakeetModelRuntime final : public ParakeetModelRuntime {
public:
    bool isAvailable() const override { return false; }
    ParakeetModelConfiguration defaultModelConfiguration() const override { return {}; }
    std::shared_ptr<ParakeetModels> loadModels(const QString& folder,
                                               const std::optional<ParakeetModelConfiguration>& configuration) override;
    std::unique_ptr<ParakeetAsrManager> makeInitialisedManager(std::shared_ptr<ParakeetModels> models) override;
    void releaseModels(ParakeetAsrManager& manager) override;
};
