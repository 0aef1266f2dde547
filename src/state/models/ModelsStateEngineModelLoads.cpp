// The SenseVoice and Qwen3-ASR model loads under the shared supervision.
// GUI thread only; the engine objects load on their own executors.
#include "state/models/ModelsState.h"

#include "state/ModelLoadSupervision.h"

#include "state/ProgressTicker.h"
#include "state/VirevidStateSettings.h"
#include "state/StateLogTexts.h"
#include "audio/power/AwakeTime.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingKey.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "state/dispatch/DispatchState.h"

#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed for each Qwen3-ASR load, first or later. SenseVoice instead picks between two limits from
// its success marker. Both count awake time through sleepForAwakeTime.
constexpr double kQwen3LoadTimeoutSeconds = 90;

constexpr LocalizedText kSenseVoiceNotDownloaded{"VirevidState", "sensevoice_not_downloaded",
                                                 "Error when SenseVoice model is not yet downloaded",
                                                 "The SenseVoice model is not installed."};

// Set by every successful SenseVoice load and never cleared: later loads get
// the shorter time-out.
const SettingKey<bool> kSenseVoiceLoadedSuccessfully{u"senseVoiceModelLoadedSuccessfully"_s, false};

// Only a stored value that parses as the backend counts; one that names no
// backend is Parakeet.
bool isActive(const VirevidState& state, ASRBackend backend) {
    return asrBackendFromRaw(state.activeBackend()) == backend;
}

QString activeBackendName(const VirevidState& state) {
    return asrBackendRawText(asrBackendFromRaw(state.activeBackend()).value_or(ASRBackend::parakeet));
}

// A plain function, not a coroutine: the lambda is copied into the std::function parameter of
// unloadDetached, whose frame then holds the engine until the unload ends. The services are held
// by reference only and must outlive that.
QCoro::Task<> unloadSenseVoiceDetached(ModelLoadServices& services, std::shared_ptr<SenseVoiceContext> engine) {
    const auto unload = [&services, engine] { return services.unloadSenseVoiceModel(engine); };
    return ModelLoadSupervision::unloadDetached(u"SenseVoice"_s, unload);
}

QCoro::Task<> unloadQwen3(ModelLoadServices& services, std::shared_ptr<Qwen3ASR17BContext> engine) {
    const auto unload = [&services, engine] { return services.unloadQwen3ASR17BModel(engine); };
    return ModelLoadSupervision::unloadDetached(u"Qwen3-ASR 1.7B"_s, unload);
}

// --- SenseVoice -------------------------------------------------------------------

// The engine's load cannot be interrupted: a cancelled load runs on and the
// generation makes its result stale.
QCoro::Task<> completeSenseVoiceLoad(QPointer<VirevidState> self, quint64 generation, ModelLoadServices& services,
                                     const Clock& clock) {
    using S = ModelLoadSupervision;
    // The engine stays local until the load has succeeded and is known to be wanted, so the state
    // never holds a half-loaded one.
    std::shared_ptr<SenseVoiceContext> engine = services.makeSenseVoiceContext();
    std::exception_ptr failure;
    try {
        const double started = clock.monotonicSeconds();
        QCoro::Task<void> running = services.loadSenseVoiceModel(engine);
        co_await std::move(running);
        logLine(u"⏱️ [SenseVoice] Model loaded in "_s + QString::number(clock.monotonicSeconds() - started, 'f', 2) +
                u"s"_s);
    } catch (...) {
        failure = std::current_exception();
        // From here on a null engine is the mark of a failed load; the exception is kept for the
        // error text further down.
        engine.reset();
    }

    if (engine) {
        // The state may have gone or moved on during the await. Example: a load starts as
        // generation 4, its time-out raises the counter to 5, and the load then succeeds. 4 no
        // longer matches 5, so the engine is unloaded and the state is left alone.
        if (!self || self->models().senseVoiceModelLoadGeneration != generation) {
            QCoro::Task<> freeing = unloadSenseVoiceDetached(services, std::move(engine));
            co_await std::move(freeing);
            co_return;
        }
        VirevidState& state = *self;
        S::cancel(state.models().senseVoiceModelTimeoutTask);
        state.models().senseVoiceModelTimeoutTask.reset();
        // The loading handle must go on each way a current load can end: retryModelLoad ignores
        // the user for as long as it is set.
        state.models().senseVoiceModelLoadingTask.reset();
        // Written before the check for the active backend, so a load that ends up parked also
        // earns the shorter time-out next time. A stale load has returned above and does not
        // count.
        kSenseVoiceLoadedSuccessfully.write(S::settings(state), true);
        state.senseVoiceContext = std::move(engine);
        state.setSenseVoiceModelLoaded(true);
        // Another backend is in use. The engine and its own loaded flag are kept, but the shared
        // flags, the error and the progress describe the active backend and must not change here.
        if (!isActive(state, ASRBackend::senseVoice)) {
            logLine(kStateTag, u"SenseVoice finished loading while %1 is active — parked for adoption"_s.arg(
                                   activeBackendName(state)));
            co_return;
        }
        S::stopProgressTimer(state);
        state.setModelLoaded(true);
        state.setCanTranscribe(true);
        if (state.progressTicker->modelLoadingProgress() != 1.0)
            S::finishProgress(state);
        state.setModelLoadError(std::nullopt);
        state.setRetryingModelLoad(false);
        logLine(kStateTag, u"SenseVoice model loaded successfully"_s);
        // Comes last, when the engine is stored and the shared flags already report a usable
        // model.
        state.dispatch().prewarmActiveRecorder();
        co_return;
    }

    // A stale failure is dropped without a log line or an error: the handles and the shared flags
    // now belong to a newer load or to the time-out that has already reported.
    if (!self || self->models().senseVoiceModelLoadGeneration != generation)
        co_return;
    VirevidState& state = *self;
    const QString description = S::describe(failure);
    logLine(kStateTag, u"SenseVoice model loading failed: "_s + description);
    S::cancel(state.models().senseVoiceModelTimeoutTask);
    state.models().senseVoiceModelTimeoutTask.reset();
    state.models().senseVoiceModelLoadingTask.reset();
    // The failure of a backend that is not in use goes to the log only; showing it would put a
    // foreign error on the active model.
    if (!isActive(state, ASRBackend::senseVoice))
        co_return;
    S::stopProgressTimer(state);
    state.setModelLoaded(false);
    state.setCanTranscribe(false);
    state.setRetryingModelLoad(false);
    state.setModelLoadError(S::loadFailedText(description));
}

QCoro::Task<> runSenseVoiceTimeout(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task, quint64 generation,
                                   double seconds, const Clock& clock, TimerSource& timers) {
    using S = ModelLoadSupervision;
    QCoro::Task<bool> sleeping = sleepForAwakeTime(AwakeClock{clock, timers}, seconds, task->stopToken());
    if (!co_await std::move(sleeping))
        co_return;
    // All of this may have changed during the sleep. The handle is tested again because a cancel
    // can arrive after the sleep has ended but before this line runs.
    if (!self || task->isCancelled() || self->models().senseVoiceModelLoadGeneration != generation ||
        self->isSenseVoiceModelLoaded())
        co_return;
    VirevidState& state = *self;
    // Disowns the running load: when it ends, completeSenseVoiceLoad finds another generation and
    // either frees the engine or drops the failure.
    ++state.models().senseVoiceModelLoadGeneration;
    S::cancel(state.models().senseVoiceModelLoadingTask);
    // Cleared although the engine may still be loading, so a retry can start at once with a new
    // engine. The Qwen3-ASR time-out keeps its handle instead.
    state.models().senseVoiceModelLoadingTask.reset();
    state.models().senseVoiceModelTimeoutTask.reset();
    logLine(kStateTag, u"SenseVoice model loading timed out after %1s"_s.arg(qint64(seconds)));
    if (!isActive(state, ASRBackend::senseVoice))
        co_return;
    S::stopProgressTimer(state);
    state.setModelLoaded(false);
    state.setCanTranscribe(false);
    state.setRetryingModelLoad(false);
    state.setModelLoadError(S::timeoutText());
}

// --- Qwen3-ASR --------------------------------------------------------------------

QCoro::Task<> runQwen3Timeout(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task, quint64 generation,
                              std::shared_ptr<TaskHandle> loading, const Clock& clock, TimerSource& timers) {
    using S = ModelLoadSupervision;
    QCoro::Task<bool> sleeping = sleepForAwakeTime(AwakeClock{clock, timers}, kQwen3LoadTimeoutSeconds,
                                                   task->stopToken());
    if (!co_await std::move(sleeping))
        co_return;
    if (!self || task->isCancelled() || self->models().qwen3ASR17BModelLoadGeneration != generation ||
        self->isQwen3ModelLoaded())
        co_return;
    VirevidState& state = *self;
    // Only the generation moves; the physical load ID stays. The load, once ended, is therefore
    // still recognised as this state's own and clears its handle, but its result no longer counts
    // as current.
    ++state.models().qwen3ASR17BModelLoadGeneration;
    // The physical load runs on regardless; its handle stays until it ends,
    // so that no second one starts beside it.
    S::cancel(loading);
    S::stopProgressTimer(state);
    state.setQwen3ModelLoaded(false);
    state.setModelLoaded(false);
    state.setCanTranscribe(false);
    state.setRetryingModelLoad(false);
    state.setModelLoadError(S::timeoutText());
    state.models().qwen3ASR17BModelTimeoutTask.reset();
    logLine(kStateTag, u"Qwen3-ASR 1.7B model loading timed out"_s);
}

// Two marks are checked after the load. The identity tells whether this is the physical load the
// state is waiting for, and so whether its handles may be cleared. The generation tells whether
// the result is still wanted. After a time-out the first still matches and the second does not:
// the handles are cleared and the engine is freed.
QCoro::Task<> completeQwen3Load(QPointer<VirevidState> self, QUuid identity, quint64 generation,
                                ModelLoadServices& services) {
    using S = ModelLoadSupervision;
    std::shared_ptr<Qwen3ASR17BContext> engine = services.makeQwen3ASR17BContext();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = services.loadQwen3ASR17BModel(engine);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
        engine.reset();
    }

    // Not this state's physical load (or no state at all): nothing of the
    // state is touched.
    if (!self || self->models().qwen3ASR17BPhysicalModelLoadID != identity) {
        if (engine) {
            QCoro::Task<> freeing = unloadQwen3(services, std::move(engine));
            co_await std::move(freeing);
        }
        co_return;
    }
    {
        VirevidState& state = *self;
        // Must precede the restart below: loadQwen3ASRModel starts nothing while this handle is
        // set.
        state.models().qwen3ASR17BModelLoadingTask.reset();
        state.models().qwen3ASR17BPhysicalModelLoadID.reset();
        S::cancel(state.models().qwen3ASR17BModelTimeoutTask);
        state.models().qwen3ASR17BModelTimeoutTask.reset();
        // Set when a load was asked for with restartIfInFlight while this one was running. If the
        // backend is no longer active, the request is dropped and the code below frees the engine
        // as not current.
        if (state.models().qwen3ASR17BModelRestartRequested) {
            state.models().qwen3ASR17BModelRestartRequested = false;
            if (isActive(state, ASRBackend::qwen3Asr17BMLX8Bit)) {
                // Even a good engine is given up here, and its unload is awaited before the fresh
                // load begins, so the two are not held side by side.
                if (engine) {
                    QCoro::Task<> freeing = unloadQwen3(services, std::move(engine));
                    co_await std::move(freeing);
                }
                // The state may have been destroyed during the unload. The argument is false
                // because a load that began in the meantime is already fresh and needs no further
                // restart.
                if (self)
                    self->models().loadQwen3ASRModel(false);
                co_return;
            }
        }
    }

    // No await lies between the check of self and this point on the path that gets here, so the
    // pointer is still valid.
    VirevidState& state = *self;
    // Unlike SenseVoice, a Qwen3-ASR engine that arrives while another backend is active is not
    // parked: it counts as not current and is unloaded.
    const bool current = state.models().qwen3ASR17BModelLoadGeneration == generation &&
                         isActive(state, ASRBackend::qwen3Asr17BMLX8Bit);
    if (!engine) {
        // The time-out or the newer choice of backend has already settled what the user sees; a
        // late failure must not overwrite it.
        if (!current)
            co_return;
        S::stopProgressTimer(state);
        state.setQwen3ModelLoaded(false);
        state.setModelLoaded(false);
        state.setCanTranscribe(false);
        state.setRetryingModelLoad(false);
        state.setModelLoadError(S::loadFailedText(S::describe(failure)));
        co_return;
    }
    if (!current) {
        QCoro::Task<> freeing = unloadQwen3(services, std::move(engine));
        co_await std::move(freeing);
        co_return;
    }
    S::stopProgressTimer(state);
    state.qwen3ASR17BContext = std::move(engine);
    state.setQwen3ModelLoaded(true);
    state.setModelLoaded(true);
    state.setCanTranscribe(true);
    if (state.progressTicker->modelLoadingProgress() != 1.0)
        S::finishProgress(state);
    state.setModelLoadError(std::nullopt);
    state.setRetryingModelLoad(false);
    logLine(kStateTag, u"Qwen3-ASR 1.7B model loaded successfully"_s);
    state.dispatch().prewarmActiveRecorder();
}

} // namespace

void ModelsState::loadSenseVoiceModel() {
    using S = ModelLoadSupervision;
    ModelLoadServices& services = m_services.modelLoads;
    // Cancelling only marks the old handles. The raised generation is what makes the old result
    // stale, and it is raised before the installation check, so even a refused call retires the
    // load before it.
    S::cancel(senseVoiceModelLoadingTask);
    S::cancel(senseVoiceModelTimeoutTask);
    const quint64 generation = ++senseVoiceModelLoadGeneration;

    if (!services.senseVoiceModelInstalled()) {
        logLine(kStateTag, u"SenseVoice model not cached — user must download via Settings first"_s);
        // The load this one replaced is stale now; its handles go with it,
        // or a retry would take them for a load still in flight.
        senseVoiceModelLoadingTask.reset();
        senseVoiceModelTimeoutTask.reset();
        m_state.setSenseVoiceModelLoaded(false);
        m_state.setModelLoaded(false);
        m_state.setCanTranscribe(false);
        m_state.setModelLoadError(kSenseVoiceNotDownloaded.text());
        // A retry that ends here must not stay on show.
        m_state.setRetryingModelLoad(false);
        return;
    }

    const double timeout = S::timeoutSeconds(kSenseVoiceLoadedSuccessfully.read(m_services.settings));
    m_state.setSenseVoiceModelLoaded(false);
    // Cleared before the progress starts, because the progress tick stops itself as soon as it
    // sees an error.
    m_state.setModelLoadError(std::nullopt);
    m_state.progressTicker->setModelLoadingProgress(0);
    startModelLoadingProgress();

    QPointer<VirevidState> self(&m_state);
    auto loading = std::make_shared<TaskHandle>();
    // Both handles are stored before the coroutines are called. A QCoro task runs at once up to
    // its first suspension, so a load that ends immediately would otherwise clear handles that are
    // set only afterwards.
    senseVoiceModelLoadingTask = loading;
    auto timeoutTask = std::make_shared<TaskHandle>();
    senseVoiceModelTimeoutTask = timeoutTask;
    // Started before the load, so that a load that ends at once finds a time-out to cancel. Both
    // tasks are dropped here and run on by themselves.
    runSenseVoiceTimeout(self, timeoutTask, generation, timeout, m_services.clock, m_services.timers);
    completeSenseVoiceLoad(self, generation, services, m_services.clock);
}

// Makes the result of a running load unwanted and forgets a queued restart. The loading handle is
// cancelled but deliberately kept: the physical load goes on, and completeQwen3Load clears the
// handle when it ends.
void ModelsState::invalidateQwen3ASRModelLoad() {
    ++qwen3ASR17BModelLoadGeneration;
    qwen3ASR17BModelRestartRequested = false;
    ModelLoadSupervision::cancel(qwen3ASR17BModelLoadingTask);
    ModelLoadSupervision::cancel(qwen3ASR17BModelTimeoutTask);
    qwen3ASR17BModelTimeoutTask.reset();
}

void ModelsState::loadQwen3ASRModel(bool restartIfInFlight) {
    if (qwen3ASR17BModelLoadingTask) {
        // The request is only ever added here: a call with false leaves an earlier restart request
        // standing.
        if (restartIfInFlight)
            qwen3ASR17BModelRestartRequested = true;
        logLine(kStateTag, u"Qwen3-ASR 1.7B physical load already in flight"_s);
        return;
    }

    invalidateQwen3ASRModelLoad();
    qwen3ASR17BModelRestartRequested = false;
    // Read after invalidateQwen3ASRModelLoad has raised the counter, so it is the number of this
    // load.
    const quint64 generation = qwen3ASR17BModelLoadGeneration;
    const QUuid identity = QUuid::createUuid();
    ModelLoadServices& services = m_services.modelLoads;

    // Each refusal ends the request, a retry's included.
    const auto refuse = [this](const QString& text) {
        m_state.setQwen3ModelLoaded(false);
        m_state.setModelLoaded(false);
        m_state.setCanTranscribe(false);
        m_state.setModelLoadError(text);
        m_state.setRetryingModelLoad(false);
    };
    if (!m_services.osFeatures.qwen3ASRSystemSupported())
        return refuse(Qwen3ASR17BError::runtimeUnsupported().userText());
    if (!services.qwen3ModelInstalled())
        return refuse(Qwen3ASR17BError::modelNotLoaded().userText());
    // One recorded crash is enough.
    if (VirevidStateSettings::qwenMLXFailCount.read(m_services.settings) > 0) {
        // The count is stored, so later calls are refused too until retryModelLoad removes it.
        refuse(Qwen3ASR17BError::backendDisabled().userText());
        m_state.setShowQwenCrashRecoveryDialog(true);
        return;
    }

    m_state.setQwen3ModelLoaded(false);
    m_state.setModelLoadError(std::nullopt);
    if (m_state.progressTicker->modelLoadingProgress() != 0)
        m_state.progressTicker->setModelLoadingProgress(0);
    startModelLoadingProgress();

    QPointer<VirevidState> self(&m_state);
    auto loading = std::make_shared<TaskHandle>();
    qwen3ASR17BModelLoadingTask = loading;
    // Must be set before completeQwen3Load is called: a load that ends at once compares its
    // identity with this field and would otherwise take itself for a foreign one.
    qwen3ASR17BPhysicalModelLoadID = identity;
    auto timeoutTask = std::make_shared<TaskHandle>();
    qwen3ASR17BModelTimeoutTask = timeoutTask;
    // Gets the loading handle by value, so it cancels the handle of this load whatever the member
    // holds by then.
    runQwen3Timeout(self, timeoutTask, generation, loading, m_services.clock, m_services.timers);
    completeQwen3Load(self, identity, generation, services);
}
