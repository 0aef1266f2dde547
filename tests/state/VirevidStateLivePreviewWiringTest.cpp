// The dictation preview on the app-wide state: whether Parakeet can serve a
// preview now, which sessions may have one, the start that installs its
// sample sink, the preview call through the Parakeet engine, and the
// diagnostics of its first words and failures.
#include "state/VirevidState.h"

#include "FnKeySessionScene.h"
#include "LivePreviewProbe.h"
#include "ScriptedParakeetEngine.h"
#include "StateHarness.h"
#include "core/TaskHandle.h"
#include "models/CoreMLFallbackRegistry.h"
#include "state/LiveSessionRecords.h"
#include "state/meeting/MeetingState.h"
#include "state/models/ModelsState.h"
#include "state/recording/RecordingState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "voicetyping/MeetingLivePreviewEngine.h"
#include "voicetyping/VoiceTypingLiveText.h"
#include "voicetyping/VoiceTypingSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Found by argument-dependent lookup, so beside the types.
static void PrintTo(const MeetingPreviewAvailability& value, std::ostream* out) {
    *out << "availability " << static_cast<int>(value.kind) << " \"" << value.message.toStdString() << '"';
}
// The enum is streamed as a number because kind has no printer of its own here; the text in quotes
// makes an empty value visible in a failed comparison. The Outcome alias used by the tests does
// not change which namespace is searched, so this overload is still found.
static void PrintTo(const MeetingPreviewCallOutcome& value, std::ostream* out) {
    *out << "outcome " << static_cast<int>(value.kind) << " \"" << value.value.toStdString() << '"';
}

namespace live_preview_wiring_test {

using Availability = MeetingPreviewAvailability;
using Outcome = MeetingPreviewCallOutcome;

// A state on Parakeet with the microphone recorder, whose shared preview runs
// on real meeting controllers; time moves only with `advance`.
struct WiringScene {
    // The members below are fully built before this body runs, so the state already exists. These
    // two settings remove the "backend" and "recorder" reasons, which lets a test add just the
    // obstacle it is about.
    WiringScene() {
        state->setActiveBackend(u"parakeet"_s);
        state->setUseAUHALRecorder(true);
    }

    // The trigger-key dictation `session` records now.
    void recordDictation() {
        // Both ids are needed: a preview is wanted only when the recorded session is also the open
        // key or shortcut session. With one of them missing, the tests would see an unwanted
        // preview for the wrong cause.
        state->voiceTyping().fnSessionID = session;
        state->recording().currentRecordingVoiceTypingSessionID = session;
    }
    // A Parakeet engine object that is there but holds no model.
    void giveUnloadedEngine() { state->parakeetContext = harness.modelLoads.makeParakeetContext(); }
    // ASSERT_TRUE needs a function that returns void and leaves only this helper, so after a
    // failed load the calling test still goes on with a null engine.
    void loadModel() {
        engine = parakeet_run::loadScriptedParakeet(harness, *state, answers);
        ASSERT_TRUE(engine);
    }
    // Writes the setting straight to the harness's store, so it can be turned on after the state
    // was made and still count at the next check.
    void disableLiveText() { VoiceTypingSettings::voiceTypingLiveTextDisabled.write(harness.settings, true); }
    // Splits the time into steps of 10 ms, so that timers fire in order instead of all at one
    // jump. Adding 0.5 before the cast rounds to the nearest step: 0.99 gives 99.5 and so 99
    // steps, 0.01 gives 1.5 and so 1. Less than 5 ms gives no step at all.
    void advance(double seconds) {
        const auto steps = static_cast<int>(seconds * 100 + 0.5);
        for (int step = 0; step < steps; ++step) {
            harness.clock.advance(std::chrono::milliseconds(10));
            // Work run in one pass may post more work, such as a coroutine that resumes another.
            // Several passes let such a chain move on before the clock moves again.
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        }
    }
    VoiceTypingState& voice() { return state->voiceTyping(); }
    Availability status() { return voice().livePreviewBackendStatus(); }
    // Drives the coroutine to its end on the test's thread, with 30 seconds handed to runTask as
    // its limit. The samples are moved in, so each call needs a vector of its own.
    Outcome transcribe(std::vector<float> samples) {
        return runTask(voice().transcribeVoiceTypingPreview(std::move(samples)), std::chrono::seconds(30));
    }

    // The order of these members matters: the state is made from the harness and the probe takes
    // both, so the harness must come first. Destruction runs backwards, and the harness outlives
    // everything built on it.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    LivePreviewProbe preview{harness, *state};
    const QUuid session = QUuid::createUuid();
    std::shared_ptr<parakeet_run::ScriptedAnswerManager::Shared> answers =
        std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    // Null until loadModel has run. The scene keeps its own reference, so the engine object stays
    // alive even when a test resets the state's pointer to it.
    std::shared_ptr<ParakeetContext> engine;
};

// One second of audio loud enough for the scripted engine to answer.
std::vector<float> loudSecond() {
    return std::vector<float>(16000, 0.5f);
}

// --- Backend status ----------------------------------------------------------------------

TEST(VirevidStateLivePreviewWiring, theBackendStatusChecksBackendComputeUnitsLanguageThenTheModel) {
    // The defaults describe Parakeet with its model loaded and the gate free, so a row names just
    // what differs. Designated initialisers must follow the order in which the fields are
    // declared.
    struct Case {
        const char* name;
        QString backend = u"parakeet"_s;
        bool fallback = false;
        QString language = u"auto"_s;
        bool context = true;
        bool loaded = true;
        bool loading = false;
        bool rebuilding = false;
        bool gateHeld = false;
        Availability expected;
    };
    // Rows with two obstacles fix which check comes first. Language "de" on the fallback reports
    // the fallback, so compute units precede the language; "de" without an engine reports the
    // language, so that precedes the model; loading with the gate held reports "not loaded", so
    // the model precedes the gate.
    const Case cases[] = {
        {.name = "virevid", .backend = u"virevid"_s, .expected = Availability::unsupported(u"backend virevid"_s)},
        {.name = "senseVoice", .backend = u"senseVoice"_s, .expected = Availability::unsupported(u"backend senseVoice"_s)},
        {.name = "qwen3", .backend = u"qwen3Asr17BMLX8Bit"_s,
         .expected = Availability::unsupported(u"backend qwen3Asr17BMLX8Bit"_s)},
        {.name = "system speech", .backend = u"appleSpeechTranscriber"_s,
         .expected = Availability::unsupported(u"backend appleSpeechTranscriber"_s)},
        {.name = "another backend before the language", .backend = u"virevid"_s, .language = u"de"_s,
         .expected = Availability::unsupported(u"backend virevid"_s)},
        {.name = "an unknown backend counts as Parakeet", .backend = u"retiredEngine"_s,
         .expected = Availability::ready()},
        {.name = "fallback compute units", .fallback = true, .language = u"de"_s,
         .expected = Availability::unsupported(u"parakeet on the cpuAndGPU fallback"_s)},
        {.name = "a chosen language", .language = u"de"_s, .context = false,
         .expected = Availability::unsupported(u"language de"_s)},
        {.name = "loaded and free", .expected = Availability::ready()},
        {.name = "loaded, gate held", .gateHeld = true, .expected = Availability::busy()},
        {.name = "model loading", .loading = true, .gateHeld = true,
         .expected = Availability::notReady(u"parakeet not loaded"_s)},
        {.name = "meeting context rebuilding", .rebuilding = true,
         .expected = Availability::notReady(u"parakeet not loaded"_s)},
        {.name = "engine without its model", .loaded = false,
         .expected = Availability::notReady(u"parakeet not loaded"_s)},
        {.name = "no engine", .context = false, .expected = Availability::notReady(u"parakeet not loaded"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringScene scene;
        scene.state->setActiveBackend(c.backend);
        scene.state->setSelectedLanguageCode(c.language);
        if (c.fallback)
            scene.harness.modelLoads.coreMLFallbackRegistry().activateParakeetFallback(u"test"_s, u"test"_s);
        if (c.context)
            scene.giveUnloadedEngine();
        // The flag is set apart from the engine object. This makes both halves testable: an engine
        // with the flag off and the flag on without an engine must each count as not loaded.
        scene.state->setParakeetModelLoaded(c.loaded);
        // An empty handle is enough, since its mere presence in the state marks a load as under
        // way; nothing has to run.
        if (c.loading)
            scene.state->models().parakeetModelLoadingTask = std::make_shared<TaskHandle>();
        if (c.rebuilding)
            scene.state->meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>();
        if (c.gateHeld)
            scene.harness.transcriptionGate.hold();
        EXPECT_EQ(scene.status(), c.expected);
        // Called for each row, held or not, so that no scene is torn down while its gate is still
        // held.
        scene.harness.transcriptionGate.release();
    }
}

// --- Who may have a preview --------------------------------------------------------------

TEST(VirevidStateLivePreviewWiring, theFirstBlockingRuleGivesTheReason) {
    // The defaults describe a session with nothing in its way, except that no model is ready. That
    // this still expects no reason shows that a missing model does not block a start.
    struct Case {
        bool disabled = false;
        bool session = true;
        QString backend = u"parakeet"_s;
        bool appleLive = false;
        bool qwenLive = false;
        bool auhal = true;
        bool meeting = false;
        QString language = u"auto"_s;
        bool modelReady = false;
        bool gateHeld = false;
        std::optional<QString> expected;
    };
    // The rows go down the order of the rules, each without the obstacle that decided the row
    // before, while later obstacles stay in place. The fourth, for instance, has live typing, the
    // wrong recorder and a meeting, and must answer "live_typing". Swapping two rules in the code
    // changes at least one answer.
    const Case cases[] = {
        {.disabled = true, .session = false, .backend = u"virevid"_s, .appleLive = true, .auhal = false,
         .meeting = true, .language = u"de"_s, .expected = u"disabled"_s},
        {.session = false, .backend = u"virevid"_s, .appleLive = true, .expected = u"not_voice_typing"_s},
        {.backend = u"virevid"_s, .appleLive = true, .auhal = false, .expected = u"backend"_s},
        {.appleLive = true, .auhal = false, .meeting = true, .expected = u"live_typing"_s},
        {.qwenLive = true, .auhal = false, .expected = u"live_typing"_s},
        {.auhal = false, .meeting = true, .language = u"de"_s, .expected = u"recorder"_s},
        {.meeting = true, .language = u"de"_s, .expected = u"meeting"_s},
        {.language = u"de"_s, .expected = u"unsupported"_s},
        // Not ready and busy only make rounds skip.
        {.expected = std::nullopt},
        {.modelReady = true, .gateHeld = true, .expected = std::nullopt},
        {.modelReady = true, .expected = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.value_or(u"eligible"_s).toStdString());
        WiringScene scene;
        if (c.disabled)
            scene.disableLiveText();
        scene.state->setActiveBackend(c.backend);
        // An empty record is enough to count as live typing; neither its session nor its inserter
        // is filled in.
        if (c.appleLive)
            scene.voice().appleSpeechLiveVoiceTypingState = std::make_shared<AppleSpeechLiveVoiceTypingState>();
        if (c.qwenLive)
            scene.voice().qwen3ASR17BLiveVoiceTypingState = std::make_shared<Qwen3ASR17BLiveVoiceTypingState>();
        scene.state->setUseAUHALRecorder(c.auhal);
        scene.harness.meetings.capturing = c.meeting;
        scene.state->setSelectedLanguageCode(c.language);
        if (c.modelReady) {
            scene.giveUnloadedEngine();
            scene.state->setParakeetModelLoaded(true);
        }
        if (c.gateHeld)
            scene.harness.transcriptionGate.hold();
        // An absent session is passed as nullopt, not as a null id. The result is nullopt for an
        // eligible session, so the comparison covers both the reason and its absence.
        EXPECT_EQ(scene.voice().voiceTypingLivePreviewBlockReason(c.session ? std::optional(scene.session)
                                                                            : std::nullopt),
                  c.expected);
        scene.harness.transcriptionGate.release();
    }
}

// Each condition on its own makes a session's preview unwanted.
TEST(VirevidStateLivePreviewWiring, aPreviewIsWantedOnlyWhileItsSessionRecordsUndisturbed) {
    struct Case {
        const char* name;
        std::function<void(WiringScene&)> change;
        bool expected;
    };
    // Each change is applied to a scene that already records the session, so the first row is the
    // control: if it failed, the false rows would prove nothing.
    const Case cases[] = {
        {"recording the trigger-key session", [](WiringScene&) {}, true},
        {"recording the shortcut session",
         [](WiringScene& s) {
             // The session moves from the key to the shortcut while the recording id stays, which
             // shows that either kind of session may own the preview.
             s.voice().fnSessionID.reset();
             s.voice().shortcutVoiceTypingSessionID = s.session;
         },
         true},
        {"no dictation records", [](WiringScene& s) { s.state->recording().currentRecordingVoiceTypingSessionID.reset(); },
         false},
        {"another dictation records",
         [](WiringScene& s) { s.state->recording().currentRecordingVoiceTypingSessionID = QUuid::createUuid(); }, false},
        {"a stop is under way", [](WiringScene& s) { s.state->recording().recordingStopInProgress = true; }, false},
        {"the key session is another", [](WiringScene& s) { s.voice().fnSessionID = QUuid::createUuid(); }, false},
        {"another backend", [](WiringScene& s) { s.state->setActiveBackend(u"virevid"_s); }, false},
        {"a meeting captures", [](WiringScene& s) { s.harness.meetings.capturing = true; }, false},
        {"live text disabled", [](WiringScene& s) { s.disableLiveText(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringScene scene;
        scene.recordDictation();
        c.change(scene);
        EXPECT_EQ(scene.voice().isVoiceTypingLivePreviewWanted(scene.session), c.expected);
    }
}

// --- The start ---------------------------------------------------------------------------

TEST(VirevidStateLivePreviewWiring, anEligibleStartInstallsThePreviewsSinkOnTheRecorder) {
    // No model is loaded here on purpose: the start must succeed without one, and the rounds then
    // skip until a model is there.
    WiringScene scene;
    scene.recordDictation();
    runTask(scene.voice().startVoiceTypingLivePreviewIfEligible(scene.session));

    EXPECT_TRUE(scene.voice().voiceTypingLivePreviewSinkInstalled);
    EXPECT_EQ(scene.harness.streamingRecorder.installations, 1);
    EXPECT_EQ(scene.harness.streamingRecorder.detachments, 0);
    MeetingLivePreviewController* controller = scene.preview.controller();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(scene.harness.streamingRecorder.callback);
    // Calls the installed sink as the recorder would. The samples must come out of the microphone
    // stream unchanged and in order, and none may turn up under the system stream.
    scene.harness.streamingRecorder.callback({0.25f, -0.5f});
    EXPECT_EQ(controller->tap()->drain(MeetingAudioStream::microphone).samples, (std::vector{0.25f, -0.5f}));
    EXPECT_TRUE(controller->tap()->drain(MeetingAudioStream::system).samples.empty());
    EXPECT_TRUE(scene.preview.summaries.empty());
    // The preview drives its own rounds, one second apart; without a model
    // each one skips.
    scene.advance(0.99);
    // After 99 steps of 10 ms the round is not yet due; the next step completes the second.
    // Together the two checks pin the interval from both sides.
    EXPECT_EQ(controller->stats().skippedRounds, 0);
    scene.advance(0.01);
    EXPECT_EQ(controller->stats().skippedRounds, 1);
}

// A session that may have no preview ends whatever preview still runs and
// leaves no sink of an earlier session on the recorder.
TEST(VirevidStateLivePreviewWiring, aStartWithoutAPreviewEndsTheRunningOneAndRemovesTheSink) {
    // The end reason tells apart a recording without a session from a session that is blocked. It
    // is not the blocking rule itself: the "backend" obstacle shows up as "not_eligible".
    struct Case {
        const char* name;
        bool session;
        QString endReason;
    };
    const Case cases[] = {{"no session", false, u"not_voice_typing"_s}, {"blocked", true, u"not_eligible"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringScene scene;
        scene.recordDictation();
        const QUuid earlier = QUuid::createUuid();
        // The probe starts this run directly and not through the recorder, so the flag is set by
        // hand to stand for a sink left behind. That is why no installation is expected below,
        // just one detachment.
        scene.preview.startRun(earlier);
        scene.voice().voiceTypingLivePreviewSinkInstalled = true;
        scene.state->setActiveBackend(u"virevid"_s);

        runTask(scene.voice().startVoiceTypingLivePreviewIfEligible(c.session ? std::optional(scene.session)
                                                                              : std::nullopt));

        EXPECT_EQ(scene.preview.endReasons(earlier), QStringList{c.endReason});
        EXPECT_EQ(scene.preview.controller(), nullptr);
        EXPECT_FALSE(scene.voice().voiceTypingLivePreviewSinkInstalled);
        EXPECT_EQ(scene.harness.streamingRecorder.installations, 0);
        EXPECT_EQ(scene.harness.streamingRecorder.detachments, 1);
    }
}

TEST(VirevidStateLivePreviewWiring, aSessionThatEndsWhileTheSinkIsInstalledTakesItsPreviewDown) {
    WiringScene scene;
    scene.recordDictation();
    // Ends the session at the one moment the start cannot foresee, inside the installation. The
    // start has to ask again afterwards whether the preview is still wanted; relying on its first
    // check would leave a sink feeding a dead session.
    scene.harness.streamingRecorder.onInstall = [&] { scene.voice().fnSessionID.reset(); };

    runTask(scene.voice().startVoiceTypingLivePreviewIfEligible(scene.session));

    EXPECT_EQ(scene.preview.endReasons(scene.session), QStringList{u"ended_during_start"_s});
    EXPECT_EQ(scene.harness.streamingRecorder.installations, 1);
    // The sink that was just installed is taken off again, and the flag follows, so the recorder
    // and the state agree that nothing listens.
    EXPECT_EQ(scene.harness.streamingRecorder.detachments, 1);
    EXPECT_FALSE(scene.harness.streamingRecorder.callback);
    EXPECT_FALSE(scene.voice().voiceTypingLivePreviewSinkInstalled);
}

// --- The preview call ---------------------------------------------------------------------

TEST(VirevidStateLivePreviewWiring, aCallTheBackendCannotServeIsSkippedWithTheStatus) {
    struct Case {
        const char* name;
        std::function<void(WiringScene&)> change;
        Outcome expected;
    };
    const Case cases[] = {
        {"no model", [](WiringScene& s) { s.state->parakeetContext.reset(); },
         Outcome::skipped(u"parakeet not loaded"_s)},
        {"model loading", [](WiringScene& s) { s.state->models().parakeetModelLoadingTask = std::make_shared<TaskHandle>(); },
         Outcome::skipped(u"parakeet not loaded"_s)},
        {"a chosen language", [](WiringScene& s) { s.state->setSelectedLanguageCode(u"de"_s); },
         Outcome::skipped(u"language de"_s)},
        {"another backend", [](WiringScene& s) { s.state->setActiveBackend(u"senseVoice"_s); },
         Outcome::skipped(u"backend senseVoice"_s)},
        {"gate held", [](WiringScene& s) { s.harness.transcriptionGate.hold(); }, Outcome::skipped(u"gate busy"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringScene scene;
        scene.loadModel();
        // The change comes after the model is loaded, so each skip is due to that change alone and
        // not to an engine that was never ready.
        c.change(scene);
        EXPECT_EQ(scene.transcribe(loudSecond()), c.expected);
        // No window reached the engine, so the call was turned away by the status check before any
        // audio was handed over.
        EXPECT_EQ(parakeet_run::windowsSeen(*scene.answers), 0);
        scene.harness.transcriptionGate.release();
    }
}

// The engine's text is cleaned and then made fit to show; what must not be
// shown comes back as an empty text, not as a skip.
TEST(VirevidStateLivePreviewWiring, theEnginesTextIsCleanedAndSanitised) {
    struct Case {
        QString answer;
        QString expected;
    };
    // The second row shows the cleaning: leading dots and outer blanks go, and the two line breaks
    // become one space. The last three are texts the engine did return but which are not speech to
    // show, so the call succeeds with an empty text.
    const Case cases[] = {
        {u"Hello there."_s, u"Hello there."_s},
        {u"  ..Hello\n\nthere  "_s, u"Hello there"_s},
        {u"No speech detected"_s, u""_s},
        {u"Error: the engine"_s, u""_s},
        {u"…"_s, u""_s},
    };
    WiringScene scene;
    scene.loadModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        {
            // The engine reads the answer on its own thread, hence the lock. The inner block
            // releases it before the call starts; held any longer, it could keep the engine
            // waiting while this thread waits for the engine.
            std::lock_guard lock(scene.answers->mutex);
            scene.answers->answer = c.answer;
        }
        EXPECT_EQ(scene.transcribe(loudSecond()), Outcome::text(c.expected));
    }
}

TEST(VirevidStateLivePreviewWiring, aRefusedOrCancelledCallIsASkipAndAnyOtherErrorAFailure) {
    WiringScene scene;
    scene.loadModel();

    // A second call while one runs is refused by the engine.
    parakeet_run::holdWindows(*scene.answers, true);
    std::stop_source cancel;
    // The call runs up to its first wait as soon as it is made, and the task is kept so its result
    // can be read later. Dropping it here would lose the running call.
    QCoro::Task<Outcome> held = scene.voice().transcribeVoiceTypingPreview(loudSecond(), cancel.get_token());
    // Waits until the first call is really inside the engine. Without this the second call could
    // arrive first, and the refusal would depend on thread timing.
    ASSERT_TRUE(spinUntil([&] { return parakeet_run::windowsSeen(*scene.answers) == 1; }));
    EXPECT_EQ(scene.transcribe(loudSecond()), Outcome::skipped(u"a preview call is already running"_s));

    // Cancelled, as a model reload cancels it.
    cancel.request_stop();
    // The windows are still held at this point, so it must be the stop request and not an answer
    // that ends the call. The hold is lifted just afterwards, for the calls that follow.
    EXPECT_EQ(runTask(std::move(held), std::chrono::seconds(30)), Outcome::skipped(u"cancelled by a model reload"_s));
    parakeet_run::holdWindows(*scene.answers, false);

    // Other errors fail the call with their domain and code: the engine's
    // refusal of too short a call, and a toolkit failure in the window.
    EXPECT_EQ(scene.transcribe(std::vector<float>(100, 0.5f)), Outcome::failed(u"ParakeetError#0"_s));
    {
        std::lock_guard lock(scene.answers->mutex);
        scene.answers->failures.push_back(std::make_exception_ptr(std::runtime_error("toolkit")));
    }
    // A plain C++ exception carries no code, so its type name serves as the domain and 0 as the
    // code.
    EXPECT_EQ(scene.transcribe(loudSecond()), Outcome::failed(u"std::runtime_error#0"_s));
}

// --- Diagnostics of a running preview ----------------------------------------------------

TEST(VirevidStateLivePreviewWiring, theFirstLiveWordsAreRecordedOnce) {
    WiringScene scene;
    scene.recordDictation();
    scene.voice().startVoiceTypingLivePreview(scene.session, false);
    MeetingLivePreviewController& controller = *scene.preview.controller();

    // The first publish already carries both a confirmed word and a tentative one, the second a
    // further confirmed word. One entry in the diagnostics shows that neither the mix nor the
    // later words record the stage again.
    controller.board().commitText(u"hello"_s, MeetingAudioStream::microphone, 0);
    controller.board().setGray(u"th"_s, MeetingAudioStream::microphone, 1);
    controller.publish();
    controller.board().commitTail(u"there"_s, MeetingAudioStream::microphone, 1);
    controller.publish();

    EXPECT_EQ(scene.harness.voiceTypingDiagnostics.stages(scene.session), QStringList{u"first_partial_ready:live_text"_s});
}

// The meeting controller's reason for giving up decides the error code: a
// call that never returned, a failed call, an engine that cannot serve.
TEST(VirevidStateLivePreviewWiring, aFailedPreviewIsRecordedAsALiveInputFallback) {
    struct Case {
        const char* name;
        std::function<void(WiringScene&)> arrange;
        double seconds;
        QString stage;
    };
    // The language row ends as a failed call although no audio is transcribed: a backend that can
    // never serve this session must stop the preview, unlike a model that is merely not loaded,
    // which makes rounds skip.
    const Case cases[] = {
        {"a call that hangs", [](WiringScene& s) { parakeet_run::holdWindows(*s.answers, true); }, 12.0,
         u"live_input_fallback:live_text_failed:live_text_timeout"_s},
        {"a failed call",
         [](WiringScene& s) {
             std::lock_guard lock(s.answers->mutex);
             s.answers->failures.push_back(std::make_exception_ptr(std::runtime_error("toolkit")));
         },
         1.0, u"live_input_fallback:live_text_failed:live_text_call_failed"_s},
        {"a chosen language", [](WiringScene& s) { s.state->setSelectedLanguageCode(u"de"_s); }, 1.0,
         u"live_input_fallback:live_text_failed:live_text_call_failed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringScene scene;
        scene.loadModel();
        scene.recordDictation();
        const VoiceTypingState::VoiceTypingLivePreviewSink sink =
            scene.voice().startVoiceTypingLivePreview(scene.session, true);
        ASSERT_TRUE(sink);
        // One and a half seconds of audio, at the 16000 samples a second used by loudSecond, wait
        // in the tap before time moves, so the first round has something to send.
        sink(std::vector<float>(24000, 0.5f));
        c.arrange(scene);
        // One second reaches the first round, enough for a call that fails at once. The hanging
        // call needs 12 seconds, since the controller must first start it and then lose patience
        // with it.
        scene.advance(c.seconds);
        // The engine answers from its own thread.
        ASSERT_TRUE(spinUntil([&] { return !scene.preview.endReasons(scene.session).isEmpty(); }));
        // Lets a held window finish, so that the engine's thread is not left waiting when the
        // scene goes. It does no harm in the rows that hold nothing.
        parakeet_run::holdWindows(*scene.answers, false);

        EXPECT_EQ(scene.preview.endReasons(scene.session), QStringList{u"failed"_s});
        EXPECT_EQ(scene.harness.voiceTypingDiagnostics.stages(scene.session), QStringList{c.stage});
    }
}

// The preview's engine and recording question reach the state only while
// it exists.
TEST(VirevidStateLivePreviewWiring, thePreviewOutlivedByNoStateEndsAsNotRecording) {
    WiringScene scene;
    scene.recordDictation();
    scene.voice().startVoiceTypingLivePreview(scene.session, false);
    // This copy of the pointer keeps the preview and its controller alive after the state is
    // destroyed, which is the situation under test.
    const std::shared_ptr<VoiceTypingLivePreview> preview = scene.preview.preview;
    std::vector<MeetingLivePreviewController::Event> events;
    preview->controller()->onEvent = [&events](const MeetingLivePreviewController::Event& event) {
        events.push_back(event);
    };
    // Runs one round by hand without moving the clock. It is the control: while the state lives,
    // the round gets as far as asking for the model and skips.
    runTask(preview->controller()->tick());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, u"skip_round"_s);
    EXPECT_EQ(events[0].reason, u"parakeet not loaded"_s);

    scene.state.reset();

    ASSERT_NE(preview->controller(), nullptr);
    // The same round must now find the state gone and stop for good instead of reaching through a
    // dangling pointer. The reason changes from a skipped round to a lasting "not recording".
    runTask(preview->controller()->tick());
    EXPECT_EQ(preview->controller()->disabledReason(), u"not recording"_s);
}

// --- A dictation's preview from the press on ----------------------------------------------

class LivePreviewWiringDictation : public FnKeySessionScene {
protected:
    // The base class must run first, because the probe is built on the state it creates.
    void SetUp() override {
        FnKeySessionScene::SetUp();
        probe = std::make_unique<LivePreviewProbe>(harness, *state);
    }
    // Held by pointer because a test may replace the state, and the probe must then be dropped and
    // made anew for the new one.
    std::unique_ptr<LivePreviewProbe> probe;
};

TEST_F(LivePreviewWiringDictation, theRowsOfAHeldKeyReachTheLiveTextUntilTheRelease) {
    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    // The optional is read without a check, which is valid because the wait above has seen the
    // recording start with its key session open. The id is copied, as the session is cleared when
    // the dictation ends.
    const QUuid session = *state->voiceTyping().fnSessionID;
    ASSERT_NE(probe->controller(), nullptr);
    EXPECT_TRUE(state->voiceTyping().voiceTypingLivePreviewSinkInstalled);

    // Without a loaded model the rounds skip; the rows still show.
    MeetingLivePreviewController& controller = *probe->controller();
    std::vector<QString> skips;
    // The handler refers to a local list, so it must not fire after this test's body has ended.
    // Other kinds of event are ignored, which keeps the count below to skipped rounds.
    controller.onEvent = [&skips](const MeetingLivePreviewController::Event& event) {
        if (event.kind == u"skip_round"_s)
            skips.push_back(event.reason.value_or(QString()));
    };
    advance(2.0);
    EXPECT_EQ(skips, (std::vector{u"parakeet not loaded"_s, u"parakeet not loaded"_s}));
    // Puts the row on the board by hand in place of an engine's answer. It becomes visible text
    // only with the publish that follows.
    controller.board().appendRow(u"hello there"_s, MeetingAudioStream::microphone,
                                 MeetingLivePreviewBoard::Origin::preview, 0);
    controller.publish();
    EXPECT_EQ(probe->preview->text().confirmed(), u"hello there"_s);
    EXPECT_TRUE(harness.voiceTypingDiagnostics.stages(session).contains(u"first_partial_ready:live_text"_s));

    releaseTrigger();
    // Checked without moving the clock: the release itself ends the preview, not the next round,
    // and the shown text is cleared with it.
    EXPECT_EQ(probe->endReasons(session), QStringList{u"key_up"_s});
    EXPECT_FALSE(probe->preview->text().isActive());
    EXPECT_TRUE(probe->preview->text().confirmed().isEmpty());
}

// What makes a running preview unwanted ends it at its next round, as a
// recording that ended; the dictation itself goes on.
TEST_F(LivePreviewWiringDictation, anUnwantedPreviewEndsAtItsNextRound) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"live text disabled", [this] { VoiceTypingSettings::voiceTypingLiveTextDisabled.write(harness.settings, true); }},
        {"a meeting captures", [this] { harness.meetings.capturing = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A state of its own: the engine-less transcription of the last
        // case's note starts a model load whose failure, on a worker, could
        // land in the middle of this case.
        probe.reset();
        makeState();
        hearTheKey();
        probe = std::make_unique<LivePreviewProbe>(harness, *state);
        pressTrigger();
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
        const QUuid session = *state->voiceTyping().fnSessionID;
        // One round, at 1.0 s, has passed and the next is due at 2.0 s. The change is made in
        // between, so the 0.4 s that follow reach 1.9 s and end nothing, while another 0.2 s cross
        // the round that notices it.
        advance(1.5);
        ASSERT_TRUE(probe->endReasons(session).isEmpty());

        c.change();
        advance(0.4);
        EXPECT_TRUE(probe->endReasons(session).isEmpty());
        advance(0.2);

        EXPECT_EQ(probe->endReasons(session), QStringList{u"recording_ended"_s});
        EXPECT_TRUE(state->isRecording());
        releaseTrigger();
        // The session is closed completely before the next case: the release is handled, then the
        // clock moves on for the work that ends it.
        ASSERT_TRUE(spinUntil([&] { return !state->voiceTyping().fnKeyRecordingStarted; }));
        advance(1.5);
        ASSERT_FALSE(fnSessionOpen());
        // The harness is shared by the cases and keeps these values when the state is replaced.
        // Left as they are, they would stop the next case from getting a preview at all.
        VoiceTypingSettings::voiceTypingLiveTextDisabled.write(harness.settings, false);
        harness.meetings.capturing = false;
    }
}

} // namespace live_preview_wiring_test
