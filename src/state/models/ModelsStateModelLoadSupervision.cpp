// What every model load of the state shares: the progress curve, the
// long-load hint, the disk-space probe with its notice and failure hint,
// and the Parakeet waiters. GUI thread only, except the disk measurement.
#include "state/models/ModelsState.h"

#include "state/ModelLoadSupervision.h"

#include "state/ParakeetFallbackLoadRace.h"
#include "state/ProgressTicker.h"
#include "core/CancelledError.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/TaskHandle.h"
#include "core/ThreadPoolTask.h"
#include "core/TimerSleep.h"
#include "models/ModelDiskSpaceProbe.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/virevid/VirevidError.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <QObject>

#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ends in a colon and a space because loadFailedText appends the description directly; a
// translation has to keep that ending.
constexpr LocalizedText kLoadFailed{"VirevidState", "model_error_load_failed", "Error prefix when model fails to load",
                                    "Failed to load model: "};
constexpr LocalizedText kModelLoadTimeout{"VirevidState", "model_error_timeout", "Error when model loading times out",
                                          "Loading the model took too long. Try again, or restart the application."};
constexpr LocalizedText kCouldNotInitialize{"VirevidState", "virevid_error_could_not_initialize_context",
                                            "Description of a Virevid model that the engine could not initialise",
                                            "The speech engine could not read the model."};

constexpr std::chrono::milliseconds kProgressTick{100};
// The same interval as kProgressTick, in seconds. Change both together, or the curve runs faster
// or slower than its time constant says.
constexpr double kProgressTickSeconds = 0.1;
// The curve stays at or below this value, so the bar cannot look finished while the load still
// runs; finishProgress sets the final 1.
constexpr double kProgressCeiling = 0.95;
constexpr double kProgressTimeConstant = 30;
constexpr std::chrono::seconds kLongLoadHintDelay{60};

} // namespace

std::shared_ptr<ModelLoadDiskSpaceProbeTask> ModelLoadDiskSpaceProbeTask::start(const ModelLoadServices& services,
                                                                                ASRBackend backend,
                                                                                QStringList folders) {
    // Shared by the caller and the measuring coroutine, so the probe lives until it is settled
    // even if the caller lets go of it. The lambda captures nothing and takes all it needs as
    // parameters, since those are kept in the coroutine frame while captures would vanish with the
    // temporary closure.
    auto probe = std::make_shared<ModelLoadDiskSpaceProbeTask>();
    // Detached: the measurement settles the probe whoever still waits for it.
    [](std::shared_ptr<ModelLoadDiskSpaceProbeTask> target, const ModelLoadServices* measured, ASRBackend measuredFor,
       QStringList paths) -> QCoro::Task<> {
        // Runs on a pool thread, so it has its own copies of the backend and the folders and
        // touches no state. The services are reached by pointer and must outlive the measurement.
        auto job = [measured, measuredFor, paths] {
            return ModelLoadSupervision::assessModelLoadDiskSpace(*measured, measuredFor, paths);
        };
        ModelDiskSpacePolicy::Assessment assessment;
        try {
            QCoro::Task<ModelDiskSpacePolicy::Assessment> measuring = runOnThreadPool(std::move(job));
            assessment = co_await std::move(measuring);
        } catch (...) {
            // A measurement that throws still settles the probe, as unknown; otherwise those
            // waiting in answer() would never resume.
            assessment = ModelDiskSpacePolicy::Assessment::unknown();
        }
        target->settle(assessment);
    }(probe, &services, backend, std::move(folders));
    return probe;
}

// The first answer stands and later ones are ignored. It is stored before the waiters are
// resolved, so a waiter that asks again gets it at once. The list is emptied before the loop, so
// new registrations cannot disturb the iteration.
void ModelLoadDiskSpaceProbeTask::settle(ModelDiskSpacePolicy::Assessment assessment) {
    if (m_answer)
        return;
    m_answer = assessment;
    for (const auto& waiter : std::exchange(m_waiters, {}))
        waiter->resolve(assessment);
}

// Can be called by several parties and at any time: a settled probe answers immediately, and
// before that each caller gets a waiter of its own, which settle() resolves.
QCoro::Task<ModelDiskSpacePolicy::Assessment> ModelLoadDiskSpaceProbeTask::answer() {
    if (m_answer) {
        const ModelDiskSpacePolicy::Assessment known = *m_answer;
        co_return known;
    }
    auto waiter = std::make_shared<OneShotResult<ModelDiskSpacePolicy::Assessment>>();
    m_waiters.push_back(waiter);
    QObject anchor;
    // After this await only locals of the frame are used, not the probe itself.
    const ModelDiskSpacePolicy::Assessment answered = co_await waiter->wait(anchor);
    co_return answered;
}

// The deadline limits this caller's wait only. Nothing here stops the measurement, which still
// settles the probe for the others.
QCoro::Task<ModelDiskSpacePolicy::Assessment> ModelLoadDiskSpaceProbeTask::answerWithin(double deadlineSeconds,
                                                                                        TimerSource& timers) {
    QCoro::Task<ModelDiskSpacePolicy::Assessment> bounded =
        ModelDiskSpaceProbe::assessment(answer(), deadlineSeconds, timers);
    const ModelDiskSpacePolicy::Assessment assessment = co_await std::move(bounded);
    co_return assessment;
}

// Called from the pool thread by way of start(), so it must stay free of GUI state; it works on
// its arguments alone.
ModelDiskSpacePolicy::Assessment ModelLoadSupervision::assessModelLoadDiskSpace(const ModelLoadServices& services,
                                                                                ASRBackend backend,
                                                                                const QStringList& folders) {
    const ModelDiskSpacePolicy::Assessment assessment = services.assessDiskSpace(folders);
    ModelDiskSpacePolicy::logAssessment(assessment, asrBackendRawText(backend));
    return assessment;
}

QCoro::Task<> ModelLoadSupervision::publishModelLoadDiskSpaceNotice(QPointer<VirevidState> self,
                                                                    std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                                                    ASRBackend backend,
                                                                    std::function<bool()> stillCurrent) {
    QCoro::Task<ModelDiskSpacePolicy::Assessment> answering = probe->answer();
    const ModelDiskSpacePolicy::Assessment assessment = co_await std::move(answering);
    // Checked after the wait, which has no deadline of its own. The state comes first, so
    // stillCurrent is not called once the state is gone.
    if (!self || !stillCurrent())
        co_return;
    // Without a warning nothing is written, so a notice already on show stays. The backend is
    // stored with the text so that activeModelLoadDiskSpaceNotice can hide it under another one.
    if (const std::optional<QString> warning = ModelDiskSpacePolicy::lowSpaceWarning(assessment))
        self->setModelLoadDiskSpaceNotice(ModelLoadDiskSpaceNotice{backend, *warning});
}

QCoro::Task<> ModelLoadSupervision::runLongLoadHint(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task,
                                                    std::shared_ptr<ModelLoadDiagnosticAttempt> attempt,
                                                    std::function<bool()> stillApplies) {
    // Needed before the sleep as well, because the timers are taken from the state.
    if (!self)
        co_return;
    QCoro::Task<> sleeping = sleepOnTimer(timers(*self), kLongLoadHintDelay, task->stopToken());
    co_await std::move(sleeping);
    if (!self || task->isCancelled() || !stillApplies())
        co_return;
    // The load has already ended one way or the other, so a hint that it takes long would be
    // wrong.
    if (self->isModelLoaded() || self->modelLoadError())
        co_return;
    self->setModelLoadTakingLong(true);
    // Without an attempt record the load is treated as a first one.
    const bool before = attempt && attempt->hasLoadedSuccessfullyBefore;
    self->setModelLoadDiagnosticPhase(before ? ModelLoadDiagnosticPhase::suspectedRepeatedOptimization
                                             : ModelLoadDiagnosticPhase::firstOptimization);
    if (attempt)
        ModelLoadDiagnosticAttempt::recordLongRunning(*attempt, clock(*self).nowSeconds());
}

ModelLoadServices& ModelLoadSupervision::services(VirevidState& state) {
    return state.m_services.modelLoads;
}

SettingsStore& ModelLoadSupervision::settings(VirevidState& state) {
    return state.m_services.settings;
}

const Clock& ModelLoadSupervision::clock(VirevidState& state) {
    return state.m_services.clock;
}

TimerSource& ModelLoadSupervision::timers(VirevidState& state) {
    return state.m_services.timers;
}

// In seconds: 10 minutes once a load has succeeded on this installation's settings, 45 minutes
// before that.
double ModelLoadSupervision::timeoutSeconds(bool hasLoadedSuccessfullyBefore) {
    return hasLoadedSuccessfullyBefore ? 600 : 2700;
}

// Accepts an empty handle. It leaves the caller's pointer set, so a caller that treats the handle
// as a load in flight must reset it as well.
void ModelLoadSupervision::cancel(const std::shared_ptr<TaskHandle>& task) {
    if (task)
        task->cancel();
}

// Stops the curve but leaves the bar where it is; a successful load then calls finishProgress.
void ModelLoadSupervision::stopProgressTimer(VirevidState& state) {
    state.models().modelLoadingProgressTimer.reset();
}

void ModelLoadSupervision::finishProgress(VirevidState& state) {
    state.progressTicker->setModelLoadingProgress(1);
}

// A stored value that names no backend counts as Parakeet here, in line with the fallback used by
// the retry and by the disk-space notice.
bool ModelLoadSupervision::isParakeetActive(const VirevidState& state) {
    const std::optional<ASRBackend> backend = asrBackendFromRaw(state.activeBackend());
    return !backend || *backend == ASRBackend::parakeet;
}

QString ModelLoadSupervision::loadFailedText(const QString& description) {
    return kLoadFailed.text() + description;
}

QString ModelLoadSupervision::timeoutText() {
    return kModelLoadTimeout.text();
}

// The order matters: a VirevidError always gets the fixed text, whatever its own message. Other
// errors of the application give their user text, and one whose user text is empty falls through
// to what().
QString ModelLoadSupervision::describe(const std::exception& error) {
    if (dynamic_cast<const VirevidError*>(&error))
        return kCouldNotInitialize.text();
    if (const auto* ours = dynamic_cast<const Error*>(&error); ours && !ours->userText().isEmpty())
        return ours->userText();
    return QString::fromUtf8(error.what());
}

// Takes the exception as the load coroutines keep it after their catch block. If visitError
// reports false, the fixed text is used, so the message shown never ends in a bare prefix.
QString ModelLoadSupervision::describe(const std::exception_ptr& error) {
    QString description;
    if (!visitError(error, [&](const std::exception& held) { description = describe(held); }))
        description = u"unknown error"_s;
    return description;
}

// Lets no exception out, so callers can await it or drop it without a handler; a failed unload is
// only logged. The call to unload() is inside the try because it may throw before there is a task
// to await. Name and function are taken by value to last as long as the coroutine.
QCoro::Task<> ModelLoadSupervision::unloadDetached(QString engineName, std::function<QCoro::Task<void>()> unload) {
    try {
        QCoro::Task<void> unloading = unload();
        co_await std::move(unloading);
    } catch (const std::exception& error) {
        logLine(u"VirevidState", engineName + u" unload failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"VirevidState", engineName + u" unload failed"_s);
    }
}

QCoro::Task<> ModelLoadSupervision::unloadParakeetDetached(ModelLoadServices& services,
                                                           std::shared_ptr<ParakeetContext> engine) {
    const auto unload = [&services, engine] { return services.unloadParakeetModel(engine); };
    QCoro::Task<> freeing = unloadDetached(u"Parakeet"_s, unload);
    co_await std::move(freeing);
}

void ModelsState::startModelLoadingProgress() {
    m_state.progressTicker->setModelLoadingProgress(0);
    modelLoadingProgressTimer.reset();
    // The curve counts ticks, not wall time: a stalled event loop slows it.
    auto elapsed = std::make_shared<double>(0);
    // Replaces the timer of an earlier load, so only one curve drives the bar. The count is held
    // by shared pointer, so it lasts from tick to tick and starts at zero for each load.
    modelLoadingProgressTimer = m_services.timers.repeating(kProgressTick, &m_state, [this, elapsed] {
        // The curve ends itself here if no one has stopped it. A new load must therefore clear the
        // old error before starting it, or the first tick would end it.
        if (m_state.isModelLoaded() || m_state.modelLoadError()) {
            modelLoadingProgressTimer.reset();
            return;
        }
        *elapsed += kProgressTickSeconds;
        // Rises fast and then flattens towards the ceiling. After 30 s of ticks it is (1 - e^-1) *
        // 0.95, about 0.60; after 60 s about 0.82.
        const double progress = (1 - std::exp(-*elapsed / kProgressTimeConstant)) * kProgressCeiling;
        m_state.progressTicker->setModelLoadingProgress(std::min(progress, kProgressCeiling));
    });
}

// The notice is filtered, not removed: after a switch to another backend it is hidden, and it
// shows again on switching back if it is still set.
std::optional<QString> ModelsState::activeModelLoadDiskSpaceNotice() const {
    if (!m_state.modelLoadDiskSpaceNotice())
        return std::nullopt;
    const ASRBackend active = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
    if (m_state.modelLoadDiskSpaceNotice()->backend != active)
        return std::nullopt;
    return m_state.modelLoadDiskSpaceNotice()->text;
}

void ModelsState::resumeParakeetLoadWaiters(const ParakeetFallbackLoadOutcome& outcome) {
    // Emptied first: a waiter that registers again belongs to the next load.
    const auto waiters = std::exchange(m_state.systemSpeech().parakeetLoadWaiters, {});
    for (const auto& waiter : waiters)
        waiter(outcome);
}

// The toolkit version is part of the tag, and the tag part of the marker key. Another version thus
// looks under another key, and a success recorded with the former one no longer counts.
QString ModelsState::parakeetLoadTag() const {
    return u"ultra-95eaa59a."_s + m_services.modelLoads.parakeetToolkitVersionTag();
}

QString ModelsState::parakeetSuccessMarkerKey(const QString& loadTag) {
    return u"parakeetModelHasLoadedSuccessfully."_s + loadTag;
}
