// The app-wide state's side of backend, model and language selection: the
// busy notice of a switch that gave up, and the language recommendation.
// GUI thread only.
#include "state/models/ModelsState.h"

#include "state/VirevidState.h"

#include "state/VirevidStateSettings.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidVocabularyPromptProbe.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/languages/LanguagesState.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

// The wording also serves as the notice's identity: checkModelSwitchBusyNotice clears the error
// only while it still equals this text.
constexpr LocalizedText kModelSwitchBusyText{
    "VirevidState", "model_switch_busy_transcribing",
    "Shown when switching models gives up waiting for an in-flight transcription",
    "A transcription is still running. Try switching models after it finishes."};

// Caps how long the notice is watched. At one look every 500 ms that is roughly 600 looks at most,
// after which the notice goes even if the transcription is still running.
constexpr double kBusyNoticeLongestSeconds = 300;
constexpr std::chrono::milliseconds kBusyNoticePollInterval{500};

// A recommendation is only worth a switch when the other model is this good.
constexpr double kRecommendableErrorRate = 20;

} // namespace

// Points the shared probe at the current engine object and raises its context generation, but only
// when the object has really changed. Calling this again with the same engine is therefore
// harmless.
void ModelsState::syncVocabularyPromptProbeContext() {
    VirevidVocabularyPromptProbe& probe = VirevidVocabularyPromptProbe::shared();
    // A pointer to an engine object that has gone counts as none.
    const std::shared_ptr<VirevidVocabularyPromptFitter> pointedAt = probe.context().lock();
    const std::shared_ptr<VirevidVocabularyPromptFitter> current = m_state.virevidContext;
    // Two empty pointers compare equal, so an engine that has gone without a successor leaves the
    // probe's generation as it was.
    if (pointedAt == current)
        return;
    probe.setContext(current);
    probe.setContextGeneration(probe.contextGeneration() + 1);
}

// Shows the notice as the load error and in the status bar, then starts a watch that takes the
// error back once the gate is free or the time limit has passed.
void ModelsState::reportModelSwitchGaveUp(const Error& error, const QString& label) {
    const QString notice = kModelSwitchBusyText.text();
    m_state.setModelLoadError(notice);
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(notice);
    logLine(u"VirevidState", label + u" gave up waiting for the transcription gate: "_s + error.userText());

    // The watch of an earlier notice has to end first. Both notices carry the same text, so the
    // old watch could not tell them apart and would clear the new one at its own, earlier
    // deadline.
    if (modelSwitchBusyNoticeTask)
        modelSwitchBusyNoticeTask->cancel();
    auto task = std::make_shared<TaskHandle>();
    modelSwitchBusyNoticeTask = task;
    // An absolute time, handed on unchanged from look to look, so that setting the timer again
    // does not extend the limit.
    const double deadline = m_services.clock.nowSeconds() + kBusyNoticeLongestSeconds;
    // The first look comes on a later turn, as a task started now would run.
    m_modelSwitchBusyNoticeTimer = m_services.timers.singleShot(std::chrono::milliseconds(0), &m_state, [this, task, notice, deadline] {
        checkModelSwitchBusyNotice(task, notice, deadline);
    });
}

// One look of the watch. It either sets the timer for the next look or ends the watch by clearing
// the notice.
void ModelsState::checkModelSwitchBusyNotice(const std::shared_ptr<TaskHandle>& task, const QString& notice,
                                              double deadline) {
    // A replaced watch leaves without touching the error, which by then belongs to its successor.
    if (task->isCancelled())
        return;
    // With a notice shown at second 1000 the deadline is 1300. If the lease is given up at 1012,
    // the next look clears the notice; if it is still held at 1300, the notice is cleared all the
    // same.
    if (m_services.clock.nowSeconds() < deadline && m_state.transcriptionGate.activeLease()) {
        m_modelSwitchBusyNoticeTimer = m_services.timers.singleShot(kBusyNoticePollInterval, &m_state, [this, task, notice, deadline] {
            checkModelSwitchBusyNotice(task, notice, deadline);
        });
        return;
    }
    // A newer error or notice stays.
    if (m_state.modelLoadError() == notice)
        m_state.setModelLoadError(std::nullopt);
}

// Translates the active backend into the model the benchmark figures are kept for. A raw value
// that names no backend is treated as parakeet.
ASRLanguageBenchmarkModel ModelsState::currentBenchmarkModel() const {
    switch (asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet)) {
    case ASRBackend::virevid:
        // Anything but the small model is rated by the turbo figures.
        return m_state.currentModel() == VirevidModel::small ? ASRLanguageBenchmarkModel::virevidSmall
                                                     : ASRLanguageBenchmarkModel::virevidTurbo;
    case ASRBackend::parakeet:
        return ASRLanguageBenchmarkModel::parakeet;
    case ASRBackend::senseVoice:
        return ASRLanguageBenchmarkModel::senseVoice;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        return ASRLanguageBenchmarkModel::qwen3ASR17B;
    case ASRBackend::appleSpeechTranscriber:
        return ASRLanguageBenchmarkModel::appleSpeech;
    }
    return ASRLanguageBenchmarkModel::parakeet;
}

// Suggests another model only when the current one does not support the user's first system
// language. Every doubt on the way, such as an unknown language, a pending capability check or a
// missing figure, gives no suggestion.
std::optional<LanguageRecommendation> ModelsState::languageRecommendation() const {
    const ASRLanguageBenchmarkModel current = currentBenchmarkModel();
    const QStringList preferred = m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList();
    // value(0) yields an empty string for an empty list, so a system without preferred languages
    // needs no check of its own.
    const std::optional<TranscriptionLanguage> language =
        transcriptionLanguageFromSystemPreferredLanguage(preferred.value(0));
    if (!language)
        return std::nullopt;
    // Until the analyser's capability is known, its own answer may change.
    if (isAppleSpeechTranscriberPreviewEnabled(m_services.settings) &&
        m_services.osFeatures.systemSpeechAnalyzerAvailable() &&
        m_state.systemSpeech().appleSpeechCapabilityStorage.reason == AppleSpeechCapabilityReason::checking)
        return std::nullopt;
    // Apple speech is judged by the language mappings held in the state, the other models by the
    // benchmark table.
    const bool currentSupports = current == ASRLanguageBenchmarkModel::appleSpeech
                                     ? appleSpeechSupportsLanguage(*language)
                                     : asrLanguageBenchmarkSupportsLanguage(*language, current);
    if (currentSupports)
        return std::nullopt;
    // The predicate keeps out models this system cannot run, so the choice is made among usable
    // ones only.
    const std::optional<ASRLanguageBenchmarkModel> recommended = asrLanguageBenchmarkRecommendedAlternative(
        *language, current,
        [this, language](ASRLanguageBenchmarkModel model) { return isEligibleRecommendation(model, *language); });
    if (!recommended)
        return std::nullopt;
    const std::optional<ASRLanguageBenchmarkResult> figure = asrLanguageBenchmarkResult(*recommended, *language);
    // A figure of exactly 20 still passes, 20.1 does not, and a model without a figure for this
    // language is not suggested.
    if (!figure || figure->percentage > kRecommendableErrorRate)
        return std::nullopt;
    return LanguageRecommendation{current, *language, *recommended};
}

// Tells whether a model may be suggested on this system. Apple speech must support the language as
// well, and only the two unsupported reasons named below rule it out; any other reason leaves it
// eligible.
bool ModelsState::isEligibleRecommendation(ASRLanguageBenchmarkModel model, TranscriptionLanguage language) const {
    switch (model) {
    case ASRLanguageBenchmarkModel::parakeet:
    case ASRLanguageBenchmarkModel::senseVoice:
    case ASRLanguageBenchmarkModel::virevidTurbo:
    case ASRLanguageBenchmarkModel::virevidSmall:
        return true;
    case ASRLanguageBenchmarkModel::qwen3ASR17B:
        return m_services.osFeatures.qwen3ASRSystemSupported();
    case ASRLanguageBenchmarkModel::appleSpeech:
        return appleSpeechSupportsLanguage(language) &&
               m_state.systemSpeech().appleSpeechCapabilityStorage.reason != AppleSpeechCapabilityReason::unsupportedOS &&
               m_state.systemSpeech().appleSpeechCapabilityStorage.reason != AppleSpeechCapabilityReason::unsupportedHardware;
    }
    return false;
}

bool ModelsState::appleSpeechSupportsLanguage(TranscriptionLanguage language) const {
    return m_state.appleSpeechLanguageMappings().contains(language);
}
