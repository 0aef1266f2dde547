// The switch of the active recognition backend and the system speech
// analyser's admission to it. GUI thread only; the engines release and load
// on their own executors.
#include "state/models/ModelsState.h"

#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "state/StateLogTexts.h"
#include "core/Log.h"
#include "platform/settings/SettingsStore.h"
#include "models/ModelInstallQueries.h"
#include "platform/os/OsFeatures.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kQwenCrashBreakerKey = u"qwenMLXFailCount"_s;

// The keys of the locale mapping as a set, the form in which the language choice takes the
// supported languages. No mappings give an empty set.
QSet<TranscriptionLanguage> mappedLanguages(const QHash<TranscriptionLanguage, QString>& mappings) {
    QSet<TranscriptionLanguage> languages;
    for (auto it = mappings.cbegin(); it != mappings.cend(); ++it)
        languages.insert(it.key());
    return languages;
}

} // namespace

// Only the meeting check runs here directly, before the switch is counted. The rest is nested:
// runModelSwitch counts the switch and takes modelSwitchGate, prepareSwitchUnderGates waits and
// takes transcriptionGate, and changeBackendHoldingBothGates makes the change.
QCoro::Task<void> ModelsState::changeBackend(ASRBackend backend, std::optional<VirevidModel> virevidModel,
                                              bool clearCrashBreaker, std::stop_token stop) {
    const QString target = asrBackendRawText(backend);
    if (isMeetingLifecycleBlockingSwitch()) {
        logLine(kStateTag, u"changeBackend("_s + target + u") blocked: meeting recording in progress (MQ-118)"_s);
        co_return;
    }

    // These lambdas are plain functions that return a member coroutine's task; they are not
    // coroutines themselves. The task gets its arguments by value, so it does not depend on the
    // lambda's captures once the lambda has returned. Adding a co_await inside one would change
    // that.
    const auto holdingBothGates = [this, backend, virevidModel, clearCrashBreaker]() -> QCoro::Task<void> {
        return changeBackendHoldingBothGates(backend, virevidModel, clearCrashBreaker);
    };
    // A switch to the backend already active ends once the waits are over.
    const auto alreadyActive = [this, target] { return m_state.activeBackend() == target; };
    const auto holdingSwitchGate = [this, target, alreadyActive, holdingBothGates, stop]() -> QCoro::Task<void> {
        return prepareSwitchUnderGates(u"changeBackend("_s + target + u")"_s, target, alreadyActive,
                                       holdingBothGates, stop);
    };
    QCoro::Task<void> switching = runModelSwitch(u"Backend switch"_s, holdingSwitchGate, stop);
    co_await std::move(switching);
}

// Runs with both gates held, in four stages: admission of the target, the common state change, the
// release of the other engines, and the target's load or adoption. After admission there is no
// path back to the previous backend, so a new condition that can refuse the switch belongs before
// the flags are lowered.
QCoro::Task<void> ModelsState::changeBackendHoldingBothGates(ASRBackend backend,
                                                              std::optional<VirevidModel> virevidModel,
                                                              bool clearCrashBreaker) {
    const QString target = asrBackendRawText(backend);
    // Looked at again under both gates: going on with the active backend as target would lower its
    // flags and start it over for nothing.
    if (m_state.activeBackend() == target)
        co_return;
    // Read before anything changes. A stored text that names no backend gives nullopt, which
    // merely skips the cancelling of a speech session further down.
    const std::optional<ASRBackend> previous = asrBackendFromRaw(m_state.activeBackend());
    // Automatic is passed on as no preference, so an empty value here means that the user has not
    // fixed a language.
    std::optional<TranscriptionLanguage> preferred;
    if (m_state.languages().selectedLanguage() != TranscriptionLanguage::automatic)
        preferred = m_state.languages().selectedLanguage();

    // Admission: nothing has changed yet, and a refusal leaves it so.
    std::optional<TranscriptionLanguage> language = preferred;
    switch (backend) {
    case ASRBackend::virevid:
        break;
    case ASRBackend::parakeet:
        // The file check comes after the install step and alone decides the admission.
        m_services.modelLoads.ensureParakeetModelInstalled();
        if (!m_services.modelLoads.parakeetModelFilesExist()) {
            logLine(kStateTag, u"Parakeet model not cached; keeping current backend"_s);
            co_return;
        }
        break;
    case ASRBackend::senseVoice:
        if (!m_services.modelLoads.senseVoiceModelInstalled()) {
            logLine(kStateTag, u"SenseVoice model not cached; keeping current backend"_s);
            co_return;
        }
        // Follows the install check, so a refused switch leaves the crash breaker as it was. The
        // caller's clearCrashBreaker has an effect only for SenseVoice and Qwen3-ASR targets.
        if (clearCrashBreaker)
            m_services.modelLoads.resetSenseVoiceCrashBreaker();
        break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        if (!m_services.osFeatures.qwen3ASRSystemSupported() || !m_services.modelLoads.qwen3ModelInstalled()) {
            logLine(kStateTag, u"Qwen3-ASR 1.7B unavailable; keeping current backend"_s);
            co_return;
        }
        // A missing key reads as 0, so the settings are written and synced only when there is a
        // count to remove.
        if (clearCrashBreaker && m_services.settings.intValue(kQwenCrashBreakerKey, 0) > 0) {
            m_services.settings.remove(kQwenCrashBreakerKey);
            m_services.settings.sync();
        }
        break;
    case ASRBackend::appleSpeechTranscriber: {
        // The analyser may be admitted in another language than the preferred one, so its answer
        // replaces the value restored below. An empty answer means refusal, already logged by the
        // callee.
        QCoro::Task<std::optional<TranscriptionLanguage>> admitting = admitAppleSpeechForBackendSwitch(preferred);
        language = co_await std::move(admitting);
        if (!language)
            co_return;
        break;
    }
    }

    // The common switch.
    const VirevidModel model = virevidModel.value_or(m_services.models.currentVirevidModel());
    logLine(kStateTag, u"Switching backend from "_s + m_state.activeBackend() + u" to "_s + target);
    // Both flags go down before the releases below suspend, so code that runs during those waits
    // does not find a model reported as ready while its engine is being unloaded.
    m_state.setModelLoaded(false);
    m_state.setCanTranscribe(false);
    if (backend == ASRBackend::virevid)
        m_state.setCurrentModel(model);
    // Comes after the model is set, because stored language codes are looked up by backend and
    // model together.
    m_state.languages().restoreLanguageForBackend(backend, language);
    if (previous == ASRBackend::appleSpeechTranscriber && backend != ASRBackend::appleSpeechTranscriber) {
        QCoro::Task<void> cancelling = cancelAppleSpeechSessionForSwitch();
        co_await std::move(cancelling);
    }

    // One engine at a time, then the target.
    // A Qwen3-ASR target keeps a load in flight valid: its request then only
    // asks for a restart.
    if (backend != ASRBackend::qwen3Asr17BMLX8Bit)
        invalidateQwen3ASRModelLoad();
    if (backend != ASRBackend::virevid)
        dropVirevidForSwitch();
    // The releases go by the target and not by the previous backend, so an engine that is present
    // without being active is unloaded as well. A switch from SenseVoice to Parakeet, for example,
    // awaits the SenseVoice and Qwen3-ASR releases and skips Parakeet's own.
    if (backend != ASRBackend::parakeet) {
        QCoro::Task<void> releasing = releaseParakeetForSwitch();
        co_await std::move(releasing);
    }
    if (backend != ASRBackend::senseVoice) {
        QCoro::Task<void> releasing = releaseSenseVoiceForSwitch();
        co_await std::move(releasing);
    }
    if (backend != ASRBackend::qwen3Asr17BMLX8Bit) {
        QCoro::Task<void> releasing = releaseQwen3ASRForSwitch();
        co_await std::move(releasing);
    }

    // Virevid starts a load without looking for an engine to adopt. Parakeet, SenseVoice and
    // Qwen3-ASR first check whether one finished loading during the waits, and the system speech
    // analyser has nothing to load.
    switch (backend) {
    case ASRBackend::virevid:
        loadVirevidModel();
        break;
    case ASRBackend::parakeet: {
        QCoro::Task<void> loading = adoptOrLoadAfterBackendSwitch(backend);
        co_await std::move(loading);
        break;
    }
    case ASRBackend::senseVoice: {
        QCoro::Task<void> loading = adoptOrLoadAfterBackendSwitch(backend);
        co_await std::move(loading);
        break;
    }
    case ASRBackend::qwen3Asr17BMLX8Bit: {
        QCoro::Task<void> loading = adoptOrLoadAfterBackendSwitch(backend);
        co_await std::move(loading);
        break;
    }
    case ASRBackend::appleSpeechTranscriber:
        finishAppleSpeechBackendSwitch();
        break;
    }
}

// Adoption needs an engine object that also holds a model. An object that exists but is empty
// leads to a load, just as a missing one does.
QCoro::Task<void> ModelsState::adoptOrLoadAfterBackendSwitch(ASRBackend backend) {
    bool loaded = false;
    bool hadEngine = false;
    switch (backend) {
    case ASRBackend::parakeet:
        // The local pointer keeps the engine alive while the question is awaited, even if the
        // state's own pointer is reset meanwhile. Parakeet answers through an awaited service
        // call, the other two engines directly.
        if (std::shared_ptr<ParakeetContext> engine = m_state.parakeetContext) {
            hadEngine = true;
            QCoro::Task<bool> asking = m_services.modelLoads.parakeetHoldsLoadedModel(engine);
            loaded = co_await std::move(asking);
        }
        break;
    case ASRBackend::senseVoice:
        if (std::shared_ptr<SenseVoiceContext> engine = m_state.senseVoiceContext) {
            hadEngine = true;
            loaded = engine->isLoaded();
        }
        break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        if (std::shared_ptr<Qwen3ASR17BContext> engine = m_state.qwen3ASR17BContext) {
            hadEngine = true;
            loaded = engine->isLoaded();
        }
        break;
    // Neither backend is adopted here, so the state stays untouched for them.
    case ASRBackend::virevid:
    case ASRBackend::appleSpeechTranscriber:
        co_return;
    }

    // No load follows on this path, so nothing else would raise the flags that the common switch
    // lowered. The engine's own flag, the general ones, the full progress bar and the cleared
    // error are therefore all set here.
    if (hadEngine && loaded) {
        if (backend == ASRBackend::parakeet) {
            logLine(kStateTag, u"Adopting Parakeet context that loaded during backend switch"_s);
            m_state.setParakeetModelLoaded(true);
        } else if (backend == ASRBackend::senseVoice) {
            logLine(kStateTag, u"Adopting SenseVoice context that loaded during backend switch"_s);
            m_state.setSenseVoiceModelLoaded(true);
        } else {
            m_state.setQwen3ModelLoaded(true);
        }
        m_state.setModelLoaded(true);
        m_state.setCanTranscribe(true);
        if (m_state.progressTicker->modelLoadingProgress() != 1.0)
            m_state.progressTicker->setModelLoadingProgress(1.0);
        m_state.setModelLoadError(std::nullopt);
        co_return;
    }
    // Parakeet's false says that the load is not for the fallback. Qwen3-ASR's true matters when
    // one of its loads is still in flight: the request is then remembered for when that load ends,
    // where false would have it dropped.
    if (backend == ASRBackend::parakeet)
        loadParakeetModel(false);
    else if (backend == ASRBackend::senseVoice)
        loadSenseVoiceModel();
    else
        loadQwen3ASRModel(true);
}

// --- Engine releases of the other local backends ---------------------------------------

QCoro::Task<void> ModelsState::releaseSenseVoiceForSwitch() {
    // The state keeps its pointer until the unload has finished, and the local copy holds the
    // engine through the wait. The flag is lowered outside the branch, so it also ends up false
    // when there was no engine.
    if (std::shared_ptr<SenseVoiceContext> engine = m_state.senseVoiceContext) {
        QCoro::Task<void> unloading = m_services.modelLoads.unloadSenseVoiceModel(engine);
        co_await std::move(unloading);
        m_state.senseVoiceContext.reset();
    }
    m_state.setSenseVoiceModelLoaded(false);
}

// Follows the same order as the SenseVoice release. A load still in flight is not handled here;
// the switch has made it stale with invalidateQwen3ASRModelLoad before it comes to this point.
QCoro::Task<void> ModelsState::releaseQwen3ASRForSwitch() {
    if (std::shared_ptr<Qwen3ASR17BContext> engine = m_state.qwen3ASR17BContext) {
        QCoro::Task<void> unloading = m_services.modelLoads.unloadQwen3ASR17BModel(engine);
        co_await std::move(unloading);
        m_state.qwen3ASR17BContext.reset();
    }
    m_state.setQwen3ModelLoaded(false);
}

// --- The system speech analyser ---------------------------------------------------------

QCoro::Task<std::optional<TranscriptionLanguage>>
ModelsState::admitAppleSpeechForBackendSwitch(std::optional<TranscriptionLanguage> preferred) {
    // The language last stored for the analyser is the second candidate after the preferred one. A
    // code that names no language counts as automatic.
    const std::optional<TranscriptionLanguage> stored = transcriptionLanguageFromCode(
        m_state.languages().storedLanguageCode(ASRBackend::appleSpeechTranscriber, m_state.currentModel()));
    // Without a capability service the mappings stay empty, and the empty result is published all
    // the same, replacing what was there.
    QHash<TranscriptionLanguage, QString> mappings;
    if (m_state.systemSpeech().appleSpeechCapabilityService) {
        QCoro::Task<QHash<TranscriptionLanguage, QString>> mapping =
            m_state.systemSpeech().appleSpeechCapabilityService->languageMappings(allTranscriptionLanguages());
        mappings = co_await std::move(mapping);
    }
    m_state.setAppleSpeechLanguageMappings(mappings);
    const std::optional<TranscriptionLanguage> language =
        asrBackendFirstSupportedLanguage(preferred, stored.value_or(TranscriptionLanguage::automatic),
                                         ASRBackend::appleSpeechTranscriber, mappedLanguages(mappings));

    // The switch is refused, but the service is still probed with automatic, so that the stored
    // capability and the error message can give a reason. Without a service only the log line is
    // left.
    if (!language) {
        if (m_state.systemSpeech().appleSpeechCapabilityService) {
            QCoro::Task<AppleSpeechCapabilitySnapshot> probing =
                m_state.systemSpeech().appleSpeechCapabilityService->capabilitySnapshot(TranscriptionLanguage::automatic);
            const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
            m_state.systemSpeech().storeAppleSpeechCapability(snapshot);
            m_state.systemSpeech().recordAppleSpeechAssetState();
            m_state.setAppleSpeechAssetErrorMessage(appleSpeechCapabilityReasonMessage(snapshot.reason));
        }
        logLine(kStateTag, u"Apple Speech has no supported requested/system locale; keeping current backend"_s);
        co_return std::nullopt;
    }

    // A language can only resolve through the service's mapping.
    QCoro::Task<AppleSpeechCapabilitySnapshot> probing = m_state.systemSpeech().appleSpeechCapabilityService->capabilitySnapshot(*language);
    const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
    // Stored before readiness is tested, so a refusal also leaves the newest snapshot on record.
    m_state.systemSpeech().storeAppleSpeechCapability(snapshot);
    m_state.systemSpeech().recordAppleSpeechAssetState();
    if (!snapshot.isReady()) {
        m_state.setAppleSpeechAssetErrorMessage(appleSpeechCapabilityReasonMessage(snapshot.reason));
        logLine(kStateTag, u"Apple Speech unavailable: "_s + appleSpeechCapabilityReasonRawText(snapshot.reason) +
                          u"; keeping current backend"_s);
        co_return std::nullopt;
    }

    // Declared outside the try block because it is stored after it. The probe above only said that
    // the analyser is ready; this step asks for the language's own snapshot and prepares its
    // locale. Without a resolved locale or an engine the preparation is skipped and the admission
    // goes on.
    AppleSpeechCapabilitySnapshot confirmed;
    try {
        QCoro::Task<AppleSpeechCapabilitySnapshot> confirming =
            m_state.systemSpeech().appleSpeechCapabilityService->snapshotForLanguage(*language);
        confirmed = co_await std::move(confirming);
        if (confirmed.resolvedLocaleIdentifier && m_state.systemSpeech().appleSpeechEngine) {
            QCoro::Task<> preparing = m_state.systemSpeech().appleSpeechEngine->prepareLocale(*confirmed.resolvedLocaleIdentifier);
            co_await std::move(preparing);
        }
    } catch (const std::exception& error) {
        // An exception from the snapshot or from the preparation becomes a refusal and does not
        // travel up through the switch. An Error supplies its own user text for the log; other
        // exceptions give their what() text.
        m_state.systemSpeech().publishAppleSpeechAssetError(error);
        const auto* known = dynamic_cast<const Error*>(&error);
        logLine(kStateTag, u"Apple Speech reservation failed: "_s +
                          (known ? known->userText() : QString::fromUtf8(error.what())));
        co_return std::nullopt;
    }
    // Replaces the probe's snapshot. Its readiness is not tested at this point:
    // finishAppleSpeechBackendSwitch reads the stored capability at the end of the switch and sets
    // the flags from it.
    m_state.systemSpeech().storeAppleSpeechCapability(confirmed);
    m_state.systemSpeech().recordAppleSpeechAssetState();
    co_return language;
}

// The backend can end up selected and still unable to transcribe. With a capability that is not
// ready, the model counts as loaded, canTranscribe is false, the progress is 0 and the
// capability's reason shows as the load error. When it is ready, the progress is 1 and the error
// is cleared.
void ModelsState::finishAppleSpeechBackendSwitch() {
    // There is no model to load: selected counts as loaded.
    m_state.setModelLoaded(true);
    const bool ready = m_state.systemSpeech().appleSpeechCapabilityStorage.isReady();
    m_state.setCanTranscribe(ready);
    const double progress = ready ? 1.0 : 0.0;
    if (m_state.progressTicker->modelLoadingProgress() != progress)
        m_state.progressTicker->setModelLoadingProgress(progress);
    m_state.setModelLoadError(ready ? std::nullopt : appleSpeechCapabilityReasonMessage(m_state.systemSpeech().appleSpeechCapabilityStorage.reason));
    m_state.dispatch().prewarmActiveRecorder();
}
