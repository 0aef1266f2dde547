/*
 * Declares the adapter through which model loading reaches the program's real store, engines and
 * disk policy. Everything it works with arrives once, in the Services bundle, and the overrides
 * read from that bundle. Several entries are plain references, so the objects behind them must
 * outlive this one.
 */
#pragma once

#include "recognition/ModelLoadServices.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/virevid/VirevidContext.h"

class FileOps;
// A forward declaration is enough for the reference in Services, but the return type Assessment is
// nested in this class, so the full definition has to arrive through one of the includes above.
class ModelDiskSpacePolicy;
class ModelStore;
struct ModelLoadDiagnosticEnvironment;

// The program's model loads: Virevid files from the model store, engine
// objects over the runtimes this build has (for SenseVoice and Qwen3-ASR the
// unavailable ones, whose loads fail once and for good), the disk
// measurement of the volumes and the shared Virevid load record.
class StoreModelLoadServices final : public ModelLoadServices {
public:
    // The reference members leave no default construction and no assignment, so a whole bundle
    // must be supplied at construction and cannot be swapped later.
    struct Services {
        ModelStore& store;
        FileOps& files;
        VirevidContext::Services virevid;
        ParakeetContext::Services parakeet;
        const ModelDiskSpacePolicy& diskSpace;
        // Only handed back by diagnosticEnvironment(); no method here reads it.
        const ModelLoadDiagnosticEnvironment& diagnostics;
        QString parakeetToolkitVersionTag;
        // Each load makes its own engine object over these.
        SenseVoiceContext::Services senseVoice;
        Qwen3ASR17BContext::Services qwen3;
    };

    // Only stores the bundle; no file is checked and no engine is made until a method is called.
    explicit StoreModelLoadServices(Services services) : m_services(std::move(services)) {}

    // An empty optional from the store is passed on as it is, so callers must test before use.
    std::optional<QString> virevidModelFile(VirevidModel model) const override;
    std::optional<QString> virevidCoreMLEncoderFolder(VirevidModel model) const override;
    bool isVirevidModelFileComplete(VirevidModel model, const QString& path) const override;
    QString speechModelsDirectory() const override;
    std::optional<QString> legacyContainerModelsDirectory() const override;
    // The path is taken by value because a coroutine can outlive the caller's full expression; a
    // reference parameter could dangle after the first suspension.
    QCoro::Task<std::shared_ptr<VirevidContext>> createVirevidContext(QString modelPath) override;
    VirevidModelFileProbe probeVirevidModelFile(const QString& path, qint64 byteCount) const override;
    VirevidModelLoadDiagnostics& virevidLoadDiagnostics() override;

    std::shared_ptr<ParakeetContext> makeParakeetContext() override;
    bool ensureParakeetModelInstalled() override;
    QString parakeetModelDirectory() const override;
    bool parakeetModelFilesExist() const override;
    QString parakeetToolkitVersionTag() const override { return m_services.parakeetToolkitVersionTag; }
    QCoro::Task<void> loadParakeetModel(std::shared_ptr<ParakeetContext> engine, std::stop_token stop) override;
    QCoro::Task<void> unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) override;
    QCoro::Task<bool> parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) override;

    std::shared_ptr<SenseVoiceContext> makeSenseVoiceContext() override;
    bool senseVoiceModelInstalled() const override;
    void resetSenseVoiceCrashBreaker() override;
    QCoro::Task<void> loadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) override;
    QCoro::Task<void> unloadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) override;

    std::shared_ptr<Qwen3ASR17BContext> makeQwen3ASR17BContext() override;
    bool qwen3ModelInstalled() const override;
    QCoro::Task<void> loadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) override;
    QCoro::Task<void> unloadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) override;

    ModelDiskSpacePolicy::Assessment assessDiskSpace(const QStringList& paths) const override;
    // The reference stays valid as long as the environment object given at construction does.
    const ModelLoadDiagnosticEnvironment& diagnosticEnvironment() const override { return m_services.diagnostics; }

    // The meeting's context rebuild.
    QCoro::Task<void> reloadParakeetModels(std::shared_ptr<ParakeetContext> engine) override;

private:
    // Const methods can still call non-const functions on the store and files, since const does
    // not carry through a reference member.
    Services m_services;
};
