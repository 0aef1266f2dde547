// The app-wide state's side of backend, model and language selection: the
// busy notice of a switch that gave up, and the language recommendation.
// GUI thread only.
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

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

// The same text goes to the model load error and to the status bar, and later serves to tell
// whether that error is still this notice.
constexpr LocalizedText kModelSwitchBusyText{
    "VirevidState", "model_switch_busy_transcribing",
    "Shown when switching models gives up waiting for an in-flight transcription",
    "A transcription is still running. Try switching models after it finishes."};

// Upper bound for watching the gate. With a look every 500 ms that is about 600 looks, after which
// the notice goes even if a transcription still holds the gate.
constexpr double kBusyNoticeLongestSeconds = 300;
constexpr std::chrono::milliseconds kBusyNoticePollInterval{500};

// A recommendation is only worth a switch when the other model is this good.
constexpr double kRecommendableErrorRate = 20;

} // namespace

// Points the shared probe at the engine object the state holds now. The generation number rises
// only when the object changes, so repeated calls with the same engine leave it alone.
void VirevidState::syncVocabularyPromptProbeContext() {
    VirevidVocabularyPromptProbe& probe = VirevidVocabularyPromptProbe::shared();
    // A pointer to an engine object that has gone counts as none.
    const std::shared_ptr<VirevidVocabularyPromptFitter> pointedAt = probe.context().lock();
    const std::shared_ptr<VirevidVocabularyPromptFitter> current = virevidContext;
    // Two null pointers compare equal too: with no engine now and an expired or unset pointer in
    // the probe, nothing changes and the generation stays.
    if (pointedAt == current)
        return;
    probe.setContext(current);
    probe.setContextGeneration(probe.contextGeneration() + 1);
}

// Shows the busy notice at once, then starts a watch that takes it down when the gate is free or
// the time is up. The watch is a chain of single-shot timers through checkModelSwitchBusyNotice,
// so the GUI thread never blocks on the gate.
void VirevidState::reportModelSwitchGaveUp(const Error& error, const QString& label) {
    // The text is fetched once and handed through every timer, because the last check compares the
    // current error with exactly this string.
    const QString notice = kModelSwitchBusyText.text();
    setModelLoadError(notice);
    if (m_statusBarController)
        m_statusBarController->updateStatusText(notice);
    logLine(u"VirevidState", label + u" gave up waiting for the transcription gate: "_s + error.userText());

    // A second switch that gives up replaces the first watch. Without the cancel, the older watch
    // could clear the equal text of the newer notice at its own, earlier deadline.
    if (modelSwitchBusyNoticeTask)
        modelSwitchBusyNoticeTask->cancel();
    auto task = std::make_shared<TaskHandle>();
    modelSwitchBusyNoticeTask = task;
    // The deadline is fixed here and passed on unchanged, so polling does not extend it: a notice
    // shown at second 1000 is watched until second 1300.
    const double deadline = m_services.clock.nowSeconds() + kBusyNoticeLongestSeconds;
    // The first look comes on a later turn, as a task started now would run.
    m_modelSwitchBusyNoticeTimer = m_services.timers.singleShot(std::chrono::milliseconds(0), this, [this, task, notice, deadline] {
        checkModelSwitchBusyNotice(task, notice, deadline);
    });
}

// One look of the watch: it either arms the next look with the same task, text and deadline, or
// ends the chain and clears the notice.
void VirevidState::checkModelSwitchBusyNotice(const std::shared_ptr<TaskHandle>& task, const QString& notice,
                                              double deadline) {
    // This comes first because a cancelled watch must neither arm another timer nor touch the
    // error, which may now belong to its successor.
    if (task->isCancelled())
        return;
    // Waiting goes on only while both hold: time is left and some lease is active. At the deadline
    // itself the comparison is already false.
    if (m_services.clock.nowSeconds() < deadline && transcriptionGate.activeLease()) {
        m_modelSwitchBusyNoticeTimer = m_services.timers.singleShot(kBusyNoticePollInterval, this, [this, task, notice, deadline] {
            checkModelSwitchBusyNotice(task, notice, deadline);
        });
        return;
    }
    // A newer error or notice stays.
    if (m_modelLoadError == notice)
        setModelLoadError(std::nullopt);
}

// Maps the stored backend, and for Virevid also the loaded size, to the row used in the benchmark
// figures. A stored identifier that is not recognised counts as Parakeet.
ASRLanguageBenchmarkModel VirevidState::currentBenchmarkModel() const {
    switch (asrBackendFromRaw(activeBackend()).value_or(ASRBackend::parakeet)) {
    case ASRBackend::virevid:
        // Every Virevid model other than small is looked up under the turbo figures.
        return m_currentModel == VirevidModel::small ? ASRLanguageBenchmarkModel::virevidSmall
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

// Suggests another model only if the first system language is known, the current model does not
// support it, and an eligible alternative has a good enough figure. Each failed condition ends in
// no recommendation.
std::optional<LanguageRecommendation> VirevidState::languageRecommendation() const {
    const ASRLanguageBenchmarkModel current = currentBenchmarkModel();
    // The callback may be unset, which gives an empty list; value(0) then yields a default string
    // where at(0) would be out of range.
    const QStringList preferred = systemPreferredLanguages ? systemPreferredLanguages() : QStringList();
    const std::optional<TranscriptionLanguage> language =
        transcriptionLanguageFromSystemPreferredLanguage(preferred.value(0));
    if (!language)
        return std::nullopt;
    // Until the analyser's capability is known, its own answer may change.
    if (isAppleSpeechTranscriberPreviewEnabled(m_services.settings) &&
        m_services.osFeatures.systemSpeechAnalyzerAvailable() &&
        systemSpeech().appleSpeechCapabilityStorage.reason == AppleSpeechCapabilityReason::checking)
        return std::nullopt;
    // Apple speech is judged by the language mappings held in this state, the other models by the
    // benchmark table.
    const bool currentSupports = current == ASRLanguageBenchmarkModel::appleSpeech
                                     ? appleSpeechSupportsLanguage(*language)
                                     : asrLanguageBenchmarkSupportsLanguage(*language, current);
    if (currentSupports)
        return std::nullopt;
    // The predicate filters candidates by what this system can run, so the pick is not a model
    // that isEligibleRecommendation refuses.
    const std::optional<ASRLanguageBenchmarkModel> recommended = asrLanguageBenchmarkRecommendedAlternative(
        *language, current,
        [this, language](ASRLanguageBenchmarkModel model) { return isEligibleRecommendation(model, *language); });
    if (!recommended)
        return std::nullopt;
    // The figure is an error rate, so lower is better: 20 still passes, 20.5 does not, and a pair
    // without a figure is not recommended.
    const std::optional<ASRLanguageBenchmarkResult> figure = asrLanguageBenchmarkResult(*recommended, *language);
    if (!figure || figure->percentage > kRecommendableErrorRate)
        return std::nullopt;
    return LanguageRecommendation{current, *language, *recommended};
}

// Parakeet, SenseVoice and both Virevid sizes are eligible on every system; the other two depend
// on what the system offers.
bool VirevidState::isEligibleRecommendation(ASRLanguageBenchmarkModel model, TranscriptionLanguage language) const {
    switch (model) {
    case ASRLanguageBenchmarkModel::parakeet:
    case ASRLanguageBenchmarkModel::senseVoice:
    case ASRLanguageBenchmarkModel::virevidTurbo:
    case ASRLanguageBenchmarkModel::virevidSmall:
        return true;
    case ASRLanguageBenchmarkModel::qwen3ASR17B:
        return m_services.osFeatures.qwen3ASRSystemSupported();
    case ASRLanguageBenchmarkModel::appleSpeech:
        // Only these two reasons rule the backend out. Any other one passes here, including
        // checking, which languageRecommendation handles earlier under its own conditions.
        return appleSpeechSupportsLanguage(language) &&
               systemSpeech().appleSpeechCapabilityStorage.reason != AppleSpeechCapabilityReason::unsupportedOS &&
               systemSpeech().appleSpeechCapabilityStorage.reason != AppleSpeechCapabilityReason::unsupportedHardware;
    }
    return false;
}

bool VirevidState::appleSpeechSupportsLanguage(TranscriptionLanguage language) const {
    return m_appleSpeechLanguageMappings.contains(language);
}
