#pragma once

#include "models/ParakeetComputeUnitsMode.h"
#include "models/ParakeetModelCacheState.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelLoadGate.h"
#include "models/parakeet/ParakeetModelManifest.h"
#include "recognition/parakeet/engine/ParakeetTranscription.h"
#include "audio/chunks/BoundedChunkPlanner.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class Clock;
class CoreMLFallbackRegistry;
class DominantLanguageRecognizer;
class FileOps;
class MemoryStatus;
class RussianYoRestorer;
class SettingsStore;
class TimerSource;
struct NormalizedAudioSourceReceipt;
class ParakeetAsrManager;
class ParakeetDecoderState;
class ParakeetModelRuntime;

// What the static install, repair and check operations work on: the folders,
// the manifest the program ships (none when it has none or it is invalid),
// whether a test runner hosts the process (then the real model folder is
// never repaired), and the weight file's header check the load gate runs
// without a manifest (none: the file itself only).
struct ParakeetInstallation {
    FileOps& files;
    ParakeetModelFolders folders;
    std::optional<ParakeetModelManifest> manifest;
    bool hostedByTestRunner = false;
    ParakeetWeightFileCheck weightFileCheck = {};

    bool modelFilesExist() const { return ParakeetModelFolders::modelFilesExist(files, folders.modelDirectory()); }

    // True when the required files are there afterwards; never throws.
    // Without the program's copy and an older folder to move, it only looks.
    bool ensureModelInstalled() const;
    // The quick staged copy from the program's model; logs a failure.
    bool installFromBundleIfNeeded() const;
    // Moves the older folder name to the current one, when that folder holds
    // a weight file (a Core ML folder of that name is left alone).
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

// A running voice-typing preview, on the engine's thread; settled once.
class ParakeetPreviewRun final : public QObject {
    Q_OBJECT

public:
    std::stop_source stop;
    bool done = false;
    std::optional<ParakeetAsrResult> result;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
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
        // Earlier releases the gate recognises and replaces.
        std::vector<ParakeetPreviousModel> previousModels;
        const Clock& clock;
        TimerSource& timers;
        // Holds the debug count "debugSimulateParakeetCoreMLPredictionFailures".
        SettingsStore& settings;
        MemoryStatus& memory;
        const DominantLanguageRecognizer& languages;
    };

    explicit ParakeetContext(Services services, QObject* parent = nullptr);
    ~ParakeetContext() override;

    // Loads with the launch-wide mode and recovers; throws ParakeetLoadFailure.
    QCoro::Task<void> load(std::stop_token stop = {});
    // One attempt; throws the attempt's own error.
    QCoro::Task<void> loadWithComputeMode(ParakeetComputeUnitsMode mode);
    QCoro::Task<void> unload();
    // The model files read again into this same object, in the launch-wide
    // mode and with the load's recovery: for a model suspected of a poisoned
    // state. The old model goes first, so a failure leaves none; throws
    // ParakeetLoadFailure.
    QCoro::Task<void> reloadModels(std::stop_token stop = {});

    bool isLoaded() const { return m_asrManager != nullptr; }
    ParakeetComputeUnitsMode computeMode() const { return m_computeMode; }
    // The loaded manager, shared with whoever runs on it; null without a model.
    std::shared_ptr<ParakeetAsrManager> asrManager() const { return m_asrManager; }

    const ParakeetInstallation& installation() const { return m_services.installation; }

    // The voice-typing preview of 0.3 s to 14.5 s, refused (ParakeetPreviewSkipped)
    // rather than queued while the engine is busy.
    QCoro::Task<ParakeetTranscriptionResult> transcribePreview(std::vector<float> samples, std::stop_token stop = {});
    // A file run from samples in memory; audio over 300 s is cut at quiet points.
    QCoro::Task<ParakeetTranscriptionResult> transcribeSamples(std::vector<float> samples,
                                                               std::optional<QString> language = std::nullopt,
                                                               ParakeetProgressCallback progress = {},
                                                               std::stop_token stop = {});
    // A file run over a normalised copy, read chunk by chunk from the mapped file.
    QCoro::Task<ParakeetTranscriptionResult> transcribeNormalized(const NormalizedAudioSourceReceipt& receipt,
                                                                  std::optional<QString> language = std::nullopt,
                                                                  ParakeetProgressCallback progress = {},
                                                                  std::stop_token stop = {});

    int transcriptionsInFlight() const { return m_transcriptionsInFlight; }
    bool previewRunning() const { return m_preview != nullptr; }

private:
    // The samples of [lo, hi) of the run's input.
    using SampleProvider = std::function<std::vector<float>(qint64 lo, qint64 hi)>;
    struct ChunkRun {
        std::vector<BoundedChunk> plan;
        std::optional<QString> hint;
        ParakeetProgressCallback progress;
        SampleProvider provider;
        double duration = 0;
        std::stop_token stop;
    };

    QCoro::Task<ParakeetTranscriptionResult> runChunkedTranscription(std::shared_ptr<ParakeetAsrManager> manager,
                                                                     ChunkRun run);
    QCoro::Task<ParakeetTranscriptionResult> transcribeChunks(std::shared_ptr<ParakeetAsrManager> manager,
                                                              const ChunkRun& run);
    QCoro::Task<std::shared_ptr<ParakeetAsrManager>> reloadOnGPUForRetry(std::shared_ptr<ParakeetAsrManager> failed,
                                                                         std::exception_ptr first,
                                                                         std::stop_token stop);
    // Waits for a running preview at most `timeout` seconds, counted from
    // the preview's start or from now; its outcome is ignored.
    QCoro::Task<void> waitForPreview(bool countedFromStart, double timeout);
    QCoro::Task<void> cancelPreviewAndWait();
    bool shouldSimulatePredictionFailure();
    ParakeetTranscriptionResult assembled(const QStringList& texts, const QStringList& lines, float confidence,
                                          double duration, double started, int completed, int total) const;

    QCoro::Task<void> releaseManager();
    QCoro::Task<void> recoverFromFailedLoad(std::exception_ptr failure, ParakeetComputeUnitsMode mode,
                                            std::stop_token stop);

    Services m_services;
    std::shared_ptr<ParakeetAsrManager> m_asrManager;
    std::shared_ptr<ParakeetDecoderState> m_decoderState;
    ParakeetComputeUnitsMode m_computeMode = ParakeetComputeUnitsMode::standard;
    std::shared_ptr<ParakeetPreviewRun> m_preview;
    double m_previewStartedAt = 0;
    int m_transcriptionsInFlight = 0;
    std::unique_ptr<RussianYoRestorer> m_restorer;
};
