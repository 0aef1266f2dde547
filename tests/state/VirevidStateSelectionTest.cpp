/*
 * Checks how the application state reports a model switch that gave up, which benchmark model it
 * takes as the current one, and when it recommends another model for the user's language. A
 * harness stands in for the clock, transcription gate, settings and system features, so time moves
 * only when a test advances it. Settings and system features are put in place before makeState()
 * builds the state; preferred languages, Apple mappings and the capability reason are set on the
 * finished state. The notice tests share one route: reportModelSwitchGaveUp() sets modelLoadError
 * and leaves a task that later clears it.
 */
#include "state/VirevidState.h"
#include "state/LanguageRecommendation.h"
#include "state/models/ModelsState.h"

#include "StateHarness.h"
#include "recognition/catalog/CatalogPrinters.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/languages/LanguagesState.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSelectionBusyNotice = u"A transcription is still running. Try switching models after it finishes."_s;

// The same error serves every notice test; only the operation's name, passed beside it, differs
// and shows up in the log line.
TranscriptionOperationGateError gateTimeout() {
    return TranscriptionOperationGateError::waitTimedOut(TranscriptionGateOperation::modelSwitch, 30);
}

// A state with a status bar, whose transcription gate the test holds.
struct SwitchHarness {
    // Declared before the state, so it is built first and destroyed last: the state is made from
    // the harness and must not outlive it.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();

    SwitchHarness() { state->setStatusBarController(harness.statusBar.create()); }
    void advance(double seconds) { harness.clock.advance(seconds); }
    // Reads the same value that setModelLoadError() writes; nullopt means that no notice is up.
    std::optional<QString> shown() const { return state->modelLoadError(); }
};

} // namespace

TEST(VirevidState, busyNoticeStaysWhileTheGateIsHeldThenGoes) {
    SwitchHarness h;
    h.harness.transcriptionGate.hold();
    LogCapture log;
    h.state->models().reportModelSwitchGaveUp(gateTimeout(), u"Backend switch"_s);

    EXPECT_EQ(log.lines(), QStringList{u"[VirevidState] Backend switch gave up waiting for the transcription gate: "
                                       "Another model operation held the transcription gate for too long"_s});
    EXPECT_EQ(h.harness.statusBar.statusTexts, QStringList{kSelectionBusyNotice});
    // Advancing by zero runs what is already due without moving the time, so a first check that
    // ignored the held gate would clear the notice here.
    h.advance(0);
    h.advance(120);
    EXPECT_EQ(h.shown(), kSelectionBusyNotice);

    h.harness.transcriptionGate.release();
    // Releasing the gate does not clear the notice by itself; a later check on the clock does. It
    // is still up 0.4 s after the release and gone at 0.5 s.
    h.advance(0.4);
    EXPECT_EQ(h.shown(), kSelectionBusyNotice);
    h.advance(0.1);
    EXPECT_EQ(h.shown(), std::nullopt);
}

TEST(VirevidState, busyNoticeOfAFreeGateGoesOnTheNextTurn) {
    SwitchHarness h;
    h.state->models().reportModelSwitchGaveUp(gateTimeout(), u"Model change"_s);
    EXPECT_EQ(h.shown(), kSelectionBusyNotice);
    // The notice is up right after the report even though the gate is free. The first check waits
    // for the clock's next turn, so callers can rely on seeing the text once.
    h.advance(0);
    EXPECT_EQ(h.shown(), std::nullopt);
}

TEST(VirevidState, busyNoticeGoesAfterFiveMinutesEvenWhileTheGateIsHeld) {
    SwitchHarness h;
    h.harness.transcriptionGate.hold();
    h.state->models().reportModelSwitchGaveUp(gateTimeout(), u"Model change"_s);
    h.advance(299);
    EXPECT_EQ(h.shown(), kSelectionBusyNotice);
    // 299 + 1.5 = 300.5 s, half a second past the five minutes, which leaves room for a check that
    // does not fall exactly on the limit.
    h.advance(1.5);
    EXPECT_EQ(h.shown(), std::nullopt);
}

TEST(VirevidState, busyNoticeReplacedMeanwhileIsLeftAlone) {
    SwitchHarness h;
    h.harness.transcriptionGate.hold();
    h.state->models().reportModelSwitchGaveUp(gateTimeout(), u"Model change"_s);
    h.advance(3);
    h.state->setModelLoadError(u"Could not locate model file"_s);
    h.harness.transcriptionGate.release();
    // Five seconds is well beyond the half second in which a free gate clears a notice, so the
    // task has had its chance to remove the newer text.
    h.advance(5);
    EXPECT_EQ(h.shown(), u"Could not locate model file"_s);
}

// Only the newest notice is taken down by itself: the first one's task ends
// when the second arrives, so its earlier deadline passes without effect.
TEST(VirevidState, secondBusyNoticeReplacesTheFirstOnesTask) {
    SwitchHarness h;
    h.harness.transcriptionGate.hold();
    h.state->models().reportModelSwitchGaveUp(gateTimeout(), u"Model change"_s);
    // Holding the pointer keeps the first handle alive, so the second cannot reuse its address and
    // make the comparison below meaningless.
    const std::shared_ptr<TaskHandle> first = h.state->models().modelSwitchBusyNoticeTask;
    h.advance(100);
    h.state->models().reportModelSwitchGaveUp(gateTimeout(), u"Backend switch"_s);
    EXPECT_NE(h.state->models().modelSwitchBusyNoticeTask, first);
    // Now 350 s after the first notice but only 250 s after the second: the first deadline at 300
    // s has passed, the second has not. The next 51 s bring the second to 301 s.
    h.advance(250);
    EXPECT_EQ(h.shown(), kSelectionBusyNotice);
    h.advance(51);
    EXPECT_EQ(h.shown(), std::nullopt);
}

// The state is destroyed while the harness and its clock live on. With the gate released and 400 s
// gone, both reasons to end the check have come, and a timer left behind would still be counted.
TEST(VirevidState, busyNoticeCheckEndsWithTheState) {
    StateHarness harness;
    harness.transcriptionGate.hold();
    auto state = harness.makeState();
    state->models().reportModelSwitchGaveUp(gateTimeout(), u"Model change"_s);
    state.reset();
    harness.transcriptionGate.release();
    harness.clock.advance(400);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
}

TEST(VirevidState, benchmarkModelFollowsTheBackendAndVirevidModel) {
    using M = ASRLanguageBenchmarkModel;
    struct Case {
        QString backend;
        VirevidModel model;
        M expected;
    };
    // The Virevid model tells the two "virevid" rows apart. The last row shows the fallback:
    // "qwen3Asr" has no benchmark model of its own here and counts as Parakeet.
    const Case cases[] = {
        {u"virevid"_s, VirevidModel::largeTurbo, M::virevidTurbo},
        {u"virevid"_s, VirevidModel::small, M::virevidSmall},
        {u"parakeet"_s, VirevidModel::small, M::parakeet},
        {u"senseVoice"_s, VirevidModel::largeTurbo, M::senseVoice},
        {u"qwen3Asr17BMLX8Bit"_s, VirevidModel::largeTurbo, M::qwen3ASR17B},
        {u"appleSpeechTranscriber"_s, VirevidModel::largeTurbo, M::appleSpeech},
        {u"qwen3Asr"_s, VirevidModel::largeTurbo, M::parakeet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend.toStdString());
        StateHarness harness;
        harness.models.currentModel = c.model;
        harness.settings.seed(u"activeASRBackend"_s, c.backend);
        auto state = harness.makeState();
        EXPECT_EQ(state->models().currentBenchmarkModel(), c.expected);
    }
}

TEST(LanguageRecommendation, identityNamesBothModelsAroundTheLanguage) {
    const LanguageRecommendation recommendation{ASRLanguageBenchmarkModel::virevidTurbo, TranscriptionLanguage::czech,
                                                ASRLanguageBenchmarkModel::parakeet};
    const QStringList parts = recommendation.id().split(u':');
    // Exactly four parts also means that no part contains a colon; the assertion stops the test
    // before at() could index past the end.
    ASSERT_EQ(parts.size(), 4);
    // The length is checked apart from the pattern because "$" also matches before a final line
    // break.
    EXPECT_EQ(parts.at(0).size(), 64);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(parts.at(0)).hasMatch());
    EXPECT_EQ(parts.mid(1), (QStringList{u"virevidTurbo"_s, u"cs"_s, u"parakeet"_s}));
    // The prefix is one constant for every recommendation.
    EXPECT_TRUE(LanguageRecommendation{}.id().startsWith(parts.at(0) + u':'));
}

TEST(VirevidState, languageRecommendationOffersOnlyABetterEligibleModel) {
    using M = ASRLanguageBenchmarkModel;
    using L = TranscriptionLanguage;
    struct Case {
        const char* name;
        QString backend;
        QStringList preferred;
        bool qwenSystem;
        QHash<TranscriptionLanguage, QString> appleMappings;
        AppleSpeechCapabilityReason appleReason;
        // nullopt means that nothing is recommended.
        std::optional<LanguageRecommendation> expected;
    };
    const auto ready = AppleSpeechCapabilityReason::ready;
    const QHash<TranscriptionLanguage, QString> cantoneseMapped{{L::cantonese, u"yue-CN"_s}};
    // Neighbouring rows mostly differ in one input, which then decides the result: Arabic gets
    // Qwen3 with qwenSystem true and Turbo with it false. The Parakeet rows for Cantonese keep
    // qwenSystem false, since Qwen3 could otherwise be offered, as the row "Apple Speech without
    // it" shows; so the mapping and the capability reason alone decide.
    const Case cases[] = {
        {"Parakeet takes German", u"parakeet"_s, {u"de-DE"_s}, true, {}, ready, std::nullopt},
        {"Japanese gets the most accurate other model", u"parakeet"_s, {u"ja-JP"_s}, true, {}, ready,
         LanguageRecommendation{M::parakeet, L::japanese, M::virevidTurbo}},
        {"Arabic gets Qwen3 where its system allows it", u"parakeet"_s, {u"ar"_s}, true, {}, ready,
         LanguageRecommendation{M::parakeet, L::arabic, M::qwen3ASR17B}},
        {"Arabic gets Turbo otherwise", u"parakeet"_s, {u"ar"_s}, false, {}, ready,
         LanguageRecommendation{M::parakeet, L::arabic, M::virevidTurbo}},
        {"Armenian has no model under 20 percent", u"parakeet"_s, {u"hy"_s}, true, {}, ready, std::nullopt},
        {"Cantonese with Apple Speech mapped", u"parakeet"_s, {u"yue"_s}, false, cantoneseMapped, ready,
         LanguageRecommendation{M::parakeet, L::cantonese, M::appleSpeech}},
        {"Cantonese without a mapping", u"parakeet"_s, {u"yue"_s}, false, {}, ready, std::nullopt},
        {"Cantonese on unsupported hardware", u"parakeet"_s, {u"yue"_s}, false, cantoneseMapped,
         AppleSpeechCapabilityReason::unsupportedHardware, std::nullopt},
        {"still probing the analyser", u"parakeet"_s, {u"ja-JP"_s}, true, {}, AppleSpeechCapabilityReason::checking,
         std::nullopt},
        {"Apple Speech with the language mapped", u"appleSpeechTranscriber"_s, {u"yue"_s}, true, cantoneseMapped, ready,
         std::nullopt},
        {"Apple Speech without it", u"appleSpeechTranscriber"_s, {u"yue"_s}, true, {}, ready,
         LanguageRecommendation{M::appleSpeech, L::cantonese, M::qwen3ASR17B}},
        {"no known system language", u"parakeet"_s, {u"xx-YY"_s}, true, {}, ready, std::nullopt},
        {"no preferred language at all", u"parakeet"_s, {}, true, {}, ready, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, c.backend);
        harness.osFeatures.qwen3ASRSystem = c.qwenSystem;
        auto state = harness.makeState();
        // Replaces the machine's own language list, which would make the result depend on where
        // the test runs. The captured reference stays valid because the case table outlives each
        // state.
        state->languages().systemPreferredLanguages = [&c] { return c.preferred; };
        state->setAppleSpeechLanguageMappings(c.appleMappings);
        // Written directly into the storage, so no real probe of the analyser is needed to reach a
        // given reason.
        state->systemSpeech().appleSpeechCapabilityStorage.reason = c.appleReason;
        EXPECT_EQ(state->models().languageRecommendation(), c.expected);
    }
}

// While the analyser is switched off (setting or system), its probing does
// not hold the recommendation back.
TEST(VirevidState, probingMattersOnlyWhileTheAnalyserCanBeUsed) {
    // One pass turns the analyser off by the user's setting, the other by the system feature;
    // either alone must be enough.
    for (const bool settingOff : {true, false}) {
        StateHarness harness;
        if (settingOff)
            harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
        else
            harness.osFeatures.systemSpeechAnalyzer = false;
        auto state = harness.makeState();
        state->languages().systemPreferredLanguages = [] { return QStringList{u"ja-JP"_s}; };
        // Without this precondition the test could pass merely because probing had ended. With the
        // analyser usable, the same reason and language give no recommendation in the table above.
        ASSERT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.reason, AppleSpeechCapabilityReason::checking);
        EXPECT_TRUE(state->models().languageRecommendation().has_value());
    }
}
