// The load of the selected Virevid model into a new engine object, under the
// supervision every model load shares. GUI thread; the model itself is read
// off it.
#include "state/models/ModelsState.h"

#include "state/ModelLoadSupervision.h"

#include "state/ProgressTicker.h"
#include "state/StateLogTexts.h"
#include "state/StateUserTexts.h"
#include "core/CancelledError.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/ThreadPoolTask.h"
#include "audio/power/AwakeTime.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidError.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"
#include "state/dispatch/DispatchState.h"

#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kProbeReadBytes = 4096;

// Used when the completeness check fails before any load is tried. The text after it is for a file
// that was tried, failed and then did not pass the probe.
constexpr LocalizedText kIncomplete{"VirevidState", "model_error_virevid_incomplete",
                                    "Virevid model files are missing or incomplete; offer re-download",
                                    "The model file is incomplete. Download it again to use it."};
constexpr LocalizedText kUnreadable{"VirevidState", "model_error_virevid_unreadable",
                                    "Virevid model file can't be read or is damaged; offer re-download",
                                    "The model file can't be read or is damaged. Download it again to use it."};

QString threadDescription() {
    QThread* thread = QThread::currentThread();
    const QString name = thread->objectName();
    // A thread without an object name is shown by its address in hex, so that log lines from
    // different unnamed threads can still be told apart.
    return u"<%1: %2>"_s.arg(QString::fromLatin1(thread->metaObject()->className()),
                             name.isEmpty() ? u"0x"_s + QString::number(quintptr(thread), 16) : name);
}

// The load record of a file: model, format by its name and where it lies.
VirevidModelLoadDiagnostics::Entry diagnosticsEntry(const ModelLoadServices& services, VirevidModel model,
                                                    const QString& path) {
    // Failure and probe are left unset here. The caller fills them in for a failed load; for a
    // good load the entry is stored as it is.
    VirevidModelLoadDiagnostics::Entry entry;
    entry.model = virevidModelFileStem(model);
    const std::optional<VirevidModelFormat> format = virevidModelFormatFromModelPath(path);
    entry.format = format ? virevidModelFormatRaw(*format) : u"unknown"_s;
    entry.scope = VirevidModelLoadDiagnostics::scope(path, services.speechModelsDirectory(),
                                                     services.legacyContainerModelsDirectory());
    return entry;
}

// The library work of the load, as the loading task runs it.
QCoro::Task<std::shared_ptr<VirevidContext>> loadVirevidEngineObject(ModelLoadServices& services,
                                                                     const Clock& clock,
                                                                     std::shared_ptr<TaskHandle> loading,
                                                                     VirevidModel model, QString modelPath) {
    // A load cancelled before it began reads nothing.
    if (loading->isCancelled())
        throw CancelledError();
    const QString displayName = virevidModelDisplayName(model);
    auto announce = [displayName] {
        logLine(u"🚀 Starting Virevid model loading on background thread..."_s);
        logLine(u"   Model: "_s + displayName + u", Thread: "_s + threadDescription());
    };
    // Runs on a pool thread so that the description in the log names that thread and not the GUI
    // thread. Awaiting it puts these lines ahead of the start of the load.
    QCoro::Task<void> announcing = runOnThreadPool(std::move(announce));
    co_await std::move(announcing);
    // Taken after the announcement, so the time spent waiting for a pool thread there is not
    // counted. The monotonic clock keeps a change of the system time out of the figure.
    const double started = clock.monotonicSeconds();
    QCoro::Task<std::shared_ptr<VirevidContext>> creating = services.createVirevidContext(modelPath);
    // An error from creating the engine is not caught here; it travels on to completeVirevidLoad,
    // which sorts the outcomes.
    std::shared_ptr<VirevidContext> engine = co_await std::move(creating);
    logLine(u"⏱️ ["_s + displayName + u"] Model loaded in "_s +
            QString::number(clock.monotonicSeconds() - started, 'f', 2) + u"s"_s);
    co_return engine;
}

// The task handles and the attempt record of a Virevid load that ended or
// was replaced.
void dropVirevidLoadHandles(VirevidState& state) {
    // Only lets go of the handles and cancels nothing. Whatever should stop has to be cancelled
    // before this call, because afterwards the state can no longer reach it.
    state.models().virevidModelLoadingTask.reset();
    state.models().virevidModelTimeoutTask.reset();
    state.models().virevidModelLongHintTask.reset();
    state.models().virevidModelLoadAttempt.reset();
}

} // namespace

// Replaces any load in progress with a new one. After the file checks it resets the visible state,
// then starts the disk space probe, the long-load hint, the timeout and the load itself. They
// share one generation number, by which each later result is recognised as current or stale.
void ModelsState::loadVirevidModel() {
    using S = ModelLoadSupervision;
    ModelLoadServices& services = m_services.modelLoads;
    const VirevidModel model = m_state.currentModel();

    const std::optional<QString> modelPath = services.virevidModelFile(model);
    if (!modelPath) {
        logLine(u"Error: Could not locate model file"_s);
        // The download is offered beside the notice, where the user reads it.
        m_state.setVirevidModelNeedingRedownload(model);
        m_state.setModelLoadError(kModelFileNotFoundText.text());
        m_state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::failed);
        // A retry that ends here must not stay on show.
        m_state.setRetryingModelLoad(false);
        return;
    }

    // Has to come before the handles are dropped, since that also clears the attempt record being
    // logged.
    if (virevidModelLoadAttempt)
        ModelLoadDiagnosticAttempt::logEvent(u"cancelled"_s, *virevidModelLoadAttempt, m_services.clock.nowSeconds());
    S::cancel(virevidModelLoadingTask);
    S::cancel(virevidModelTimeoutTask);
    S::cancel(virevidModelLongHintTask);
    dropVirevidLoadHandles(m_state);
    // Cancelling does not stop a coroutine that is already waiting for its engine, so the number
    // is what makes its result void. If load 4 is still running and this makes it 5, load 4
    // compares 4 with 5 when it resumes and discards its engine.
    const quint64 generation = ++modelLoadGeneration;

    // Checked after the generation was raised, so an earlier load that finishes late cannot
    // overwrite the failure reported here. The failure is also recorded for diagnostics, and no
    // engine is created.
    if (!services.isVirevidModelFileComplete(model, *modelPath)) {
        VirevidModelLoadDiagnostics::Entry entry = diagnosticsEntry(services, model, *modelPath);
        entry.failure = VirevidModelLoadFailureReason::incompleteFiles;
        services.virevidLoadDiagnostics().setLatest(entry);
        logLine(kVirevidTag, u"model .bin incomplete — not loading it: model="_s + virevidModelFileStem(model));
        m_state.setRetryingModelLoad(false);
        m_state.setModelLoadTakingLong(false);
        m_state.setModelLoaded(false);
        m_state.setCanTranscribe(false);
        isLoadingVirevidModel = false;
        m_state.setVirevidModelNeedingRedownload(model);
        m_state.setModelLoadError(kIncomplete.text());
        m_state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::failed);
        return;
    }

    m_state.setModelLoadError(std::nullopt);
    m_state.setVirevidModelNeedingRedownload(std::nullopt);
    m_state.setRetryingModelLoad(false);
    m_state.setModelLoadTakingLong(false);
    m_state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::loading);
    m_state.setModelLoaded(false);
    m_state.setCanTranscribe(false);
    m_state.progressTicker->setModelLoadingProgress(0);
    isLoadingVirevidModel = true;

    // The encoder folder is added only when there is one. The attempt record and the disk space
    // probe both work from this same list.
    QStringList files{*modelPath};
    if (const std::optional<QString> encoder = services.virevidCoreMLEncoderFolder(model))
        files.append(*encoder);
    auto attempt = std::make_shared<ModelLoadDiagnosticAttempt>(ModelLoadDiagnosticAttempt::begin(
        services.diagnosticEnvironment(), u"virevid"_s, virevidModelFileStem(model), files, false,
        m_services.settings, m_services.clock.nowSeconds()));
    virevidModelLoadAttempt = attempt;
    // The limit depends on whether the attempt record says this model has loaded successfully
    // before.
    const double timeout = S::timeoutSeconds(attempt->hasLoadedSuccessfullyBefore);

    // A notice that belongs to another backend is left alone.
    if (m_state.modelLoadDiskSpaceNotice() && m_state.modelLoadDiskSpaceNotice()->backend == ASRBackend::virevid)
        m_state.setModelLoadDiskSpaceNotice(std::nullopt);
    // Becomes null when the state is destroyed. The coroutines below can outlive it, so they test
    // this pointer after waiting and before they touch the state.
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe =
        ModelLoadDiskSpaceProbeTask::start(services, ASRBackend::virevid, files);
    // The condition is there so that an answer arriving after a newer load has begun is not shown
    // for the wrong load.
    S::publishModelLoadDiskSpaceNotice(self, probe, ASRBackend::virevid,
                                       [self, generation] { return self && self->models().modelLoadGeneration == generation; });

    startModelLoadingProgress();

    // Each handle is held both by the state, which can cancel through it, and by the coroutine,
    // which watches it. Dropping the state's copy therefore does not pull it from under a running
    // coroutine.
    auto loading = std::make_shared<TaskHandle>();
    virevidModelLoadingTask = loading;
    auto hint = std::make_shared<TaskHandle>();
    virevidModelLongHintTask = hint;
    S::runLongLoadHint(self, hint, attempt,
                       [self, generation] { return self && self->models().modelLoadGeneration == generation; });
    auto timeoutTask = std::make_shared<TaskHandle>();
    virevidModelTimeoutTask = timeoutTask;
    // The timeout and the load share one probe, so whichever of them reports the failure can add
    // the same disk space finding.
    S::runVirevidTimeout(self, timeoutTask, generation, timeout, probe, m_services.clock, m_services.timers);

    // Comes last because a QCoro task begins to run at the call, and its end cancels the hint and
    // timeout handles set above. The returned task is not kept; the coroutine runs on without it.
    S::completeVirevidLoad(self, generation, loading, attempt, model, *modelPath, probe, services, m_services.timers,
                           m_services.clock);
}

// Waits for the engine and brings the state to one of three ends: ready, cancelled or failed. The
// handles, path and attempt are taken by value because the coroutine outlives its caller's frame;
// services, timers and clock are references and must live until it ends.
QCoro::Task<> ModelLoadSupervision::completeVirevidLoad(QPointer<VirevidState> self, quint64 generation,
                                                        std::shared_ptr<TaskHandle> loading,
                                                        std::shared_ptr<ModelLoadDiagnosticAttempt> attempt,
                                                        VirevidModel model, QString modelPath,
                                                        std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                                        ModelLoadServices& services, TimerSource& timers,
                                                        const Clock& clock) {
    std::shared_ptr<VirevidContext> engine;
    // The outcome is stored and handled after the try block because C++ does not allow co_await
    // inside a catch handler, and the failure path has to wait twice more.
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        QCoro::Task<std::shared_ptr<VirevidContext>> running =
            loadVirevidEngineObject(services, clock, loading, model, modelPath);
        engine = co_await std::move(running);
    } catch (const CancelledError&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (engine) {
        if (!self)
            co_return;
        VirevidState& state = *self;
        // A stale engine is simply released when the coroutine returns. The state already belongs
        // to a newer load or to the timeout, so not even its flags are touched.
        if (state.models().modelLoadGeneration != generation) {
            logLine(kStateTag, u"Discarding stale model load (generation %1 vs %2)"_s.arg(generation).arg(
                                   state.models().modelLoadGeneration));
            co_return;
        }
        cancel(state.models().virevidModelTimeoutTask);
        cancel(state.models().virevidModelLongHintTask);
        stopProgressTimer(state);
        ModelLoadDiagnosticAttempt::recordSuccess(*attempt, settings(state), clock.nowSeconds());
        // Replaces the entry of an earlier failure with one that has no failure set.
        services.virevidLoadDiagnostics().setLatest(diagnosticsEntry(services, model, modelPath));
        state.virevidContext = std::move(engine);
        // Must follow the assignment above, because it reads the state's engine pointer to find
        // out what the probe should point at.
        state.models().syncVocabularyPromptProbeContext();
        state.setModelLoadDiskSpaceNotice(std::nullopt);
        state.setModelLoaded(true);
        state.setCanTranscribe(true);
        state.setModelFirstTimeLoad(false);
        finishProgress(state);
        state.setModelLoadError(std::nullopt);
        state.setModelLoadTakingLong(false);
        state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::ready);
        state.models().isLoadingVirevidModel = false;
        dropVirevidLoadHandles(state);
        logLine(u"✅ Virevid model loaded successfully"_s);
        // Left until the engine is in place, the flags are set and the load's handles are dropped.
        state.dispatch().prewarmActiveRecorder();
        co_return;
    }

    if (cancelled) {
        logLine(u"❌ Model loading cancelled or timed out"_s);
        // A replacing load and the timeout both raise the generation, so neither gets past this
        // check and their own state stands. What remains is a cancellation that left the number
        // alone, and that is shown as a failed load.
        if (!self || self->models().modelLoadGeneration != generation)
            co_return;
        VirevidState& state = *self;
        cancel(state.models().virevidModelTimeoutTask);
        cancel(state.models().virevidModelLongHintTask);
        stopProgressTimer(state);
        ModelLoadDiagnosticAttempt::logEvent(u"cancelled"_s, *attempt, clock.nowSeconds());
        state.setModelLoaded(false);
        state.setCanTranscribe(false);
        state.setModelLoadError(loadFailedText(CancelledError().userText()));
        state.setModelLoadTakingLong(false);
        state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::failed);
        state.models().isLoadingVirevidModel = false;
        dropVirevidLoadHandles(state);
        co_return;
    }

    const QString description = describe(failure);
    logLine(u"❌ Error loading model: "_s + description);
    // The wait is bounded, so a slow disk space answer delays the error message by no more than
    // the deadline.
    QCoro::Task<ModelDiskSpacePolicy::Assessment> assessing = probe->answerWithin(kDiskSpaceAssessmentDeadlineSeconds, timers);
    const ModelDiskSpacePolicy::Assessment assessment = co_await std::move(assessing);

    // A file the engine could not initialise from is probed and recorded,
    // even when the load has been overtaken meanwhile.
    bool offerRedownload = false;
    std::optional<VirevidModelLoadFailureReason> reason;
    // Only a VirevidError supplies a reason. With any other error the file is not probed and no
    // new download is offered.
    visitError(failure, [&](const std::exception& held) {
        if (const auto* virevid = dynamic_cast<const VirevidError*>(&held))
            reason = virevid->reason();
    });
    if (reason) {
        // The path is captured by value because the reading happens on a pool thread, away from
        // the GUI thread.
        auto probing = [&services, modelPath] { return services.probeVirevidModelFile(modelPath, kProbeReadBytes); };
        QCoro::Task<VirevidModelFileProbe> reading = runOnThreadPool(std::move(probing));
        const VirevidModelFileProbe fileProbe = co_await std::move(reading);
        VirevidModelLoadDiagnostics::Entry entry = diagnosticsEntry(services, model, modelPath);
        entry.failure = reason;
        entry.probe = fileProbe;
        services.virevidLoadDiagnostics().setLatest(entry);
        logLine(kVirevidTag, u"load failure: "_s + VirevidModelLoadDiagnostics::summaryLine(entry));
        // An undecided magic check counts as a bad file. A read that is ok with magicOK empty
        // gives false here, so the download is offered; a file that passes both tests gets the
        // general failure text instead.
        const bool sound =
            fileProbe.read.kind == VirevidModelFileProbe::Read::Kind::ok && fileProbe.magicOK.value_or(false);
        offerRedownload = !sound;
    }

    // Placed after both waits, since the state may have been destroyed or a newer load begun
    // during either of them. The diagnostics above are kept even then, but the user sees nothing
    // of an overtaken load.
    if (!self || self->models().modelLoadGeneration != generation)
        co_return;
    VirevidState& state = *self;
    cancel(state.models().virevidModelTimeoutTask);
    cancel(state.models().virevidModelLongHintTask);
    stopProgressTimer(state);
    visitError(failure, [&](const std::exception& held) {
        ModelLoadDiagnosticAttempt::recordFailure(*attempt, held, clock.nowSeconds());
    });
    state.setModelLoaded(false);
    state.setCanTranscribe(false);
    QString text;
    if (offerRedownload) {
        state.setVirevidModelNeedingRedownload(model);
        text = kUnreadable.text();
    } else {
        text = loadFailedText(description);
    }
    // The disk space finding is worked into whichever text was chosen, so it can accompany the
    // download offer too.
    state.setModelLoadError(ModelDiskSpacePolicy::failureHint(text, assessment));
    state.setModelLoadTakingLong(false);
    state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::failed);
    state.models().isLoadingVirevidModel = false;
    dropVirevidLoadHandles(state);
}

// Ends a load that takes longer than the given number of seconds. It does not wait for the load to
// react, but takes the state over itself and leaves the load to find out that it is stale.
QCoro::Task<> ModelLoadSupervision::runVirevidTimeout(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task,
                                                      quint64 generation, double seconds,
                                                      std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                                      const Clock& clock, TimerSource& timers) {
    QCoro::Task<bool> sleeping = sleepForAwakeTime(AwakeClock{clock, timers}, seconds, task->stopToken());
    // A false result means the sleep did not run its course, so the watch ends without touching
    // the state.
    if (!co_await std::move(sleeping))
        co_return;
    QCoro::Task<ModelDiskSpacePolicy::Assessment> assessing = probe->answerWithin(kDiskSpaceAssessmentDeadlineSeconds, timers);
    const ModelDiskSpacePolicy::Assessment assessment = co_await std::move(assessing);
    // Asked again in full because the load may have finished, failed or been replaced while the
    // disk space answer was awaited.
    if (!self || task->isCancelled() || self->models().modelLoadGeneration != generation || self->isModelLoaded())
        co_return;
    VirevidState& state = *self;
    // Raised before the load is cancelled, so that the load finds itself stale however it ends. If
    // it ran as 7, this makes it 8: an engine delivered late is discarded, and a late error cannot
    // turn the timedOut phase into failed.
    ++state.models().modelLoadGeneration;
    // The load looks at this handle only before it starts, so an engine already being created is
    // carried to its end and then thrown away.
    cancel(state.models().virevidModelLoadingTask);
    if (state.models().virevidModelLoadAttempt)
        ModelLoadDiagnosticAttempt::logEvent(u"timeout"_s, *state.models().virevidModelLoadAttempt, clock.nowSeconds());
    stopProgressTimer(state);
    state.setModelLoaded(false);
    state.setCanTranscribe(false);
    state.setRetryingModelLoad(false);
    state.models().isLoadingVirevidModel = false;
    state.setModelLoadTakingLong(false);
    state.setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::timedOut);
    state.setModelLoadError(ModelDiskSpacePolicy::failureHint(timeoutText(), assessment));
    cancel(state.models().virevidModelLongHintTask);
    dropVirevidLoadHandles(state);
    // The cast drops the fraction, so a limit of 89.9 would be logged as 89.
    logLine(kStateTag, u"Virevid model loading timed out after %1s"_s.arg(qint64(seconds)));
}
