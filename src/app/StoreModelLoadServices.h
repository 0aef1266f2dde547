#pragma once

#include "recognition/ModelLoadServices.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/virevid/VirevidContext.h"

class FileOps;
class ModelDiskSpacePolicy;
class ModelStore;
struct ModelLoadDiagnosticEnvironment;

// The program's model loads: Virevid files from the model store, engine
// objects over the runtimes this build has, the disk measurement of the
// volumes and the shared Virevid load record.
class StoreModelLoadServices final : public ModelLoadServices {
public:
    struct Services {
        ModelStore& store;
        FileOps& files;
        VirevidContext::Services virevid;
        ParakeetContext::Services parakeet;
        const ModelDiskSpacePolicy& diskSpace;
        const ModelLoadDiagnosticEnvironment& diagnostics;
        QString parakeetToolkitVersionTag;
    };

    explicit StoreModelLoadServices(Services services) : m_services(std::move(services)) {}

    std::optional<QString> virevidModelFile(VirevidModel model) const override;
    std::optional<QString> virevidCoreMLEncoderFolder(VirevidModel model) const override;
    bool isVirevidModelFileComplete(VirevidModel model, const QString& path) const override;
    QString speechModelsDirectory() const override;
    std::optional<QString> legacyContainerModelsDirectory() const override;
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

    ModelDiskSpacePolicy::Assessment assessDiskSpace(const QStringList& paths) const override;
    const ModelLoadDiagnosticEnvironment& diagnosticEnvironment() const override { return m_services.diagnostics; }

private:
    Services m_services;
};
