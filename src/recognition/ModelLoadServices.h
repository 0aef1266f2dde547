#pragma once

#include "models/ModelDiskSpacePolicy.h"
#include "models/VirevidModel.h"
#include "recognition/virevid/VirevidModelFileProbe.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

class ParakeetContext;
class Qwen3ASR17BContext;
class SenseVoiceContext;
class VirevidContext;
class VirevidModelLoadDiagnostics;
struct ModelLoadDiagnosticEnvironment;

// What the model loads of the state need from outside it: where the model
// files are, the engine objects' makers and loads, and the probes around a
// load. The state calls it on the GUI thread, except the calls marked
// "any thread", which its background jobs make. Outlives the state.
class ModelLoadServices {
public:
    virtual ~ModelLoadServices() = default;

    // --- Virevid -------------------------------------------------------------
    // The weight file of the model in either format; none when no file of it is found.
    virtual std::optional<QString> virevidModelFile(VirevidModel model) const = 0;
    // The Core ML encoder folder beside the model's file, when it exists.
    virtual std::optional<QString> virevidCoreMLEncoderFolder(VirevidModel model) const = 0;
    // The weight file has its listed size; a name of no known format counts as complete.
    virtual bool isVirevidModelFileComplete(VirevidModel model, const QString& path) const = 0;
    // The program's own speech-model folder and the earlier edition's, for
    // the scope of a load record.
    virtual QString speechModelsDirectory() const = 0;
    virtual std::optional<QString> legacyContainerModelsDirectory() const = 0;
    // Reads the whole model off the calling thread and makes the engine
    // object on it; throws VirevidError couldNotInitializeContext, or the
    // runtime's error where the library is missing.
    virtual QCoro::Task<std::shared_ptr<VirevidContext>> createVirevidContext(QString modelPath) = 0;
    // Blocking; any thread.
    virtual VirevidModelFileProbe probeVirevidModelFile(const QString& path, qint64 byteCount) const = 0;
    // The record of the last Virevid load, for the diagnostics report.
    virtual VirevidModelLoadDiagnostics& virevidLoadDiagnostics() = 0;

    // --- Parakeet ------------------------------------------------------------
    // A new engine object holding no model, on the calling thread.
    virtual std::shared_ptr<ParakeetContext> makeParakeetContext() = 0;
    // Copies the model that ships with the program into place when its
    // files are missing, under the install lock; never throws.
    virtual bool ensureParakeetModelInstalled() = 0;
    // The model folder inside the speech toolkit's models folder.
    virtual QString parakeetModelDirectory() const = 0;
    virtual bool parakeetModelFilesExist() const = 0;
    // The toolkit that runs the model: its short name, a hyphen and its
    // version, so that a new toolkit starts without a success marker.
    virtual QString parakeetToolkitVersionTag() const = 0;
    // The engine object's own operations, each in its turn on that object.
    virtual QCoro::Task<void> loadParakeetModel(std::shared_ptr<ParakeetContext> engine, std::stop_token stop) = 0;
    virtual QCoro::Task<void> unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) = 0;
    virtual QCoro::Task<bool> parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) = 0;

    // --- SenseVoice ----------------------------------------------------------
    // A new engine object holding no model, on the calling thread.
    virtual std::shared_ptr<SenseVoiceContext> makeSenseVoiceContext() = 0;
    // The weights in "SenseVoiceSmallMLX" of the models folder that holds it
    // are one of the two known files.
    virtual bool senseVoiceModelInstalled() const = 0;
    // The GPU crash breaker's reset on the user's retry.
    virtual void resetSenseVoiceCrashBreaker() = 0;
    // The engine object's own operations, each in its turn on that object.
    virtual QCoro::Task<void> loadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) = 0;
    virtual QCoro::Task<void> unloadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) = 0;

    // --- Qwen3-ASR -----------------------------------------------------------
    // A new engine object holding no model, on the calling thread.
    virtual std::shared_ptr<Qwen3ASR17BContext> makeQwen3ASR17BContext() = 0;
    // The licence text has its pinned digest and then the model folder's
    // verified-install marker matches its files.
    virtual bool qwen3ModelInstalled() const = 0;
    virtual QCoro::Task<void> loadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) = 0;
    virtual QCoro::Task<void> unloadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) = 0;

    // --- Every load -----------------------------------------------------------
    // The free room of the volumes that hold the paths (and the caches
    // folder). Blocking; any thread.
    virtual ModelDiskSpacePolicy::Assessment assessDiskSpace(const QStringList& paths) const = 0;
    // Where a load's diagnostic attempt looks from.
    virtual const ModelLoadDiagnosticEnvironment& diagnosticEnvironment() const = 0;

    // --- The meeting's context rebuild -----------------------------------------
    // The Parakeet model read again into the same engine object
    // (ParakeetContext::reloadModels), in its turn on that object.
    virtual QCoro::Task<void> reloadParakeetModels(std::shared_ptr<ParakeetContext> engine) = 0;
};
