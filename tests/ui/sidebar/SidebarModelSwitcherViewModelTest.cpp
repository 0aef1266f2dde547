#include "ModelSwitcherFixture.h"
#include "support/LogCapture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Model = ASRLanguageBenchmarkModel;
using Switcher = SidebarModelSwitcherViewModel;

namespace {

struct SidebarModelSwitcherTest : testing::Test, ModelSwitcherFixture {
    void watch() {
        entriesTester = std::make_unique<QAbstractItemModelTester>(
            switcher->entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        languagesTester = std::make_unique<QAbstractItemModelTester>(
            switcher->languages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    std::vector<bool> enabledFlags() const {
        std::vector<bool> flags;
        for (const auto& row : switcher->entries()->rows())
            flags.push_back(row.isEnabled);
        return flags;
    }

    std::unique_ptr<QAbstractItemModelTester> entriesTester;
    std::unique_ptr<QAbstractItemModelTester> languagesTester;
};

} // namespace

// An identifier that names no backend reads as Parakeet everywhere: its
// name, its checkmark, and the language row faded and closed.
TEST_F(SidebarModelSwitcherTest, anUnknownBackendCountsAsParakeet) {
    state->setActiveBackend(u"whisperKitLegacy"_s);
    Switcher& s = make();
    watch();
    EXPECT_EQ(s.currentModelName(), u"Parakeet"_s);
    EXPECT_TRUE(row(Model::parakeet).isSelected);
    EXPECT_TRUE(s.isLanguageRowDimmed());
    EXPECT_EQ(s.languageTooltip(), u"Parakeet detects the language automatically"_s);
    const QString before = state->selectedLanguageCode();
    s.chooseLanguage(0);
    EXPECT_EQ(state->selectedLanguageCode(), before);
}

// The status follows the first condition that holds: a load error, then
// a loaded model, then loading; the Retry entry only with the error.
TEST_F(SidebarModelSwitcherTest, theStatusFollowsTheLoadWithTheErrorFirst) {
    Switcher& s = make();
    QSignalSpy changed(&s, &Switcher::changed);
    struct Case {
        std::optional<QString> error;
        bool loaded;
        Switcher::StatusKind kind;
        QString text;
    };
    const Case cases[] = {
        {std::nullopt, false, Switcher::Loading, u"Loading model..."_s},
        {std::nullopt, true, Switcher::Ready, u"Ready"_s},
        {u"the model file is damaged"_s, true, Switcher::Failed, u"Failed to load"_s},
        {u"the model file is damaged"_s, false, Switcher::Failed, u"Failed to load"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        state->setModelLoaded(c.loaded);
        state->setModelLoadError(c.error);
        EXPECT_EQ(s.statusKind(), c.kind);
        EXPECT_EQ(s.statusText(), c.text);
        EXPECT_EQ(s.showsRetry(), c.error.has_value());
        EXPECT_EQ(s.modelAccessibleValue(), s.currentModelName() + u", "_s + c.text);
    }
    EXPECT_GE(changed.count(), 2);
    const int seen = changed.count();
    state->setModelLoadError(u"the model file is damaged"_s);
    EXPECT_EQ(changed.count(), seen) << "no notice without a change";
}

// The names follow the backend and, for Virevid, the model manager's model.
TEST_F(SidebarModelSwitcherTest, theModelNameFollowsTheBackendAndTheVirevidModel) {
    settings.seed(u"selectedVirevidModel"_s, u"ggml-small"_s);
    Switcher& s = make();
    const std::pair<QString, QString> cases[] = {
        {u"senseVoice"_s, u"SenseVoice Small"_s},
        {u"qwen3Asr17BMLX8Bit"_s, u"Qwen3-ASR 1.7B"_s},
        {u"appleSpeechTranscriber"_s, u"System speech"_s},
        {u"parakeet"_s, u"Parakeet"_s},
        {u"virevid"_s, u"Virevid Small"_s},
    };
    for (const auto& [backend, name] : cases) {
        state->setActiveBackend(backend);
        EXPECT_EQ(s.currentModelName(), name) << backend.toStdString();
    }
}

// Each entry is enabled by its own install state (SenseVoice downloading or
// failed counts as absent; Parakeet too must be on disk) and, for Qwen3-ASR,
// by the system it needs.
TEST_F(SidebarModelSwitcherTest, entriesAreEnabledByTheirInstallStateAndSystem) {
    installSmall();
    make();
    watch();
    EXPECT_FALSE(row(Model::parakeet).isEnabled);
    EXPECT_FALSE(row(Model::senseVoice).isEnabled);
    EXPECT_TRUE(row(Model::virevidSmall).isEnabled);
    EXPECT_FALSE(row(Model::virevidTurbo).isEnabled);

    const std::pair<ModelInstallationState, bool> qwenStates[] = {
        {ModelInstallationState::downloading(0.4), false},
        {ModelInstallationState::failed(u"checksum"_s), false},
        {ModelInstallationState::verifying(), false},
        {ModelInstallationState::installed(), true},
    };
    for (const auto& [installState, enabled] : qwenStates) {
        manager->publishQwen3ASR17BState(installState);
        EXPECT_EQ(row(Model::qwen3ASR17B).isEnabled, enabled) << static_cast<int>(installState.kind);
    }
    harness.osFeatures.qwen3ASRSystem = false;
    state->setModelLoaded(!state->isModelLoaded()); // any change makes the switcher read again
    EXPECT_FALSE(row(Model::qwen3ASR17B).isEnabled) << "installed but the system is too old";
}

TEST_F(SidebarModelSwitcherTest, anInstalledSenseVoiceCanBeChosen) {
    installSenseVoice();
    make();
    EXPECT_TRUE(row(Model::senseVoice).isEnabled);
}

// A model that is not installed, Parakeet among them, shows disabled as not
// installed, and choosing it does nothing; the popover's foot then leads to
// Settings' speech models, where it is downloaded. With every model on disk
// neither note nor link shows.
TEST_F(SidebarModelSwitcherTest, aModelNotInstalledShowsAsSuchAndTheFootLeadsToTheSpeechModels) {
    installSmall();
    Switcher& s = make();
    watch();
    for (const Model model : {Model::parakeet, Model::senseVoice, Model::qwen3ASR17B, Model::virevidTurbo}) {
        SCOPED_TRACE(asrLanguageBenchmarkModelRawText(model).toStdString());
        EXPECT_FALSE(row(model).isEnabled);
        EXPECT_EQ(row(model).note, u"Not installed"_s);
    }
    EXPECT_TRUE(row(Model::virevidSmall).note.isEmpty());
    EXPECT_TRUE(s.showsSpeechModelsLink());
    EXPECT_EQ(s.speechModelsLinkTitle(), u"Download Models in Settings"_s);

    s.toggleModelSwitcher();
    s.chooseModelEntry(rowOf(Model::parakeet));
    EXPECT_TRUE(changes.empty()) << "Parakeet is not installed";
    EXPECT_TRUE(s.isShowingModelSwitcher());
    s.openSpeechModelSettings();
    EXPECT_FALSE(s.isShowingModelSwitcher());
    EXPECT_EQ(state->pendingNavigation(), NavigationItem::settings);
    EXPECT_EQ(state->pendingSettingsScrollTarget(), u"speech_models"_s);

    installParakeet();
    installSenseVoice();
    ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    entriesTester.reset();
    languagesTester.reset();
    switcher.reset();
    manager.reset();
    Switcher& all = make();
    manager->publishQwen3ASR17BState(ModelInstallationState::installed());
    for (const auto& entry : all.entries()->rows())
        EXPECT_TRUE(entry.note.isEmpty()) << asrLanguageBenchmarkModelRawText(entry.model).toStdString();
    EXPECT_FALSE(all.showsSpeechModelsLink());
}

// While a meeting runs every model entry is faded and refuses; Retry stays.
TEST_F(SidebarModelSwitcherTest, aMeetingDisablesEveryModelButNotRetry) {
    installSmall();
    installParakeet();
    state->setModelLoadError(u"failed"_s);
    Switcher& s = make();
    watch();
    s.toggleModelSwitcher();
    setMeeting(true);
    for (const bool enabled : enabledFlags())
        EXPECT_FALSE(enabled);
    s.chooseModelEntry(rowOf(Model::parakeet));
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(s.isShowingModelSwitcher()) << "a refused choice leaves the popover open";

    s.chooseRetry();
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(s.isShowingModelSwitcher());

    setMeeting(false);
    EXPECT_TRUE(row(Model::parakeet).isEnabled);
}

// A meeting that started while the popover was open, before the flags
// caught up, still refuses the Virevid switch, with its line.
TEST_F(SidebarModelSwitcherTest, aVirevidSwitchIsRefusedWhileAMeetingRunsWithItsLogLine) {
    installSmall();
    ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    Switcher& s = make();
    const VirevidModel before = manager->currentModel();
    const VirevidModel other = before == VirevidModel::small ? VirevidModel::largeTurbo : VirevidModel::small;
    harness.meetings.lifecycleActive = true;
    LogCapture log;
    s.selectVirevidModel(other);
    EXPECT_EQ(log.count(u"[Sidebar] Model switch blocked: meeting recording in progress (MQ-118)"_s), 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(manager->currentModel(), before);
    state->setActiveBackend(u"parakeet"_s);
    s.selectVirevidModel(other);
    EXPECT_TRUE(changes.empty()) << "refused from another backend too";
}

// Each entry starts its own switch with the crash breaker cleared only for
// SenseVoice and Qwen3-ASR; the entry already chosen runs again.
TEST_F(SidebarModelSwitcherTest, eachEntryStartsItsBackendSwitch) {
    installParakeet();
    installSenseVoice();
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, true);
    Switcher& s = make();
    manager->publishQwen3ASR17BState(ModelInstallationState::installed());
    setCapability(AppleSpeechCapabilityReason::ready);
    const std::pair<Model, BackendChange> cases[] = {
        {Model::parakeet, {ASRBackend::parakeet, std::nullopt, false}},
        {Model::senseVoice, {ASRBackend::senseVoice, std::nullopt, true}},
        {Model::qwen3ASR17B, {ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, true}},
        {Model::appleSpeech, {ASRBackend::appleSpeechTranscriber, std::nullopt, false}},
    };
    for (const auto& [model, expected] : cases) {
        SCOPED_TRACE(asrLanguageBenchmarkModelRawText(model).toStdString());
        changes.clear();
        s.toggleModelSwitcher();
        ASSERT_TRUE(s.isShowingModelSwitcher());
        s.chooseModelEntry(rowOf(model));
        EXPECT_FALSE(s.isShowingModelSwitcher());
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0], expected);
    }
    state->setActiveBackend(u"parakeet"_s);
    changes.clear();
    s.chooseModelEntry(rowOf(Model::parakeet));
    EXPECT_EQ(changes.size(), 1u) << "the selected entry runs too";
}

// From another backend the Virevid model is saved and the backend switched
// to it; with Virevid active only the model changes.
TEST_F(SidebarModelSwitcherTest, aVirevidEntrySavesTheModelOrSelectsIt) {
    installSmall();
    ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    settings.seed(u"selectedVirevidModel"_s, u"ggml-large-v3-turbo"_s);
    state->setActiveBackend(u"parakeet"_s);
    Switcher& s = make();
    ASSERT_EQ(manager->currentModel(), VirevidModel::largeTurbo);
    s.chooseModelEntry(rowOf(Model::virevidSmall));
    EXPECT_EQ(manager->currentModel(), VirevidModel::small);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (BackendChange{ASRBackend::virevid, VirevidModel::small, false}));

    state->setActiveBackend(u"virevid"_s);
    changes.clear();
    EXPECT_TRUE(row(Model::virevidSmall).isSelected);
    s.chooseModelEntry(rowOf(Model::virevidTurbo));
    EXPECT_EQ(manager->currentModel(), VirevidModel::largeTurbo);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(row(Model::virevidTurbo).isSelected);
    EXPECT_FALSE(row(Model::virevidSmall).isSelected);
}

// The system speech entry shows only where the preview is on and the
// analyser can exist; it can be chosen only once it is ready.
TEST_F(SidebarModelSwitcherTest, theSystemSpeechEntryFollowsThePreviewAndItsCapability) {
    struct Case {
        bool preview;
        AppleSpeechCapabilityReason reason;
        bool present;
        bool enabled;
    };
    const Case cases[] = {
        {false, AppleSpeechCapabilityReason::ready, false, false},
        {true, AppleSpeechCapabilityReason::unsupportedHardware, false, false},
        {true, AppleSpeechCapabilityReason::unsupportedOS, false, false},
        {true, AppleSpeechCapabilityReason::rolloutDisabled, false, false},
        {true, AppleSpeechCapabilityReason::assetRequired, true, false},
        {true, AppleSpeechCapabilityReason::checking, true, false},
        {true, AppleSpeechCapabilityReason::ready, true, true},
    };
    Switcher& s = make();
    watch();
    for (const Case& c : cases) {
        SCOPED_TRACE(appleSpeechCapabilityReasonRawText(c.reason).toStdString() + (c.preview ? " on" : " off"));
        harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, c.preview);
        setCapability(c.reason);
        s.toggleModelSwitcher();
        EXPECT_EQ(rowOf(Model::appleSpeech) >= 0, c.present);
        if (c.present) {
            EXPECT_EQ(row(Model::appleSpeech).isEnabled, c.enabled);
        }
        s.toggleModelSwitcher();
    }
}

// Opening asks the analyser for fresh readiness where its entry can show;
// closing again asks nothing.
TEST_F(SidebarModelSwitcherTest, openingRefreshesTheAnalyserOnceAndClosingDoesNot) {
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, true);
    Switcher& s = make();
    s.toggleModelSwitcher();
    EXPECT_TRUE(s.isShowingModelSwitcher());
    EXPECT_EQ(refreshes, 1);
    s.toggleModelSwitcher();
    EXPECT_FALSE(s.isShowingModelSwitcher());
    EXPECT_EQ(refreshes, 1);

    harness.osFeatures.systemSpeechAnalyzer = false;
    s.toggleModelSwitcher();
    EXPECT_EQ(refreshes, 1) << "no analyser on this system";
    s.setShowingModelSwitcher(false);
    harness.osFeatures.systemSpeechAnalyzer = true;
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    s.toggleModelSwitcher();
    EXPECT_EQ(refreshes, 1) << "the preview is off";
}

// The comparison language is the selected one, or for automatic the first
// system language; without one there is no header and every cell is empty.
TEST_F(SidebarModelSwitcherTest, withoutAComparisonLanguageTheCellsAreEmpty) {
    state->setSelectedLanguageCode(u"auto"_s);
    systemLanguages = {u"tlh-Latn"_s};
    Switcher& s = make();
    EXPECT_FALSE(s.comparisonLanguage().has_value());
    EXPECT_TRUE(s.comparisonLanguageName().isEmpty());
    for (const auto& entry : s.entries()->rows()) {
        EXPECT_EQ(entry.cellStyle, SidebarModelEntryListModel::Empty);
        EXPECT_TRUE(entry.cellText.isEmpty());
    }

    systemLanguages = {u"de-DE"_s, u"en-US"_s};
    state->setSelectedLanguageCode(u"en"_s);
    state->setSelectedLanguageCode(u"auto"_s);
    EXPECT_EQ(s.comparisonLanguage(), TranscriptionLanguage::german);
    EXPECT_EQ(s.comparisonLanguageName(), u"Deutsch"_s);
}

// A figure reads as the catalogue's percentage with one decimal and its
// metric; the best candidate's is marked, and Qwen3-ASR takes no part
// where its system is missing, so the mark moves to the next best.
TEST_F(SidebarModelSwitcherTest, figuresAndTheBestMarkFollowTheCandidates) {
    state->setSelectedLanguageCode(u"en"_s);
    state->setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});
    Switcher& s = make();
    ASSERT_GE(rowOf(Model::appleSpeech), 0);
    // The catalogue's English figures: Qwen3-ASR 4.487, Parakeet 5.885.
    EXPECT_EQ(row(Model::qwen3ASR17B).cellText, u"4.5% WER"_s);
    EXPECT_EQ(row(Model::parakeet).cellText, u"5.9% WER"_s);
    std::vector<Model> best;
    for (const auto& entry : s.entries()->rows()) {
        EXPECT_FALSE(entry.cellText.isEmpty());
        if (entry.cellStyle == SidebarModelEntryListModel::Best)
            best.push_back(entry.model);
        else
            EXPECT_EQ(entry.cellStyle, SidebarModelEntryListModel::Figure);
    }
    ASSERT_EQ(best, std::vector<Model>{Model::qwen3ASR17B}) << "Qwen3-ASR has the lowest English figure";

    harness.osFeatures.qwen3ASRSystem = false;
    state->setSelectedLanguageCode(u"de"_s);
    state->setSelectedLanguageCode(u"en"_s);
    EXPECT_EQ(row(Model::qwen3ASR17B).cellStyle, SidebarModelEntryListModel::Figure);
    EXPECT_EQ(row(Model::virevidTurbo).cellStyle, SidebarModelEntryListModel::Best)
        << "the next lowest English figure";
    EXPECT_EQ(row(Model::parakeet).cellStyle, SidebarModelEntryListModel::Figure);
}

// A language a model cannot take, or one it takes without a measurement,
// reads as a faded note instead of a figure.
TEST_F(SidebarModelSwitcherTest, unsupportedAndUnmeasuredLanguagesReadAsNotes) {
    make();
    const TranscriptionLanguage* unsupported = nullptr;
    for (const TranscriptionLanguage& language : allTranscriptionLanguages())
        if (language != TranscriptionLanguage::automatic &&
            !asrLanguageBenchmarkSupportsLanguage(language, Model::senseVoice)) {
            unsupported = &language;
            break;
        }
    ASSERT_NE(unsupported, nullptr);
    state->setSelectedLanguageCode(transcriptionLanguageCode(*unsupported));
    EXPECT_EQ(row(Model::senseVoice).cellText, u"Not supported"_s);
    EXPECT_EQ(row(Model::senseVoice).cellStyle, SidebarModelEntryListModel::Note);

    const TranscriptionLanguage* unmeasured = nullptr;
    for (const TranscriptionLanguage& language : allTranscriptionLanguages())
        if (language != TranscriptionLanguage::automatic &&
            asrLanguageBenchmarkSupportsLanguage(language, Model::virevidSmall) &&
            !asrLanguageBenchmarkResult(Model::virevidSmall, language)) {
            unmeasured = &language;
            break;
        }
    ASSERT_NE(unmeasured, nullptr);
    state->setSelectedLanguageCode(transcriptionLanguageCode(*unmeasured));
    EXPECT_EQ(row(Model::virevidSmall).cellText, u"No data"_s);
    EXPECT_EQ(row(Model::virevidSmall).cellStyle, SidebarModelEntryListModel::Note);
}

// The menu offers the active backend's languages with the selected one
// checked; a choice goes to the app state, which may refuse it.
TEST_F(SidebarModelSwitcherTest, theLanguageMenuListsTheBackendsLanguagesAndChooses) {
    Switcher& s = make();
    watch();
    const auto& rows = s.languages()->rows();
    ASSERT_EQ(rows.size(), state->languages().availableLanguages().size());
    int german = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].code == u"de"_s)
            german = static_cast<int>(i);
    ASSERT_GE(german, 0);
    EXPECT_EQ(rows[static_cast<std::size_t>(german)].name, u"Deutsch"_s);
    s.chooseLanguage(german);
    EXPECT_EQ(state->selectedLanguageCode(), u"de"_s);
    EXPECT_EQ(s.selectedLanguageName(), u"Deutsch"_s);
    EXPECT_TRUE(s.languages()->rows()[static_cast<std::size_t>(german)].isSelected);
    EXPECT_FALSE(s.isLanguageRowDimmed());
    EXPECT_EQ(s.languageTooltip(), u"Language"_s);
    s.chooseLanguage(-1);
    s.chooseLanguage(static_cast<int>(rows.size()));
    EXPECT_EQ(state->selectedLanguageCode(), u"de"_s);
}

// The system speech backend names automatic after the system's language.
TEST_F(SidebarModelSwitcherTest, theSystemSpeechBackendNamesAutomaticAfterTheSystem) {
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    state->setSelectedLanguageCode(u"auto"_s);
    Switcher& s = make();
    EXPECT_EQ(s.languageDisplayName(TranscriptionLanguage::automatic), u"System language"_s);
    state->setActiveBackend(u"virevid"_s);
    EXPECT_EQ(s.languageDisplayName(TranscriptionLanguage::automatic), u"Auto"_s);
}
