// The fresh engine context a failing meeting asks for: a Virevid context
// made from the current model's file, the Parakeet model read again into its
// object, the system speech locale prepared and warmed; and a rebuild that
// ends after the backend or model changed, which is thrown away.
#include "state/meeting/MeetingState.h"

#include "ScriptedParakeetEngine.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "state/models/ModelsState.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The backend goes in as its raw value, so "senseVoice" gives "[MeetingASR] Late senseVoice
// context rebuild discarded …". A Virevid load that comes too late logs a different text about the
// model selection, which the test below spells out itself.
QString lateBackendLine(const QString& backend) {
    return u"[MeetingASR] Late "_s + backend + u" context rebuild discarded \u2014 backend changed while it was loading"_s;
}

// Counts by prefix, so a result of 0 means the rebuild said nothing under the meeting's tag; lines
// logged under other tags do not disturb the tests.
int meetingLines(const LogCapture& log) {
    return log.countStartingWith(u"[MeetingASR]"_s);
}

} // namespace

// No model file is written here. The empty path list shows that the refusal comes before any load
// is tried, and the zero count that it is silent.
TEST(MeetingContextRebuild, aVirevidModelWithoutItsFileAnswersFalseWithoutALoad) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    const std::unique_ptr<VirevidState> state = harness.makeState();
    LogCapture log;
    EXPECT_FALSE(runTask(state->meetings().rebuildMeetingASRContext(ASRBackend::virevid)));
    EXPECT_TRUE(harness.modelLoads.virevidLoadPaths().isEmpty());
    EXPECT_EQ(meetingLines(log), 0);
}

// The new context replaces the old one only while the model, the backend
// and the load generation are what they were when the file was read.
TEST(MeetingContextRebuild, aVirevidContextIsInstalledOnlyWhileTheSelectionStands) {
    // The change in meanwhile runs while the load is held. The installed flag then predicts three
    // things at once: the rebuild's answer, whether the state has a context, and whether the
    // discard line is missing.
    struct Case {
        const char* name;
        std::function<void(VirevidState&)> meanwhile;
        bool installed;
    };
    // The first case is the control. The last one leaves backend and model alone and only raises
    // the load generation, which shows that a newer load is enough by itself to make the result
    // stale.
    const Case cases[] = {
        {"nothing changed", [](VirevidState&) {}, true},
        {"switched to Parakeet", [](VirevidState& state) { state.setActiveBackend(u"parakeet"_s); }, false},
        {"another load began", [](VirevidState& state) { ++state.models().modelLoadGeneration; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        // Has to be set before the rebuild starts, or the load could finish before the case has
        // made its change.
        harness.modelLoads.holdVirevidLoads = true;
        const std::unique_ptr<VirevidState> state = harness.makeState();
        // Written only once the state exists, because the file is made for the model the state has
        // selected. The returned path is later compared with the one the rebuild loaded.
        const QString path = harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
        LogCapture log;

        RunningTask<bool> rebuild(state->meetings().rebuildMeetingASRContext(ASRBackend::virevid));
        // Once one load is pending, the rebuild is past its own start and waiting. A change made
        // earlier would test a rebuild begun under the new selection instead of one overtaken by
        // it.
        ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
        c.meanwhile(*state);
        harness.modelLoads.finishVirevidLoad();
        ASSERT_TRUE(spinUntil([&] { return rebuild.done(); }));

        EXPECT_EQ(rebuild.result(), c.installed);
        // Exactly one load of this file is expected in every case: a stale rebuild still does its
        // load and is turned down only afterwards.
        EXPECT_EQ(harness.modelLoads.virevidLoadPaths(), QStringList{path});
        EXPECT_EQ(state->virevidContext != nullptr, c.installed);
        // Switching the backend and raising the generation both end in this same line, so for
        // Virevid the log does not tell which of the two changed.
        EXPECT_EQ(log.count(u"[MeetingASR] Late Virevid context rebuild discarded \u2014 model selection changed "
                            u"while it was loading"_s),
                  c.installed ? 0 : 1);
    }
}

// The state has no Virevid context when the rebuild begins, so an unchanged slot shows here as a
// pointer that is still null.
TEST(MeetingContextRebuild, aVirevidLoadThatFailsKeepsTheOldContext) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    harness.modelLoads.holdVirevidLoads = true;
    const std::unique_ptr<VirevidState> state = harness.makeState();
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    LogCapture log;
    RunningTask<bool> rebuild(state->meetings().rebuildMeetingASRContext(ASRBackend::virevid));
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
    // The exception must not escape through the task: the rebuild turns it into a false answer and
    // puts its text, "short read", at the end of the log line.
    harness.modelLoads.failVirevidLoad(std::make_exception_ptr(std::runtime_error("short read")));
    ASSERT_TRUE(spinUntil([&] { return rebuild.done(); }));
    EXPECT_FALSE(rebuild.result());
    EXPECT_TRUE(log.contains(u"[MeetingASR] Virevid context rebuild failed: short read"_s));
    EXPECT_EQ(state->virevidContext, nullptr);
}

// The reload reads the files again into the very object the runs use: the
// old model goes, a new one comes, and the object stays the state's.
TEST(MeetingContextRebuild, aParakeetReloadReadsTheModelAgainIntoTheSameObject) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    const std::unique_ptr<VirevidState> state = harness.makeState();
    auto answers = std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    const std::shared_ptr<ParakeetContext> engine = parakeet_run::loadScriptedParakeet(harness, *state, answers);
    ASSERT_TRUE(engine);
    // Both counts are taken after the scripted engine has loaded, so the differences checked below
    // belong to the rebuild alone: one more load and one more release.
    const std::size_t loadsBefore = harness.modelLoads.parakeetRuntime.loads().size();
    const int releasesBefore = harness.modelLoads.parakeetRuntime.releases();
    LogCapture log;

    EXPECT_TRUE(runTask(state->meetings().rebuildMeetingASRContext(ASRBackend::parakeet)));
    // Compares pointers, not contents. Whoever already shares this engine gets the newly read
    // model without being handed another object.
    EXPECT_EQ(state->parakeetContext, engine);
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(harness.modelLoads.parakeetRuntime.loads().size(), loadsBefore + 1);
    EXPECT_EQ(harness.modelLoads.parakeetRuntime.releases(), releasesBefore + 1);
    EXPECT_EQ(meetingLines(log), 0);
}

// A reload whose load fails leaves the object without a model, never with
// the suspect one: the meeting's next window then reloads it under its budget.
TEST(MeetingContextRebuild, aParakeetReloadThatFailsLeavesTheObjectEmpty) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    const std::unique_ptr<VirevidState> state = harness.makeState();
    auto answers = std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    const std::shared_ptr<ParakeetContext> engine = parakeet_run::loadScriptedParakeet(harness, *state, answers);
    ASSERT_TRUE(engine);
    // Armed only after the first load has succeeded, so that the failure strikes the rebuild's
    // load and not the set-up.
    harness.modelLoads.parakeetRuntime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine,
                                                    ScriptedParakeetModelRuntime::Failure::other);
    LogCapture log;
    EXPECT_FALSE(runTask(state->meetings().rebuildMeetingASRContext(ASRBackend::parakeet)));
    // Matched by its beginning only, since the rest is the runtime's own error text, which this
    // test does not fix.
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR] Parakeet context rebuild failed: "_s), 1);
    EXPECT_EQ(state->parakeetContext, engine);
    // The slot is still filled after the failure, so a non-null context does not mean there is a
    // model; isLoaded() has to be asked as well.
    EXPECT_FALSE(engine->isLoaded());
}

// SenseVoice and Qwen3-ASR load again into the object the state holds:
// a failure has its own line; a load that lands after the object was
// replaced is not the state's.
TEST(MeetingContextRebuild, senseVoiceAndQwen3ReloadInPlace) {
    // The backend appears in two forms: the raw string is what the settings store and the late
    // line prints, while the failure line uses a readable name, such as "SenseVoice" for
    // "senseVoice".
    struct Case {
        const char* backend;
        ASRBackend value;
        const char* failureLine;
    };
    const Case cases[] = {
        {"senseVoice", ASRBackend::senseVoice, "[MeetingASR] SenseVoice context rebuild failed: no weights"},
        {"qwen3Asr17BMLX8Bit", ASRBackend::qwen3Asr17BMLX8Bit,
         "[MeetingASR] Qwen3-ASR 1.7B context rebuild failed: no weights"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        const QString backend = QString::fromLatin1(c.backend);
        const bool senseVoice = c.value == ASRBackend::senseVoice;
        // Two backends with two endings make four runs, each with a fresh harness and state. All
        // four answer false, so only the log line tells a failed load from an overtaken one.
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(fails ? "the load fails" : "the object is replaced while it loads");
            StateHarness harness;
            harness.settings.seed(u"activeASRBackend"_s, backend);
            harness.modelLoads.holdSenseVoiceLoads = true;
            harness.modelLoads.holdQwen3Loads = true;
            // Both models are installed and both kinds of load held whichever backend is under
            // test, which keeps the set-up the same for every run.
            harness.modelLoads.installSenseVoiceModel();
            harness.modelLoads.installQwen3Model();
            const std::unique_ptr<VirevidState> state = harness.makeState();
            LogCapture log;
            // The model is installed at this point, so the refusal comes from the empty context
            // slot: this rebuild reloads an existing object and does not create the first one.
            EXPECT_FALSE(runTask(state->meetings().rebuildMeetingASRContext(c.value))) << "no context yet";
            EXPECT_EQ(meetingLines(log), 0);

            // Each call makes a new object. The first call gives the rebuild something to reload;
            // a second one during the load puts a different object in the same slot.
            const auto install = [&] {
                if (senseVoice)
                    state->senseVoiceContext = harness.modelLoads.makeSenseVoiceContext();
                else
                    state->qwen3ASR17BContext = harness.modelLoads.makeQwen3ASR17BContext();
            };
            install();
            RunningTask<bool> rebuild(state->meetings().rebuildMeetingASRContext(c.value));
            if (fails) {
                const auto failure = std::make_exception_ptr(std::runtime_error("no weights"));
                if (senseVoice)
                    harness.modelLoads.failSenseVoiceLoad(failure);
                else
                    harness.modelLoads.failQwen3Load(failure);
            } else {
                // The replacement must come before the load is finished. The load then succeeds,
                // but into the earlier object, which the state no longer holds.
                install();
                if (senseVoice)
                    harness.modelLoads.finishSenseVoiceLoad();
                else
                    harness.modelLoads.finishQwen3Load();
            }
            ASSERT_TRUE(spinUntil([&] { return rebuild.done(); }));
            EXPECT_FALSE(rebuild.result());
            // Comparing the whole list also proves that the two endings exclude each other: a
            // failed load logs no late line, and an overtaken one no failure.
            EXPECT_EQ(log.lines().filter(u"[MeetingASR]"_s),
                      QStringList{fails ? QString::fromLatin1(c.failureLine) : lateBackendLine(backend)});
        }
    }
}

// The Parakeet slot taken by another object while the reload ran, or the
// backend switched away: the reload is not the state's any more.
TEST(MeetingContextRebuild, aParakeetReloadOvertakenWhileItRanIsDiscarded) {
    struct Case {
        const char* name;
        std::function<void(StateHarness&, VirevidState&)> meanwhile;
    };
    const Case cases[] = {
        {"the context replaced",
         [](StateHarness& harness, VirevidState& state) {
             // The replacement is itself a loaded engine and the backend stays Parakeet, so it is
             // the changed object alone that makes the reload late.
             state.parakeetContext = harness.modelLoads.loadedParakeetEngine();
         }},
        {"switched to SenseVoice",
         [](StateHarness&, VirevidState& state) { state.setActiveBackend(u"senseVoice"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        harness.modelLoads.holdParakeetReloads = true;
        const std::unique_ptr<VirevidState> state = harness.makeState();
        state->parakeetContext = harness.modelLoads.loadedParakeetEngine();
        LogCapture log;
        RunningTask<bool> rebuild(state->meetings().rebuildMeetingASRContext(ASRBackend::parakeet));
        // The reload must be under way before the slot or the backend changes, otherwise the
        // rebuild would start from the changed state.
        ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingParakeetReloads() == 1; }));
        c.meanwhile(harness, *state);
        harness.modelLoads.finishParakeetReload();
        ASSERT_TRUE(spinUntil([&] { return rebuild.done(); }));
        EXPECT_FALSE(rebuild.result());
        // Both cases give the same line. Its words "backend changed" therefore also cover a
        // context that was replaced under an unchanged backend.
        EXPECT_TRUE(log.contains(lateBackendLine(u"parakeet"_s)));
    }
}

TEST(MeetingContextRebuild, aFailedOrImpossibleParakeetReloadAnswersFalse) {
    {
        // With nothing in the Parakeet slot there is no object to read the model into; the call
        // count of 0 shows that no reload is even asked for.
        SCOPED_TRACE("no context");
        StateHarness harness;
        const std::unique_ptr<VirevidState> state = harness.makeState();
        LogCapture log;
        EXPECT_FALSE(runTask(state->meetings().rebuildMeetingASRContext(ASRBackend::parakeet)));
        EXPECT_EQ(harness.modelLoads.parakeetReloadCalls(), 0);
        EXPECT_EQ(meetingLines(log), 0);
    }
    {
        SCOPED_TRACE("the reload fails");
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        harness.modelLoads.holdParakeetReloads = true;
        const std::unique_ptr<VirevidState> state = harness.makeState();
        const std::shared_ptr<ParakeetContext> engine = harness.modelLoads.loadedParakeetEngine();
        state->parakeetContext = engine;
        LogCapture log;
        RunningTask<bool> rebuild(state->meetings().rebuildMeetingASRContext(ASRBackend::parakeet));
        harness.modelLoads.failParakeetReload(std::make_exception_ptr(std::runtime_error("weights unreadable")));
        ASSERT_TRUE(spinUntil([&] { return rebuild.done(); }));
        EXPECT_FALSE(rebuild.result());
        EXPECT_TRUE(log.contains(u"[MeetingASR] Parakeet context rebuild failed: weights unreadable"_s));
        // A failed reload does not clear the slot: the state goes on holding the same engine
        // object.
        EXPECT_EQ(state->parakeetContext, engine);
    }
}

// Calls the check directly, without a load. It passes only if the given backend is the active one
// and the second argument is true; each refusal logs one line.
TEST(MeetingContextRebuild, theLateLineNamesEachBackendByItsRawValue) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    const std::unique_ptr<VirevidState> state = harness.makeState();
    LogCapture log;
    EXPECT_TRUE(state->meetings().isMeetingRebuildStillCurrent(ASRBackend::virevid, true));
    EXPECT_EQ(meetingLines(log), 0);
    EXPECT_FALSE(state->meetings().isMeetingRebuildStillCurrent(ASRBackend::virevid, false));
    // These four pass true but are refused because Virevid is active. With the refusal above that
    // makes five lines, expected in the order of the calls.
    for (ASRBackend backend : {ASRBackend::parakeet, ASRBackend::senseVoice, ASRBackend::qwen3Asr17BMLX8Bit,
                               ASRBackend::appleSpeechTranscriber})
        EXPECT_FALSE(state->meetings().isMeetingRebuildStillCurrent(backend, true));
    EXPECT_EQ(log.lines(), (QStringList{lateBackendLine(u"virevid"_s), lateBackendLine(u"parakeet"_s),
                                        lateBackendLine(u"senseVoice"_s), lateBackendLine(u"qwen3Asr17BMLX8Bit"_s),
                                        lateBackendLine(u"appleSpeechTranscriber"_s)}));

    // A stored value that names no backend counts as Parakeet.
    state->setActiveBackend(u"retiredBackend"_s);
    // Drops the five lines above, so that the count below covers only the last check.
    log.clear();
    EXPECT_TRUE(state->meetings().isMeetingRebuildStillCurrent(ASRBackend::parakeet, true));
    EXPECT_EQ(meetingLines(log), 0);
}

// The system speech analyser's context is the system's: the rebuild
// prepares the locale, warms the analyser and stores the answer.
TEST(MeetingContextRebuild, systemSpeechPreparesTheLocaleAndWarmsTheAnalyser) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    FakeSystemSpeech speech(harness);
    speech.offer({u"en_US"_s}, {u"en_US"_s});
    // Built from the fake's services instead of through makeState(), so that the rebuild meets the
    // fake analysers, which the test can then inspect.
    auto state = std::make_unique<VirevidState>(speech.services(), true);
    state->setSelectedLanguageCode(u"en"_s);
    LogCapture log;

    EXPECT_TRUE(runTask(state->meetings().rebuildMeetingASRContext(ASRBackend::appleSpeechTranscriber)));
    EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    // The language chosen is plain "en"; what gets stored is the offered locale it resolved to,
    // "en_US".
    EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, u"en_US"_s);
    // Stops the test when the list is empty, because calling front() on it in the next line would
    // be undefined behaviour.
    ASSERT_EQ(speech.analyzers.analyzers.size(), 1u);
    EXPECT_TRUE(speech.analyzers.analyzers.front()->prepared);
    EXPECT_EQ(meetingLines(log), 0);
}

// A language whose locale does not resolve: no warm-up, and the answer is
// whether the stored capability is ready.
TEST(MeetingContextRebuild, systemSpeechWithoutAResolvedLocaleWarmsNothing) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    FakeSystemSpeech speech(harness);
    speech.offer({u"en_US"_s}, {u"en_US"_s});
    auto state = std::make_unique<VirevidState>(speech.services(), true);
    // Only "en_US" is on offer, so "ja" finds no match. The stored snapshot then has no locale but
    // does carry the reason, unsupportedLocale, and no analyser is created.
    state->setSelectedLanguageCode(u"ja"_s);
    LogCapture log;

    EXPECT_FALSE(runTask(state->meetings().rebuildMeetingASRContext(ASRBackend::appleSpeechTranscriber)));
    EXPECT_TRUE(speech.analyzers.analyzers.empty());
    const AppleSpeechCapabilitySnapshot& stored = state->systemSpeech().appleSpeechCapabilityStorage;
    EXPECT_FALSE(stored.resolvedLocaleIdentifier);
    EXPECT_EQ(stored.reason, AppleSpeechCapabilityReason::unsupportedLocale);
    EXPECT_EQ(meetingLines(log), 0);
}
