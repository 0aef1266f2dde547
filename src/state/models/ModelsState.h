#pragma once

#include "core/Clock.h"
#include "state/LanguageRecommendation.h"
#include "models/VirevidModel.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "text/TranscriptionLanguage.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class Error;
class ParakeetFallbackLoadOutcome;
class TaskHandle;
class VirevidState;
struct ModelLoadDiagnosticAttempt;
struct VirevidStateServices;

// The models slice: backend and model switches, loads, their retries and
// supervision, and re-downloads.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class ModelsState final {
public:
    ModelsState(VirevidState& state, VirevidStateServices& services);
    ~ModelsState();
    ModelsState(const ModelsState&) = delete;
    ModelsState& operator=(const ModelsState&) = delete;

    // --- Model loads ------------------------------------------------------------------
    // Each returns at once; the load reports through the published load state.
    void loadVirevidModel();
    void loadParakeetModel(bool forFallback);
    void loadSenseVoiceModel();
    // At most one physical Qwen3-ASR load runs: a request meanwhile is
    // dropped, or with `restart` remembered for when that load ends.
    void loadQwen3ASRModel(bool restart);
    // Makes every outcome of the Qwen3-ASR load in flight stale: a new
    // generation, no restart request, the load (which runs on) and its
    // time-out cancelled.
    void invalidateQwen3ASRModelLoad();
    // The user's retry of the active backend's failed load: once while a
    // retry or a load is under way, its crash breaker cleared, the load
    // started 0.3 s later; for the system speech backend a fresh probe.
    void retryModelLoad();
    // The load's progress bar back to 0 and a new curve that approaches 0.95
    // (one tick per 0.1 s) while no model is loaded and no load error shows.
    void startModelLoadingProgress();
    // The low-disk notice while it belongs to the active backend (a stored
    // value that names no backend counts as Parakeet).
    std::optional<QString> activeModelLoadDiskSpaceNotice() const;
    // Empties parakeetLoadWaiters, then calls each waiter it held once.
    void resumeParakeetLoadWaiters(const ParakeetFallbackLoadOutcome& outcome);
    // The shipped Parakeet model's revision, a dot and the toolkit's version
    // tag: a new revision or toolkit starts without a success marker.
    QString parakeetLoadTag() const;
    static QString parakeetSuccessMarkerKey(const QString& loadTag);

    // --- Backend and model switches --------------------------------------------------
    // Both switches take modelSwitchGate, wait for a recording stop and a
    // dictation to end, then take transcriptionGate inside it (30 s each) and
    // change the engines only while holding both. A refusal changes nothing;
    // pendingModelSwitchCount counts a switch from its admission to its end.
    // `stop` is the caller's cancellation.
    qint64 pendingModelSwitchCount = 0;
    // The Virevid model change; the Virevid load runs on after it returns.
    QCoro::Task<void> changeModel(VirevidModel model, std::stop_token stop = {});
    // The backend switch: admission of the target (installed, or for the
    // system speech analyser ready in a language it has), the engines of the
    // other backends released one after another, the target loaded or adopted.
    QCoro::Task<void> changeBackend(ASRBackend backend, std::optional<VirevidModel> virevidModel,
                                    bool clearCrashBreaker, std::stop_token stop = {});
    // True once no dictation session is open; false when cancelled or after
    // 120 s (each logged with `name`).
    QCoro::Task<bool> waitForVoiceTypingToEnd(QString name, std::stop_token stop = {});
    // "Virevid Large V3 Turbo" or "Virevid Small".
    static QString virevidModelDisplayName(VirevidModel model);
    // A meeting is starting, recording or stopping, where meetings exist.
    bool isMeetingLifecycleBlockingSwitch() const;
    // A switch counted in pendingModelSwitchCount and run under
    // modelSwitchGate; a gate error is reported under `label` ("Model change",
    // "Backend switch").
    QCoro::Task<void> runModelSwitch(QString label, std::function<QCoro::Task<void>()> holdingSwitchGate,
                                     std::stop_token stop);
    // Under modelSwitchGate: the meeting re-checks around the recording-stop
    // wait, the dictation wait and the recording stop, then `holdingBothGates`
    // under transcriptionGate. `call` names the switch in its log lines;
    // `alreadyDone` (may be empty) ends it once the waits are over.
    QCoro::Task<void> prepareSwitchUnderGates(QString call, QString subject, std::function<bool()> alreadyDone,
                                              std::function<QCoro::Task<void>()> holdingBothGates,
                                              std::stop_token stop);
    QCoro::Task<void> changeModelHoldingBothGates(VirevidModel model, QString name);
    QCoro::Task<void> changeBackendHoldingBothGates(ASRBackend backend, std::optional<VirevidModel> virevidModel,
                                                    bool clearCrashBreaker);
    // The ends of a switch's gate: the error's report, the count lowered.
    void handleModelSwitchGateError(std::exception_ptr error, const QString& label);
    void endModelSwitch();
    QCoro::Task<void> waitForRecordingStopToFinish(std::stop_token stop);
    QCoro::Task<void> stopRecordingForModelSwitch();
    // Each engine's unload awaited, then its object and flag cleared.
    QCoro::Task<void> releaseParakeetForSwitch();
    QCoro::Task<void> releaseSenseVoiceForSwitch();
    QCoro::Task<void> releaseQwen3ASRForSwitch();
    // The Virevid engine object dropped and a load in flight made stale.
    void dropVirevidForSwitch();
    QCoro::Task<void> cancelAppleSpeechSessionForSwitch();
    // An engine object that loaded while the switch waited is adopted;
    // otherwise the target's load starts.
    QCoro::Task<void> adoptOrLoadAfterBackendSwitch(ASRBackend backend);
    // The language the analyser will transcribe in, once ready, confirmed and
    // prepared; none (with its log line) when it refuses.
    QCoro::Task<std::optional<TranscriptionLanguage>> admitAppleSpeechForBackendSwitch(
        std::optional<TranscriptionLanguage> preferred);
    // Selected counts as loaded; ready follows the stored snapshot.
    void finishAppleSpeechBackendSwitch();

    // --- Model re-download ------------------------------------------------------------
    // The model the load error's re-download offers: the one whose files
    // failed, while it is the active Virevid model and an error shows or its
    // re-download runs.
    std::optional<VirevidModel> virevidModelRedownloadCandidate() const;
    // Starts the re-download of the offered model, once however often it is
    // asked; answers the model being re-downloaded, none without an offer.
    std::optional<VirevidModel> requestVirevidModelRedownload();

    // --- Engines and model loading -------------------------------------------------
    // Points the vocabulary prompt probe at virevidContext (or at none) and
    // raises its generation when that changed; after each load, replacement
    // or drop of the Virevid engine object.
    void syncVocabularyPromptProbeContext();
    std::unique_ptr<TimerSource::Timer> modelLoadingProgressTimer;
    bool isLoadingVirevidModel = false;
    std::shared_ptr<TaskHandle> virevidModelLoadingTask;
    std::shared_ptr<TaskHandle> virevidModelTimeoutTask;
    std::shared_ptr<TaskHandle> virevidModelLongHintTask;
    std::shared_ptr<ModelLoadDiagnosticAttempt> virevidModelLoadAttempt;
    std::shared_ptr<TaskHandle> parakeetModelLoadingTask;
    std::shared_ptr<TaskHandle> parakeetModelTimeoutTask;
    std::shared_ptr<TaskHandle> parakeetModelLongHintTask;
    std::shared_ptr<ModelLoadDiagnosticAttempt> parakeetModelLoadAttempt;
    quint64 parakeetModelLoadGeneration = 0;
    std::shared_ptr<TaskHandle> senseVoiceModelLoadingTask;
    std::shared_ptr<TaskHandle> senseVoiceModelTimeoutTask;
    quint64 senseVoiceModelLoadGeneration = 0;
    std::shared_ptr<TaskHandle> qwen3ASR17BModelLoadingTask;
    std::shared_ptr<TaskHandle> qwen3ASR17BModelTimeoutTask;
    std::optional<QUuid> qwen3ASR17BPhysicalModelLoadID;
    bool qwen3ASR17BModelRestartRequested = false;
    quint64 qwen3ASR17BModelLoadGeneration = 0;
    quint64 modelLoadGeneration = 0;

    // --- Backend and model selection ---------------------------------------------
    // A model or backend switch gave up waiting for the transcription gate:
    // shows the busy notice and takes it down once the gate is free (looked
    // at every 0.5 s, for at most 300 s), unless something replaced it.
    void reportModelSwitchGaveUp(const Error& error, const QString& label);
    // The benchmark model of the active backend and Virevid model; a stored
    // backend that names none counts as Parakeet.
    ASRLanguageBenchmarkModel currentBenchmarkModel() const;
    // A better model for the user's first preferred system language, when
    // the current one does not take it; computed on every read.
    std::optional<LanguageRecommendation> languageRecommendation() const;
    // Whether the model may be recommended on this machine.
    bool isEligibleRecommendation(ASRLanguageBenchmarkModel model, TranscriptionLanguage language) const;
    // The system speech analyser has a locale for the language.
    bool appleSpeechSupportsLanguage(TranscriptionLanguage language) const;
    std::shared_ptr<TaskHandle> modelSwitchBusyNoticeTask;

private:
    void checkModelSwitchBusyNotice(const std::shared_ptr<TaskHandle>& task, const QString& notice, double deadline);

    VirevidState& m_state;
    VirevidStateServices& m_services;
    // The next look at the gate for the busy notice; gone with the state.
    std::unique_ptr<TimerSource::Timer> m_modelSwitchBusyNoticeTimer;
};
