#pragma once

#include "models/ParakeetComputeUnitsMode.h"
#include "models/ParakeetModelCacheState.h"
#include "recognition/parakeet/model/ParakeetModelFolders.h"
#include "recognition/parakeet/model/ParakeetModelLoadGate.h"
#include "recognition/parakeet/model/ParakeetModelManifest.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class CoreMLFallbackRegistry;
class FileOps;
class ParakeetAsrManager;
class ParakeetDecoderState;
class ParakeetModelRuntime;

// What the static install, repair and check operations work on: the folders,
// the manifest the program ships (none when it has none or it is invalid),
// and whether a test runner hosts the process (then the real model folder
// is never repaired).
struct ParakeetInstallation {
    FileOps& files;
    ParakeetModelFolders folders;
    std::optional<ParakeetModelManifest> manifest;
    bool hostedByTestRunner = false;

    bool modelFilesExist() const { return ParakeetModelFolders::modelFilesExist(files, folders.modelDirectory()); }

    // True when the required files are there afterwards; never throws.
    bool ensureModelInstalled() const;
    // The quick staged copy from the program's model; logs a failure.
    bool installFromBundleIfNeeded() const;
    // Moves the toolkit's older folder name to the current one.
    void migrateLegacyCacheFolder() const;
    // Unverifiable without a program copy or a manifest.
    ParakeetModelCacheState cacheState() const;
    // Replaces the whole model folder with a fully hashed copy of the
    // program's model, receipt included. Throws.
    void repairFromBundle() const;
    // The check before every load; throws ParakeetError::modelIntegrityRefused
    // when the folder cannot be made sound.
    void runLoadGate(const std::vector<ParakeetPreviousModel>& previousModels) const;
};

// The Parakeet engine object: owns the model for the running program, loads
// it in the launch-wide compute mode, recovers from a failed load (one retry
// on CPU and GPU, or a reinstall from the program's copy) and releases it.
//
// Lives on the thread that made it, where every call runs; its coroutines
// interleave at their awaits, as one request after another with re-entrancy.
// Toolkit loads and file work run on the thread pool.
class ParakeetContext final : public QObject {
    Q_OBJECT

public:
    struct Services {
        ParakeetInstallation installation;
        ParakeetModelRuntime& runtime;
        CoreMLFallbackRegistry& registry;
        // Restores the joint-decision network when the model folder lacks it
        // (from the program's copy, else the patch download); throws when it
        // cannot.
        std::function<QCoro::Task<void>()> ensureJointDecisionV3;
        // Earlier releases the gate recognises and replaces.
        std::vector<ParakeetPreviousModel> previousModels;
    };

    explicit ParakeetContext(Services services, QObject* parent = nullptr);
    ~ParakeetContext() override;

    // Loads with the launch-wide mode and recovers; throws ParakeetLoadFailure.
    QCoro::Task<void> load(std::stop_token stop = {});
    // One attempt; throws the attempt's own error.
    QCoro::Task<void> loadWithComputeMode(ParakeetComputeUnitsMode mode);
    QCoro::Task<void> unload();

    bool jointDecisionV3Present() const;
    bool isLoaded() const { return m_asrManager != nullptr; }
    ParakeetComputeUnitsMode computeMode() const { return m_computeMode; }
    // The loaded manager, shared with whoever runs on it; null without a model.
    std::shared_ptr<ParakeetAsrManager> asrManager() const { return m_asrManager; }

    const ParakeetInstallation& installation() const { return m_services.installation; }

private:
    QCoro::Task<void> releaseManager();
    QCoro::Task<void> recoverFromFailedLoad(std::exception_ptr failure, ParakeetComputeUnitsMode mode,
                                            std::stop_token stop);

    Services m_services;
    std::shared_ptr<ParakeetAsrManager> m_asrManager;
    std::shared_ptr<ParakeetDecoderState> m_decoderState;
    ParakeetComputeUnitsMode m_computeMode = ParakeetComputeUnitsMode::standard;
};
