#include "app/StoreModelLoadServices.h"

#include "models/ModelDiskSpacePolicy.h"
#include "models/ModelStore.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"

std::optional<QString> StoreModelLoadServices::virevidModelFile(VirevidModel model) const {
    return m_services.store.resolvedFileURL(model);
}

std::optional<QString> StoreModelLoadServices::virevidCoreMLEncoderFolder(VirevidModel model) const {
    return m_services.store.resolvedEncoderURL(model);
}

bool StoreModelLoadServices::isVirevidModelFileComplete(VirevidModel model, const QString& path) const {
    return ::isVirevidModelFileComplete(m_services.files, model, path);
}

QString StoreModelLoadServices::speechModelsDirectory() const {
    return m_services.store.speechModelsDirectory();
}

std::optional<QString> StoreModelLoadServices::legacyContainerModelsDirectory() const {
    return m_services.store.legacyContainerModelsDirectory();
}

QCoro::Task<std::shared_ptr<VirevidContext>> StoreModelLoadServices::createVirevidContext(QString modelPath) {
    QCoro::Task<std::shared_ptr<VirevidContext>> creating =
        VirevidContext::createContext(m_services.virevid, std::move(modelPath));
    co_return co_await std::move(creating);
}

VirevidModelFileProbe StoreModelLoadServices::probeVirevidModelFile(const QString& path, qint64 byteCount) const {
    return VirevidModelFileProbe::run(m_services.files, path, byteCount);
}

VirevidModelLoadDiagnostics& StoreModelLoadServices::virevidLoadDiagnostics() {
    return VirevidModelLoadDiagnostics::shared();
}

std::shared_ptr<ParakeetContext> StoreModelLoadServices::makeParakeetContext() {
    return std::make_shared<ParakeetContext>(m_services.parakeet);
}

bool StoreModelLoadServices::ensureParakeetModelInstalled() {
    return m_services.parakeet.installation.ensureModelInstalled();
}

QString StoreModelLoadServices::parakeetModelDirectory() const {
    return m_services.parakeet.installation.folders.modelDirectory();
}

bool StoreModelLoadServices::parakeetModelFilesExist() const {
    return m_services.parakeet.installation.modelFilesExist();
}

QCoro::Task<void> StoreModelLoadServices::loadParakeetModel(std::shared_ptr<ParakeetContext> engine,
                                                            std::stop_token stop) {
    QCoro::Task<void> loading = engine->load(stop);
    co_await std::move(loading);
}

QCoro::Task<void> StoreModelLoadServices::unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) {
    QCoro::Task<void> unloading = engine->unload();
    co_await std::move(unloading);
}

QCoro::Task<bool> StoreModelLoadServices::parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) {
    co_return engine->isLoaded();
}

ModelDiskSpacePolicy::Assessment StoreModelLoadServices::assessDiskSpace(const QStringList& paths) const {
    return m_services.diskSpace.assessment(paths);
}
