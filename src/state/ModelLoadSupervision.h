#pragma once

#include "state/VirevidState.h"
#include "models/ModelDiskSpacePolicy.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModelLoadServices;
struct ModelLoadDiagnosticAttempt;
class TaskHandle;
template <typename T>
class OneShotResult;

// The disk measurement a load starts beside itself, answered once on the GUI
// thread and awaited by any number of the load's steps.
class ModelLoadDiskSpaceProbeTask {
public:
    // Measures the folders off the GUI thread and logs the assessment with
    // the backend's raw value.
    static std::shared_ptr<ModelLoadDiskSpaceProbeTask> start(const ModelLoadServices& services, ASRBackend backend,
                                                              QStringList folders);

    // The assessment once it has come.
    QCoro::Task<ModelDiskSpacePolicy::Assessment> answer();
    // The assessment, or unknown when it has not come within `deadlineSeconds`.
    QCoro::Task<ModelDiskSpacePolicy::Assessment> answerWithin(double deadlineSeconds, TimerSource& timers);

private:
    void settle(ModelDiskSpacePolicy::Assessment assessment);

    std::optional<ModelDiskSpacePolicy::Assessment> m_answer;
    std::vector<std::shared_ptr<OneShotResult<ModelDiskSpacePolicy::Assessment>>> m_waiters;
};

// How long a load that failed or timed out waits for the disk measurement;
// past it the assessment counts as unknown.
inline constexpr double kDiskSpaceAssessmentDeadlineSeconds = 1;

// The steps of the model loads that the state runs as its own: the shared
// supervision (progress curve, long-load hint, disk-space notice and
// failure hint) and each family's tasks. GUI thread; every task holds the
// state weakly and checks its family's generation after each suspension.
class ModelLoadSupervision {
public:
    // Blocking, off the GUI thread: the assessment of the folders that hold a
    // model, logged.
    static ModelDiskSpacePolicy::Assessment assessModelLoadDiskSpace(const ModelLoadServices& services,
                                                                    ASRBackend backend, const QStringList& folders);
    // Publishes the low-disk notice for the backend once the probe answers
    // low, while `stillCurrent` holds.
    static QCoro::Task<> publishModelLoadDiskSpaceNotice(QPointer<VirevidState> self,
                                                         std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                                         ASRBackend backend, std::function<bool()> stillCurrent);
    // Sleeps 60 s, then, while `stillApplies` holds, shows the long-load
    // hint and records the long run on the attempt.
    static QCoro::Task<> runLongLoadHint(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task,
                                         std::shared_ptr<ModelLoadDiagnosticAttempt> attempt,
                                         std::function<bool()> stillApplies);

    static ModelLoadServices& services(VirevidState& state);
    static SettingsStore& settings(VirevidState& state);
    static const Clock& clock(VirevidState& state);
    static TimerSource& timers(VirevidState& state);

    // The load time-out: 600 s for a model that loaded before, 2,700 s otherwise.
    static double timeoutSeconds(bool hasLoadedSuccessfullyBefore);
    static void cancel(const std::shared_ptr<TaskHandle>& task);
    static void stopProgressTimer(VirevidState& state);
    static void finishProgress(VirevidState& state);
    // Stored backend values that name no backend count as Parakeet.
    static bool isParakeetActive(const VirevidState& state);
    // "Failed to load model: " directly followed by the description.
    static QString loadFailedText(const QString& description);
    static QString timeoutText();
    // The error's user text; the type's own wording where it carries none.
    static QString describe(const std::exception& error);
    static QString describe(const std::exception_ptr& error);

    // The Virevid family's tasks.
    static QCoro::Task<> completeVirevidLoad(QPointer<VirevidState> self, quint64 generation,
                                             std::shared_ptr<TaskHandle> loading,
                                             std::shared_ptr<ModelLoadDiagnosticAttempt> attempt, VirevidModel model,
                                             QString modelPath, std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                             ModelLoadServices& services, TimerSource& timers, const Clock& clock);
    static QCoro::Task<> runVirevidTimeout(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task,
                                           quint64 generation, double seconds,
                                           std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe, const Clock& clock,
                                           TimerSource& timers);

    // The Parakeet family's tasks.
    static QCoro::Task<> completeParakeetLoad(QPointer<VirevidState> self, quint64 generation,
                                              std::shared_ptr<TaskHandle> loading,
                                              std::shared_ptr<ModelLoadDiagnosticAttempt> attempt,
                                              std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe,
                                              ModelLoadServices& services, TimerSource& timers, const Clock& clock);
    static QCoro::Task<> runParakeetTimeout(QPointer<VirevidState> self, std::shared_ptr<TaskHandle> task,
                                            quint64 generation, double seconds,
                                            std::shared_ptr<ModelLoadDiskSpaceProbeTask> probe, const Clock& clock,
                                            TimerSource& timers);
    // Frees an engine object nobody keeps; its failure is only logged, as
    // "<engineName> unload failed".
    static QCoro::Task<> unloadDetached(QString engineName, std::function<QCoro::Task<void>()> unload);
    static QCoro::Task<> unloadParakeetDetached(ModelLoadServices& services, std::shared_ptr<ParakeetContext> engine);
};
