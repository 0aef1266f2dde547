// The load of the Parakeet model, as the active backend's model or quietly
// as the system speech backend's fallback, under the supervision every
// model load shares. GUI thread; the engine object loads off it.
#include "state/models/ModelsState.h"

#include "state/ModelLoadSupervision.h"

#include "state/ParakeetFallbackLoadRace.h"
#include "state/ProgressTicker.h"
#include "state/StateLogTexts.h"
#include "audio/power/AwakeTime.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "models/ParakeetLoadFailure.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/ModelLoadServices.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/dispatch/DispatchState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kNotDownloaded{"VirevidState", "parakeet_not_downloaded",
                                       "Error when Parakeet model is not yet downloaded",
                                       "The Parakeet model is not installed."};

// An exception of another type fails the cast and counts as not persistent. The answer decides
// whether a failed load also sets parakeetFallbackLoadFailedThisLaunch.
bool isPersistentLoadFailure(const std::exception_ptr& error) {
    bool persistent = false;
    visitError(error, [&](const std::exception& held) {
        const auto* failure = dynamic_cast<const ParakeetLoadFailure*>(&held);
        persistent = failure && failure->isPersistent();
    });
    return persistent;
}

// The engine object of a load: made here, loaded off the GUI thread.
QCoro::Task<std::shared_ptr<ParakeetContext>> loadParakeetEngineObject(ModelLoadServices& services,
                                                                       const Clock& clock,
                                                                       std::shared_ptr<TaskHandle> loading) {
    // Until the load succeeds this coroutine holds the engine and no slot shows it. If the load
    // throws, the caller gets the exception and no engine. The shared handle stays valid here even
    // after ModelsState drops its own reference.
    std::shared_ptr<ParakeetContext> engine = services.makeParakeetContext();
    const double started = clock.monotonicSeconds();
    QCoro::Task<void> running = services.loadParakeetModel(engine, loading->stopToken());
    co_await std::move(running);
    logLine(u"⏱️ [Parakeet] Model loaded in "_s + QString::number(clock.monotonicSeconds() - started, 'f', 2) +
            u"s"_s);
    co_return engine;
}

} // namespace

// What happens depends on the load in flight. A fallback request joins whatever is running. A
// normal request adopts a load that was started for the fallback, but cancels and replaces a
// normal one. With nothing in flight, either kind starts a new load.
void ModelsState::loadParakeetModel(bool forFallback) {
    using S = ModelLoadSupervision;
    ModelLoadServices& services = m_services.modelLoads;

    if (parakeetModelLoadingTask) {
        if (m_state.systemSpeech().parakeetModelLoadStartedForFallback) {
            if (forFallback)
                return;
            // Clearing this flag is the whole adoption: the engine load, its generation and its
            // timeout run on unchanged. completeParakeetLoad decides what to show from the active
            // backend, not from this flag.
            m_state.systemSpeech().parakeetModelLoadStartedForFallback = false;
            logLine(kStateTag, u"Adopting the in-flight Parakeet load started by an Apple Speech fallback"_s);
            if (!S::isParakeetActive(m_state))
                return;
            // The quiet start left these values alone, so the adopted load has to set now what a
            // normal load sets at its start.
            m_state.setParakeetModelLoaded(false);
            m_state.setModelLoaded(false);
            m_state.setCanTranscribe(false);
            m_state.setModelLoadError(std::nullopt);
            m_state.progressTicker->setModelLoadingProgress(0);
            m_state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::loading);
            startModelLoadingProgress();
            return;
        }
        // The fallback's waiters are served when the normal load ends.
        if (forFallback)
            return;
    }

    // Logged before the attempt is dropped below, as the event needs it.
    if (parakeetModelLoadAttempt)
        ModelLoadDiagnosticAttempt::logEvent(u"cancelled"_s, *parakeetModelLoadAttempt, m_services.clock.nowSeconds());
    S::cancel(parakeetModelLoadingTask);
    S::cancel(parakeetModelTimeoutTask);
    S::cancel(parakeetModelLongHintTask);
    parakeetModelLoadAttempt.reset();
    // Cancelling is a request, and the old load may still finish. The number is what makes it
    // stale: a load begun as 4 finds 5 here, frees its engine and leaves the state alone. The hint
    // and the timeout compare the same number.
    const quint64 generation = ++parakeetModelLoadGeneration;
    m_state.systemSpeech().parakeetModelLoadStartedForFallback = forFallback;

    if (!forFallback) {
        m_state.setModelLoadTakingLong(false);
        m_state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::loading);
        services.ensureParakeetModelInstalled();
    }

    const QString folder = services.parakeetModelDirectory();
    if (!services.parakeetModelFilesExist()) {
        logLine(kStateTag, u"Parakeet model not cached — user must download via Settings first"_s);
        m_state.systemSpeech().parakeetModelLoadStartedForFallback = false;
        // A load this early has nothing in flight: the handles of the one it
        // replaced are dropped with it.
        parakeetModelLoadingTask.reset();
        parakeetModelTimeoutTask.reset();
        parakeetModelLongHintTask.reset();
        // Resumed after the slots and the flag are cleared, so that a waiter asking for a new load
        // at once does not find this dead one in its way.
        resumeParakeetLoadWaiters(ParakeetFallbackLoadOutcome::failed(u"parakeet_not_cached"_s));
        // A fallback load that fails stays quiet: the waiters are told, but the error shown for
        // the active backend is not touched.
        if (forFallback)
            return;
        m_state.setParakeetModelLoaded(false);
        m_state.setModelLoaded(false);
        m_state.setCanTranscribe(false);
        m_state.setModelLoadError(kNotDownloaded.text());
        m_state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::failed);
        // A retry that ends here must not stay on show.
        m_state.setRetryingModelLoad(false);
        return;
    }

    const QString loadTag = parakeetLoadTag();
    // A missing marker counts as false. completeParakeetLoad stores true under this kind of key
    // after a success, and the attempt's record of an earlier success then selects the timeout.
    const bool marker = m_services.settings.boolValue(parakeetSuccessMarkerKey(loadTag)).value_or(false);
    auto attempt = std::make_shared<ModelLoadDiagnosticAttempt>(ModelLoadDiagnosticAttempt::begin(
        services.diagnosticEnvironment(), u"parakeet"_s, u"parakeet-"_s + loadTag, QStringList{folder}, marker,
        m_services.settings, m_services.clock.nowSeconds()));
    parakeetModelLoadAttempt = attempt;
    const double timeout = S::timeoutSeconds(attempt->hasLoadedSuccessfullyBefore);

    QPointer<VirevidState> self(&m_state);
    // Drops a notice left by an earlier Parakeet load; one that belongs to another backend stays.
    if (!forFallback && m_state.modelLoadDiskSpaceNotice() && m_state.modelLoadDiskSpaceNotice()->backend == ASRBackend::parakeet)
        m_state.setModelLoadDiskSpaceNotice(std::nullopt);
    // One probe serves the notice, the timeout and the failure path, which all share this pointer.
    const std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe =
        ModelLoadDiskSpaceProbeTask::start(services, ASRBackend::parakeet, QStringList{folder});

    if (forFallback) {
        // A fallback load resets Parakeet's own flag and no more, since the general model flags
        // describe the backend in use.
        m_state.setParakeetModelLoaded(false);
    } else {
        S::publishModelLoadDiskSpaceNotice(self, probe, ASRBackend::parakeet, [self, generation] {
            return self && self->models().parakeetModelLoadGeneration == generation;
        });
        m_state.setParakeetModelLoaded(false);
        m_state.setModelLoaded(false);
        m_state.setCanTranscribe(false);
        m_state.setModelLoadError(std::nullopt);
        m_state.progressTicker->setModelLoadingProgress(0);
        m_state.setModelLoadTakingLong(false);
        startModelLoadingProgress();
    }

    // The handles are stored before the coroutines start. A coroutine runs at once up to its first
    // suspension and may even finish there, emptying the slots; a handle stored after that would
    // look like a load still in flight.
    auto loading = std::make_shared<TaskHandle>();
    parakeetModelLoadingTask = loading;
    auto hint = std::make_shared<TaskHandle>();
    parakeetModelLongHintTask = hint;
    // The active backend is read when the hint asks, not now, so a fallback load adopted in the
    // meantime can still show the hint.
    S::runLongLoadHint(self, hint, attempt, [self, generation] {
        return self && self->models().parakeetModelLoadGeneration == generation && ModelLoadSupervision::isParakeetActive(*self);
    });
    auto timeoutTask = std::make_shared<TaskHandle>();
    parakeetModelTimeoutTask = timeoutTask;
    S::runParakeetTimeout(self, timeoutTask, generation, timeout, probe, m_services.clock, m_services.timers);

    // Started last, so that the hint and timeout handles are already in place for it to cancel.
    S::completeParakeetLoad(self, generation, loading, attempt, probe, services, m_services.timers, m_services.clock);
}

// Ends one load, with or without an engine. The state may go, or a newer load may begin, during
// any await, so the pointer and the generation are checked again before the state is changed.
QCoro::Task<> ModelLoadSupervision::completeParakeetLoad(QPointer<VirevidState> self, quint64 generation,
                                                         std::shared_ptr<TaskHandle> loading,
                                                         std::shared_ptr<ModelLoadDiagnosticAttempt> attempt,
                                                         std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                                         ModelLoadServices& services, TimerSource& timers,
                                                         const Clock& clock) {
    std::shared_ptr<ParakeetContext> engine;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<ParakeetContext>> running = loadParakeetEngineObject(services, clock, loading);
        engine = co_await std::move(running);
    } catch (...) {
        // Kept for later because the failure path awaits the disk probe, and co_await is not
        // allowed inside a catch block.
        failure = std::current_exception();
    }

    if (engine) {
        // A stale load still owns its engine and has to unload it itself. It resumes no waiters
        // and clears no handles, as those belong to the newer load.
        if (!self || self->models().parakeetModelLoadGeneration != generation) {
            QCoro::Task<> freeing = unloadParakeetDetached(services, std::move(engine));
            co_await std::move(freeing);
            co_return;
        }
        // Cancelled before the question below is awaited; otherwise the timeout could fire during
        // it and give up a load that has already succeeded.
        cancel(self->models().parakeetModelTimeoutTask);
        cancel(self->models().parakeetModelLongHintTask);
        ModelLoadDiagnosticAttempt::recordSuccess(*attempt, settings(*self), clock.nowSeconds());

        std::shared_ptr<ParakeetContext> loaded = engine;
        const std::shared_ptr<ParakeetContext> existing = self->parakeetContext;
        // An instance already in the slot is kept if it holds a model, and the new one is freed.
        // An instance without a model is replaced by the new engine.
        if (existing && existing != engine) {
            QCoro::Task<bool> asking = services.parakeetHoldsLoadedModel(existing);
            const bool holdsModel = co_await std::move(asking);
            if (holdsModel) {
                logLine(kStateTag, u"Parakeet slot already holds a loaded instance — freeing the duplicate load"_s);
                // Runs detached and gets a copy of the pointer, so engine can still be compared
                // with loaded below.
                unloadParakeetDetached(services, engine);
                loaded = existing;
            }
        }
        // The question took a while: a load started meanwhile owns the
        // handles and the waiters now, and this one is stale.
        if (!self || self->models().parakeetModelLoadGeneration != generation) {
            // If loaded is the existing instance, the duplicate was already sent to be freed above
            // and the slot still owns the other, so there is nothing to unload.
            if (loaded == engine)
                unloadParakeetDetached(services, engine);
            co_return;
        }
        VirevidState& state = *self;
        state.parakeetContext = loaded;
        state.setParakeetModelLoaded(true);
        if (state.m_modelLoadDiskSpaceNotice && state.m_modelLoadDiskSpaceNotice->backend == ASRBackend::parakeet)
            state.setModelLoadDiskSpaceNotice(std::nullopt);
        state.models().parakeetModelLoadingTask.reset();
        state.models().parakeetModelTimeoutTask.reset();
        state.models().parakeetModelLongHintTask.reset();
        state.models().parakeetModelLoadAttempt.reset();
        state.systemSpeech().parakeetModelLoadStartedForFallback = false;
        // A success takes back the mark that an earlier persistent failure or timeout may have
        // left.
        state.systemSpeech().parakeetFallbackLoadFailedThisLaunch = false;
        settings(state).setValue(ModelsState::parakeetSuccessMarkerKey(state.models().parakeetLoadTag()), true);
        // Waiters get the instance that is now in the slot, not a duplicate that was freed. The
        // handles and flags are settled first, because a waiter may act on them immediately.
        state.models().resumeParakeetLoadWaiters(ParakeetFallbackLoadOutcome::loaded(loaded));
        // A waiter may have ended the state's life.
        if (!self)
            co_return;
        // Asked at the end, not taken from how the load began. A normal load whose backend was
        // switched away is parked in the slot, while a fallback load whose backend has become
        // active is shown as ready.
        if (isParakeetActive(state)) {
            stopProgressTimer(state);
            state.setModelLoaded(true);
            state.setCanTranscribe(true);
            state.setModelFirstTimeLoad(false);
            finishProgress(state);
            state.setModelLoadError(std::nullopt);
            state.setModelLoadTakingLong(false);
            state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::ready);
            state.setRetryingModelLoad(false);
            logLine(kStateTag, u"Parakeet model loaded successfully"_s);
            state.dispatch().prewarmActiveRecorder();
        } else {
            logLine(kStateTag, u"Parakeet finished loading while %1 is active — parked for adoption"_s.arg(
                                   state.activeBackend()));
        }
        co_return;
    }

    // The deadline keeps a slow probe from holding back the error. The timeout is still armed
    // during this wait; if it goes first, it raises the generation and this path ends at the next
    // check.
    QCoro::Task<ModelDiskSpacePolicy::Assessment> assessing = probe->answerWithin(kDiskSpaceAssessmentDeadlineSeconds, timers);
    const ModelDiskSpacePolicy::Assessment assessment = co_await std::move(assessing);
    if (!self || self->models().parakeetModelLoadGeneration != generation)
        co_return;
    VirevidState& state = *self;
    const QString description = describe(failure);
    logLine(kStateTag, u"Parakeet model loading failed: "_s + description);
    cancel(state.models().parakeetModelTimeoutTask);
    cancel(state.models().parakeetModelLongHintTask);
    visitError(failure, [&](const std::exception& held) {
        ModelLoadDiagnosticAttempt::recordFailure(*attempt, held, clock.nowSeconds());
    });
    // Other failures leave the mark as it was.
    if (isPersistentLoadFailure(failure))
        state.systemSpeech().parakeetFallbackLoadFailedThisLaunch = true;
    state.systemSpeech().parakeetModelLoadStartedForFallback = false;
    state.models().parakeetModelLoadingTask.reset();
    state.models().parakeetModelTimeoutTask.reset();
    state.models().parakeetModelLongHintTask.reset();
    state.models().parakeetModelLoadAttempt.reset();
    state.models().resumeParakeetLoadWaiters(ParakeetFallbackLoadOutcome::failed(description));
    // Waiters may have destroyed the state, so the pointer is tested before the reference is used
    // again. Another active backend keeps its own flags and error.
    if (!self || !isParakeetActive(state))
        co_return;
    stopProgressTimer(state);
    state.setModelLoaded(false);
    state.setCanTranscribe(false);
    state.setRetryingModelLoad(false);
    state.setModelLoadTakingLong(false);
    state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::failed);
    state.setModelLoadError(ModelDiskSpacePolicy::failureHint(loadFailedText(description), assessment));
}

// Gives up a load that is still current when its time has run out. It does the failure path's work
// itself, since the cancelled load will be stale by the time it ends.
QCoro::Task<> ModelLoadSupervision::runParakeetTimeout(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task,
                                                       quint64 generation, double seconds,
                                                       std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                                       const Clock& clock, TimerSource& timers) {
    QCoro::Task<bool> sleeping = sleepForAwakeTime(AwakeClock{clock, timers}, seconds, task->stopToken());
    if (!co_await std::move(sleeping))
        co_return;
    QCoro::Task<ModelDiskSpacePolicy::Assessment> assessing = probe->answerWithin(kDiskSpaceAssessmentDeadlineSeconds, timers);
    const ModelDiskSpacePolicy::Assessment assessment = co_await std::move(assessing);
    // The sleep may have ended just before the load finished. The probe wait then leaves time for
    // completion to cancel this task, which the generation alone would not show.
    if (!self || task->isCancelled() || self->models().parakeetModelLoadGeneration != generation)
        co_return;
    VirevidState& state = *self;
    const bool active = isParakeetActive(state);
    if (active && state.isModelLoaded())
        co_return;
    // Makes the load stale before it is cancelled: with 5 raised to 6, an engine that arrives late
    // for 5 is unloaded and never reaches the slot.
    ++state.models().parakeetModelLoadGeneration;
    cancel(state.models().parakeetModelLoadingTask);
    if (state.models().parakeetModelLoadAttempt)
        ModelLoadDiagnosticAttempt::logEvent(u"timeout"_s, *state.models().parakeetModelLoadAttempt, clock.nowSeconds());
    state.systemSpeech().parakeetModelLoadStartedForFallback = false;
    // Set on every timeout that gets this far, without the persistence test that a thrown failure
    // goes through.
    state.systemSpeech().parakeetFallbackLoadFailedThisLaunch = true;
    state.models().parakeetModelLoadingTask.reset();
    state.models().parakeetModelTimeoutTask.reset();
    cancel(state.models().parakeetModelLongHintTask);
    state.models().parakeetModelLongHintTask.reset();
    state.models().parakeetModelLoadAttempt.reset();
    state.models().resumeParakeetLoadWaiters(ParakeetFallbackLoadOutcome::failed(u"parakeet_load_timeout"_s));
    if (!self)
        co_return;
    if (active) {
        stopProgressTimer(state);
        state.setModelLoaded(false);
        state.setCanTranscribe(false);
        state.setRetryingModelLoad(false);
        state.setModelLoadTakingLong(false);
        state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::timedOut);
        state.setModelLoadError(ModelDiskSpacePolicy::failureHint(timeoutText(), assessment));
    }
    // The cast drops the fraction, so a limit of 89.9 would be logged as 89s.
    logLine(kStateTag, u"Parakeet model loading timed out after %1s"_s.arg(qint64(seconds)));
}
