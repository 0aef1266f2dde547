/*
 * Puts the speech model on disk, has it checked, loads it and recovers when loading fails. The
 * installation half works on folders: it renames an older one or copies the bundled model through
 * a staging folder, and lends the load gate its repair. The context half runs on the engine's
 * thread and sends file work and model loading to the thread pool. load makes one attempt through
 * loadWithComputeMode and hands a failure to recoverFromFailedLoad, which may change compute units
 * or reinstall before trying again. Manager, decoder state and mode are stored together, after all
 * loading steps have succeeded.
 */
#include "recognition/parakeet/engine/ParakeetContext.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"
#include "models/CoreMLErrorFacts.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/ParakeetLoadFailure.h"
#include "models/ParakeetLoadRecoveryPolicy.h"
#include "models/parakeet/ParakeetError.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "recognition/catalog/RussianYoRestorer.h"

#include <QFile>

#include <atomic>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kParakeetContextTag = u"ParakeetContext";
constexpr QStringView kStagingPrefix = u"parakeet-tdt-0.6b-v3.partial-";
constexpr int kDecoderLayers = 2;

// The error's own user text, as a dialog would show it.
QString describe(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->userText();
    return QString::fromUtf8(error.what());
}

// Recognises the load gate's refusal by type and kind, so that recovery can stop before
// classifying the error as a Core ML failure.
bool isIntegrityRefusal(const std::exception_ptr& error) {
    bool refused = false;
    visitError(error, [&](const std::exception& held) {
        const auto* parakeet = dynamic_cast<const ParakeetError*>(&held);
        refused = parakeet && parakeet->kind() == ParakeetError::Kind::modelIntegrityRefused;
    });
    return refused;
}

// Wraps the cause with the flag set to true, for failures where recovery has nothing further to
// try. The propagate branch of recoverFromFailedLoad builds its failure with false instead.
std::exception_ptr persistentFailure(std::exception_ptr error, const QString& reason) {
    return std::make_exception_ptr(ParakeetLoadFailure(std::move(error), true, reason));
}

void ensureFolder(FileOps& files, const QString& folder) {
    // createFolderWithParents hands back the error number itself, 0 meaning success, so errno is
    // not read here.
    if (const int error = createFolderWithParents(files, folder); error != 0)
        throw PosixError(error, u"mkdir", folder);
}

} // namespace

bool ParakeetInstallation::ensureModelInstalled() const {
    if (modelFilesExist())
        return true;
    // Nothing to install from: no lock file, no folder is made.
    if (!folders.bundledModel && !ParakeetModelFolders::modelFilesExist(files, folders.legacyModelDirectory()))
        return false;
    try {
        // Failures to take the lock or to install become a plain false in the handler below;
        // callers learn only whether the files are there.
        return withParakeetInstallLock(files, folders.toolkitModelsDirectory,
                                       [this] { return installFromBundleIfNeeded(); });
    } catch (const std::exception&) {
        return false;
    }
}

bool ParakeetInstallation::installFromBundleIfNeeded() const {
    // Tried first because a rename spares the whole copy. If it fails, the copy from the bundle is
    // still attempted.
    migrateLegacyCacheFolder();
    if (modelFilesExist())
        return true;
    if (!folders.bundledModel)
        return false;
    // Another process may have finished the copy while this one waited for the lock.
    if (modelFilesExist())
        return true;
    try {
        ensureFolder(files, folders.toolkitModelsDirectory);
        withParakeetInstallLock(files, folders.toolkitModelsDirectory, [this] {
            // The quick check suffices for a first install, while repairFromBundle asks for full
            // hashes. The lambda tests whichever folder it is handed, so it can judge a copy that
            // is not yet at its final place.
            installModelByStagedCopy(files, folders.modelDirectory(), kStagingPrefix.toString(), *folders.bundledModel,
                                     manifest, ModelIntegrityCheckMode::quick, [this](const QString& folder) {
                                         return ParakeetModelFolders::modelFilesExist(files, folder);
                                     });
        });
    } catch (const std::exception& error) {
        logLine(kParakeetContextTag, u"Failed to copy bundle model to cache: "_s + describe(error));
    }
    // The answer comes from the folder, not from the copy's outcome: a failed copy still yields
    // true when the required files are present.
    return modelFilesExist();
}

void ParakeetInstallation::migrateLegacyCacheFolder() const {
    const QString legacy = folders.legacyModelDirectory();
    const QString current = folders.modelDirectory();
    // The old folder must hold the required files and nothing may exist under the new name. Even
    // an incomplete current folder blocks the move, so the rename never replaces anything.
    if (!ParakeetModelFolders::modelFilesExist(files, legacy) || ParakeetModelFolders::pathExists(files, current))
        return;
    if (files.rename(QFile::encodeName(legacy).constData(), QFile::encodeName(current).constData()) == 0) {
        logLine(kParakeetContextTag, u"Migrated cache: parakeet-tdt-0.6b-v3-coreml → parakeet-tdt-0.6b-v3"_s);
        return;
    }
    logLine(kParakeetContextTag, u"Migration failed: "_s + PosixError(errno, u"rename", legacy).userText());
}

ParakeetModelCacheState ParakeetInstallation::cacheState() const {
    // Without a bundled model a damaged verdict would be of no use, since repairFromBundle has
    // nothing to copy from.
    if (!folders.bundledModel)
        return ParakeetModelCacheState::unverifiable();
    return parakeetCacheIntegrity(files, folders.modelDirectory(), manifest);
}

void ParakeetInstallation::repairFromBundle() const {
    // Under a test runner the repair throws the same error as when no bundle exists, so callers
    // need no separate case for it.
    if (hostedByTestRunner) {
        logLine(kParakeetContextTag, u"hosting XCTest — not repairing the real model folder"_s);
        throw ParakeetModelInstallError::stagedCopyIncomplete();
    }
    if (!folders.bundledModel)
        throw ParakeetModelInstallError::stagedCopyIncomplete();
    ensureFolder(files, folders.toolkitModelsDirectory);
    withParakeetInstallLock(files, folders.toolkitModelsDirectory, [this] {
        // Runs whether or not the model files exist, unlike installFromBundleIfNeeded: it is
        // called when the present files are suspect, so their presence proves nothing.
        installModelByStagedCopy(files, folders.modelDirectory(), kStagingPrefix.toString(), *folders.bundledModel,
                                 manifest, ModelIntegrityCheckMode::fullHash, [this](const QString& folder) {
                                     return ParakeetModelFolders::modelFilesExist(files, folder);
                                 });
    });
}

void ParakeetInstallation::runLoadGate(const std::vector<ParakeetPreviousModel>& previousModels) const {
    ParakeetModelLoadGate::Environment environment;
    environment.modelDirectory = folders.modelDirectory();
    environment.bundleDirectory = folders.bundledModel;
    environment.manifest = manifest;
    environment.weightFileCheck = weightFileCheck;
    // The gate decides whether to reinstall; the callback only lends it the means. It captures
    // this, so it must not be called once the installation object is gone.
    environment.reinstall = [this] { repairFromBundle(); };
    // Forbids writes under a test runner, in line with repairFromBundle's own refusal.
    environment.allowsWrites = !hostedByTestRunner;
    environment.previousModels = previousModels;
    ParakeetModelLoadGate::evaluate(environment, files);
}

// The restorer takes its recogniser from m_services, not from the moved-from parameter. That
// relies on m_services being declared before m_restorer.
ParakeetContext::ParakeetContext(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_restorer(std::make_unique<RussianYoRestorer>(m_services.languages)) {}

// Defined here because the header only forward-declares RussianYoRestorer, and destroying the
// unique_ptr needs the complete type.
ParakeetContext::~ParakeetContext() = default;

// Leaves the object in one of two states on failure. If the files are missing or the gate refuses,
// a previously loaded model stays in use; once releaseManager has run, a later failure leaves no
// model. The members are written at the end, with no await between them, so other calls cannot see
// a new manager beside an old mode.
QCoro::Task<void> ParakeetContext::loadWithComputeMode(ParakeetComputeUnitsMode mode) {
    QCoro::Task<void> previewStop = cancelPreviewAndWait();
    co_await std::move(previewStop);
    const ParakeetInstallation installation = m_services.installation;
    // The weight file carries the joint network: there is no separate
    // joint-decision folder to restore before the gate.
    if (!installation.modelFilesExist())
        throw ParakeetError::modelNotLoaded();
    // Copied, like the installation, so that the pool thread does not read this object's members
    // while the engine's thread goes on. The FileOps inside the installation is still a shared
    // reference.
    const std::vector<ParakeetPreviousModel> previousModels = m_services.previousModels;
    // Jobs are named: GCC 12 destroys a temporary inside a co_await expression twice.
    QCoro::Task<void> gate =
        runOnThreadPool([installation, previousModels] { installation.runLoadGate(previousModels); });
    co_await std::move(gate);
    // The old model goes before the new one loads: both would not fit.
    if (m_asrManager)
        co_await releaseManager();

    ParakeetModelRuntime& runtime = m_services.runtime;
    // Left empty outside GPU fallback, so the runtime is given no configuration. The fallback
    // takes the runtime's defaults and changes the compute units alone.
    std::optional<ParakeetModelConfiguration> configuration;
    if (mode == ParakeetComputeUnitsMode::gpuFallback) {
        configuration = runtime.defaultModelConfiguration();
        configuration->computeUnits = ParakeetComputeUnits::cpuAndGPU;
    }
    const QString folder = installation.folders.modelDirectory();
    QCoro::Task<std::shared_ptr<ParakeetModels>> loading =
        runOnThreadPool([&runtime, folder, configuration] { return runtime.loadModels(folder, configuration); });
    std::shared_ptr<ParakeetModels> models = co_await std::move(loading);
    // A manager that fails to initialise takes the model set with it.
    QCoro::Task<std::shared_ptr<ParakeetAsrManager>> initialising =
        runOnThreadPool([&runtime, models = std::move(models)]() mutable -> std::shared_ptr<ParakeetAsrManager> {
            // The lambda is mutable so that it can give up its own reference; a const capture
            // would be copied and keep the models alive beside the manager.
            return runtime.makeInitialisedManager(std::move(models));
        });
    std::shared_ptr<ParakeetAsrManager> manager = co_await std::move(initialising);
    // Made before anything is stored: if it throws, isLoaded() stays false.
    std::shared_ptr<ParakeetDecoderState> state = manager->makeDecoderState(kDecoderLayers);
    m_asrManager = std::move(manager);
    m_decoderState = std::move(state);
    m_computeMode = mode;
    if (mode == ParakeetComputeUnitsMode::gpuFallback)
        logLine(u"CoreMLFallback", u"Parakeet loaded with cpuAndGPU compute units");
}

// Returning normally means a model is loaded, whether by the first attempt or by recovery. The
// stop token does not interrupt that first attempt; it is consulted in recovery, where it rules
// out further tries.
QCoro::Task<void> ParakeetContext::load(std::stop_token stop) {
    if (!m_services.runtime.isAvailable()) {
        // Nothing here can load the model: fail the same way every time,
        // without touching the model folder or the network.
        static std::atomic<bool> logged = false;
        // The exchange lets one caller in the process write the message, however often load is
        // called.
        if (!logged.exchange(true))
            logLine(kParakeetContextTag, u"The Parakeet speech runtime is not available in this build; the model is not loaded"_s);
        throw ParakeetLoadFailure(
            std::make_exception_ptr(ParakeetRuntimeError::runtimeUnavailable(u"loading the Parakeet model")), true,
            u"runtime_unavailable"_s);
    }
    const ParakeetComputeUnitsMode mode = m_services.registry.parakeetMode();
    // Kept in a variable because co_await is not allowed inside a catch handler; recovery starts
    // after the handler has ended. The attempts in recoverFromFailedLoad follow the same pattern.
    std::exception_ptr failure;
    try {
        co_await loadWithComputeMode(mode);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await recoverFromFailedLoad(std::move(failure), mode, stop);
}

QCoro::Task<void> ParakeetContext::recoverFromFailedLoad(std::exception_ptr failure, ParakeetComputeUnitsMode mode,
                                                         std::stop_token stop) {
    using Decision = ParakeetLoadRecoveryPolicy::Decision;
    // The gate has logged its refusal; another attempt would meet it again.
    if (isIntegrityRefusal(failure))
        std::rethrow_exception(persistentFailure(failure, u"model_integrity_refused"_s));

    const CoreMLErrorClass errorClass = classifyCoreMLFailure(failure);
    // These defaults stand when the load was cancelled: the cache is not examined, and the log
    // line still has a decision and a cache state to print.
    Decision decision = Decision::propagate(u"cancelled"_s);
    ParakeetModelCacheState cache = ParakeetModelCacheState::unverifiable();
    if (!stop.stop_requested() && errorClass != CoreMLErrorClass::cancelled) {
        const ParakeetInstallation installation = m_services.installation;
        QCoro::Task<ParakeetModelCacheState> examining =
            runOnThreadPool([installation] { return installation.cacheState(); });
        cache = co_await std::move(examining);
        // The stop token is read again because a stop may have been requested while the pool
        // examined the cache.
        decision = ParakeetLoadRecoveryPolicy::decide(errorClass, stop.stop_requested(), cache, mode);
    }
    logLine(kParakeetContextTag, u"Model load failed error=%1 class=%2 cache=%3 mode=%4 decision=%5"_s.arg(
                      errorDomainCode(failure), coreMLErrorClassText(errorClass), cache.logText(),
                      parakeetComputeUnitsModeRawText(mode), decision.text()));

    // Only wipeAndRebootstrap continues past the switch; the other two cases throw or return.
    switch (decision.kind) {
    case Decision::Kind::propagate:
        throw ParakeetLoadFailure(failure, false, decision.text());
    case Decision::Kind::retryWithGPU: {
        std::exception_ptr retryFailure;
        try {
            co_await loadWithComputeMode(ParakeetComputeUnitsMode::gpuFallback);
        } catch (...) {
            retryFailure = std::current_exception();
        }
        if (retryFailure)
            std::rethrow_exception(persistentFailure(retryFailure, decision.text()));
        // Registered after the fallback load has succeeded, so a failed retry does not switch the
        // program over. The code recorded is that of the first failure, the reason for leaving the
        // original mode.
        m_services.registry.activateParakeetFallback(u"load"_s, errorDomainCode(failure));
        co_return;
    }
    case Decision::Kind::wipeAndRebootstrap:
        break;
    }

    logLine(kParakeetContextTag, u"Model cache damaged — reinstalling from bundle"_s);
    const QString reason = decision.text();
    std::exception_ptr repairFailure;
    try {
        const ParakeetInstallation installation = m_services.installation;
        QCoro::Task<void> repairing = runOnThreadPool([installation] { installation.repairFromBundle(); });
        co_await std::move(repairing);
    } catch (...) {
        repairFailure = std::current_exception();
    }
    // Without a successful repair there is no reload: it would meet the same damaged files.
    if (repairFailure)
        std::rethrow_exception(persistentFailure(repairFailure, reason));

    std::exception_ptr reloadFailure;
    try {
        co_await loadWithComputeMode(mode);
        co_return;
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    // One more attempt is made only when the fresh files fail in Core ML execution, which points
    // away from the copy. It also needs no stop request and a mode that is not already the GPU
    // fallback. The longest path is thus three loads: the original, the one after the reinstall
    // and the one on CPU and GPU.
    if (stop.stop_requested() || classifyCoreMLFailure(reloadFailure) != CoreMLErrorClass::coreMLExecution ||
        mode == ParakeetComputeUnitsMode::gpuFallback)
        std::rethrow_exception(persistentFailure(reloadFailure, reason));

    std::exception_ptr gpuFailure;
    try {
        co_await loadWithComputeMode(ParakeetComputeUnitsMode::gpuFallback);
    } catch (...) {
        gpuFailure = std::current_exception();
    }
    if (gpuFailure)
        std::rethrow_exception(persistentFailure(gpuFailure, reason));
    // Records the failure after the reinstall, not the first one, which was put down to the
    // damaged cache.
    m_services.registry.activateParakeetFallback(u"load_after_rebootstrap"_s, errorDomainCode(reloadFailure));
}

QCoro::Task<void> ParakeetContext::unload() {
    QCoro::Task<void> previewStop = cancelPreviewAndWait();
    co_await std::move(previewStop);
    // Tested after the wait, since another call may have released the manager while this one was
    // suspended.
    if (m_asrManager)
        co_await releaseManager();
}

QCoro::Task<void> ParakeetContext::reloadModels(std::stop_token stop) {
    // Released before the load, not by it: a load that fails its gate or
    // finds no files would otherwise keep the suspect model in place.
    QCoro::Task<void> unloading = unload();
    co_await std::move(unloading);
    QCoro::Task<void> loading = load(stop);
    co_await std::move(loading);
}

QCoro::Task<void> ParakeetContext::releaseManager() {
    // Other calls see no model from here on, while the toolkit lets go.
    std::shared_ptr<ParakeetAsrManager> manager = std::exchange(m_asrManager, nullptr);
    // The caller must have checked that a manager is loaded, as it is dereferenced on the pool.
    // The lambda's shared pointer keeps it alive until the release is done.
    ParakeetModelRuntime& runtime = m_services.runtime;
    QCoro::Task<void> releasing = runOnThreadPool([&runtime, manager] { runtime.releaseModels(*manager); });
    co_await std::move(releasing);
}
