/*
 * Answers the model-load interface by passing each call on to the model store, an engine's
 * services or the engine object itself. It keeps no record of engines or loads: a make method
 * hands out an engine, and the caller passes that same pointer back to load, query or unload it.
 * The load and unload calls are coroutines that finish when the engine's own task does and let its
 * exceptions through.
 */
#include "app/StoreModelLoadServices.h"

#include "models/ModelDiskSpacePolicy.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"

std::optional<QString> StoreModelLoadServices::virevidModelFile(VirevidModel model) const {
    return m_services.store.resolvedFileURL(model);
}

std::optional<QString> StoreModelLoadServices::virevidCoreMLEncoderFolder(VirevidModel model) const {
    return m_services.store.resolvedEncoderURL(model);
}

bool StoreModelLoadServices::isVirevidModelFileComplete(VirevidModel model, const QString& path) const {
    // The leading :: selects the free function; without it the name would find this two-argument
    // member and the call would not compile.
    return ::isVirevidModelFileComplete(m_services.files, model, path);
}

QString StoreModelLoadServices::speechModelsDirectory() const {
    return m_services.store.speechModelsDirectory();
}

std::optional<QString> StoreModelLoadServices::legacyContainerModelsDirectory() const {
    return m_services.store.legacyContainerModelsDirectory();
}

QCoro::Task<std::shared_ptr<VirevidContext>> StoreModelLoadServices::createVirevidContext(QString modelPath) {
    // A QCoro task starts running at the call, so the co_await below only waits for its end and
    // takes the context or rethrows the failure.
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
    // Each call builds a separate engine that nothing here remembers; the caller's pointer keeps
    // it alive.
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
    // The engine parameter lives in this coroutine's frame, so the object stays alive until its
    // load has ended, even if the caller lets go of its own pointer meanwhile. The other engine
    // coroutines here rely on the same thing.
    QCoro::Task<void> loading = engine->load(stop);
    co_await std::move(loading);
}

QCoro::Task<void> StoreModelLoadServices::unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) {
    QCoro::Task<void> unloading = engine->unload();
    co_await std::move(unloading);
}

QCoro::Task<bool> StoreModelLoadServices::parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) {
    // Nothing is awaited here, so the returned task is already finished and holds the answer as it
    // was at the call.
    co_return engine->isLoaded();
}

ModelDiskSpacePolicy::Assessment StoreModelLoadServices::assessDiskSpace(const QStringList& paths) const {
    return m_services.diskSpace.assessment(paths);
}

std::shared_ptr<SenseVoiceContext> StoreModelLoadServices::makeSenseVoiceContext() {
    return std::make_shared<SenseVoiceContext>(m_services.senseVoice);
}

bool StoreModelLoadServices::senseVoiceModelInstalled() const {
    const EngineModelChecks& checks = m_services.senseVoice.checks;
    // The folder is the model directory, a slash and the engine's folder name: "/m" and "sv" would
    // give "/m/sv". Finding some variant there counts as installed; which one it was is dropped.
    return checks
        .senseVoiceInstalledVariant(checks.senseVoiceModelDirectory() + u'/' + SenseVoiceContext::modelFolderName())
        .has_value();
}

void StoreModelLoadServices::resetSenseVoiceCrashBreaker() {
    // The breaker is reached through the services, so resetting it needs no engine object.
    m_services.senseVoice.breaker.resetSenseVoiceMLXBreaker();
}

QCoro::Task<void> StoreModelLoadServices::loadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) {
    QCoro::Task<void> loading = engine->load();
    co_await std::move(loading);
}

QCoro::Task<void> StoreModelLoadServices::unloadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) {
    // Awaiting the release lets a caller put a following load strictly after it.
    QCoro::Task<void> releasing = engine->release();
    co_await std::move(releasing);
}

std::shared_ptr<Qwen3ASR17BContext> StoreModelLoadServices::makeQwen3ASR17BContext() {
    return std::make_shared<Qwen3ASR17BContext>(m_services.qwen3);
}

bool StoreModelLoadServices::qwen3ModelInstalled() const {
    const Qwen3ASR17BContext::Services& qwen3 = m_services.qwen3;
    // The folder is checked anew on each call; no result is kept here.
    return OnnxSpeechModelFolders::isQwen3FolderInstalled(qwen3.files, qwen3.store.qwen3ModelDirectory());
}

QCoro::Task<void> StoreModelLoadServices::loadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) {
    QCoro::Task<void> loading = engine->load();
    co_await std::move(loading);
}

QCoro::Task<void> StoreModelLoadServices::unloadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) {
    QCoro::Task<void> unloading = engine->unload();
    co_await std::move(unloading);
}

QCoro::Task<void> StoreModelLoadServices::reloadParakeetModels(std::shared_ptr<ParakeetContext> engine) {
    QCoro::Task<void> reloading = engine->reloadModels();
    co_await std::move(reloading);
}
