// The app-wide state as the meeting live preview's engine: its availability,
// and its preview call through Parakeet with a meeting window's finishing.
#include "state/voicetyping/VirevidStateMeetingPreviewEngine.h"

#include "ScriptedParakeetEngine.h"
#include "StateHarness.h"
#include "core/TaskHandle.h"
#include "models/CoreMLFallbackRegistry.h"
#include "state/VirevidState.h"
#include "state/meeting/MeetingState.h"
#include "state/models/ModelsState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace meeting_preview_engine_test {

using Availability = MeetingPreviewAvailability;
using Outcome = MeetingPreviewCallOutcome;

// A state on Parakeet with the automatic language, and the adapter the
// program's preview factory would hand its previews.
struct EngineScene {
    EngineScene() { state->setActiveBackend(u"parakeet"_s); }

    void loadModel() {
        parakeet = parakeet_run::loadScriptedParakeet(harness, *state, answers);
        ASSERT_TRUE(parakeet);
    }
    void answer(const QString& text) {
        std::lock_guard lock(answers->mutex);
        answers->answer = text;
    }
    Outcome transcribe(std::vector<float> samples) {
        return runTask(engine.transcribe(std::move(samples), {}), std::chrono::seconds(30));
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    VirevidStateMeetingPreviewEngine engine{state.get()};
    std::shared_ptr<parakeet_run::ScriptedAnswerManager::Shared> answers =
        std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    std::shared_ptr<ParakeetContext> parakeet;
};

// Readable in a failure message; compared as texts because other files of
// the batch print these types their own way.
QString shown(const Availability& value) {
    static const char* const kinds[] = {"notReady", "unsupported", "ready", "busy"};
    return QString::fromLatin1(kinds[static_cast<int>(value.kind)]) + u": "_s + value.message;
}
QString shown(const Outcome& value) {
    static const char* const kinds[] = {"text", "skipped", "failed"};
    return QString::fromLatin1(kinds[static_cast<int>(value.kind)]) + u": "_s + value.value;
}

// One second of audio loud enough for the scripted engine to answer.
std::vector<float> loudSecond() {
    return std::vector<float>(16000, 0.5f);
}

// Every reason the backend cannot serve a preview reaches the preview as
// availability, and a call made anyway is skipped with it, without Parakeet.
TEST(VirevidStateMeetingPreviewEngine, answersTheBackendStatusAndSkipsCallsItCannotServe) {
    struct Case {
        const char* name;
        std::function<void(EngineScene&)> change;
        Availability availability;
        Outcome outcome;
    };
    const Case cases[] = {
        {"another backend", [](EngineScene& s) { s.state->setActiveBackend(u"virevid"_s); },
         Availability::unsupported(u"backend virevid"_s), Outcome::skipped(u"backend virevid"_s)},
        {"the fallback compute units",
         [](EngineScene& s) {
             s.harness.modelLoads.coreMLFallbackRegistry().activateParakeetFallback(u"test"_s, u"test"_s);
         },
         Availability::unsupported(u"parakeet on the cpuAndGPU fallback"_s),
         Outcome::skipped(u"parakeet on the cpuAndGPU fallback"_s)},
        {"a chosen language", [](EngineScene& s) { s.state->setSelectedLanguageCode(u"fr"_s); },
         Availability::unsupported(u"language fr"_s), Outcome::skipped(u"language fr"_s)},
        {"no model", [](EngineScene& s) { s.state->parakeetContext.reset(); },
         Availability::notReady(u"parakeet not loaded"_s), Outcome::skipped(u"parakeet not loaded"_s)},
        {"a model loading",
         [](EngineScene& s) { s.state->models().parakeetModelLoadingTask = std::make_shared<TaskHandle>(); },
         Availability::notReady(u"parakeet not loaded"_s), Outcome::skipped(u"parakeet not loaded"_s)},
        {"the meeting context rebuilding",
         [](EngineScene& s) { s.state->meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>(); },
         Availability::notReady(u"parakeet not loaded"_s), Outcome::skipped(u"parakeet not loaded"_s)},
        {"the gate held", [](EngineScene& s) { s.harness.transcriptionGate.hold(); }, Availability::busy(),
         Outcome::skipped(u"gate busy"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineScene scene;
        scene.loadModel();
        EXPECT_EQ(shown(scene.engine.availability()), shown(Availability::ready()));
        c.change(scene);
        EXPECT_EQ(shown(scene.engine.availability()), shown(c.availability));
        EXPECT_EQ(shown(scene.transcribe(loudSecond())), shown(c.outcome));
        EXPECT_EQ(parakeet_run::windowsSeen(*scene.answers), 0);
        scene.harness.transcriptionGate.release();
    }
}

// The text is finished as a meeting window's, so silence and recogniser
// noise come back as empty text, and is then made one line.
TEST(VirevidStateMeetingPreviewEngine, finishesTheTextAsAMeetingWindowsOnOneLine) {
    struct Case {
        QString answer;
        bool removeFillerWords = false;
        QString expected;
    };
    const Case cases[] = {
        {u"Hello there."_s, false, u"Hello there."_s},
        {u" Hello there,\nfriend. "_s, false, u"Hello there, friend."_s},
        {u"No speech detected"_s, false, u""_s},
        // A meeting keeps no number said alone, unlike a dictation.
        {u"42."_s, false, u""_s},
        {u"um well um okay"_s, true, u"well okay"_s},
        {u"um"_s, true, u""_s},
        {u"um well"_s, false, u"um well"_s},
    };
    EngineScene scene;
    scene.harness.transcriptTextRules.fillerWords = QStringList{u"um"_s};
    scene.loadModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        scene.state->setRemoveFillerWordsEnabled(c.removeFillerWords);
        scene.answer(c.answer);
        EXPECT_EQ(shown(scene.transcribe(loudSecond())), shown(Outcome::text(c.expected)));
    }
}

TEST(VirevidStateMeetingPreviewEngine, aRefusedOrCancelledCallIsASkipAndAnyOtherErrorAFailure) {
    EngineScene scene;
    scene.loadModel();

    // A second call while one runs is refused by Parakeet.
    parakeet_run::holdWindows(*scene.answers, true);
    std::stop_source cancel;
    QCoro::Task<Outcome> held = scene.engine.transcribe(loudSecond(), cancel.get_token());
    ASSERT_TRUE(spinUntil([&] { return parakeet_run::windowsSeen(*scene.answers) == 1; }));
    EXPECT_EQ(shown(scene.transcribe(loudSecond())), shown(Outcome::skipped(u"a preview call is already running"_s)));

    // The preview's cancellation, as a model reload cancels it too.
    cancel.request_stop();
    EXPECT_EQ(shown(runTask(std::move(held), std::chrono::seconds(30))),
              shown(Outcome::skipped(u"cancelled by a model reload"_s)));
    parakeet_run::holdWindows(*scene.answers, false);

    // Other errors fail the call with their domain and code.
    {
        std::lock_guard lock(scene.answers->mutex);
        scene.answers->failures.push_back(std::make_exception_ptr(std::runtime_error("toolkit")));
    }
    EXPECT_EQ(shown(scene.transcribe(loudSecond())), shown(Outcome::failed(u"std::runtime_error#0"_s)));
    // And the engine serves the next call.
    EXPECT_EQ(shown(scene.transcribe(loudSecond())), shown(Outcome::text(u"Hello there."_s)));
}

TEST(VirevidStateMeetingPreviewEngine, answersEngineGoneOnceTheStateIsGone) {
    EngineScene scene;
    scene.loadModel();
    scene.state.reset();

    EXPECT_EQ(shown(scene.engine.availability()), shown(Availability::unsupported(u"engine gone"_s)));
    EXPECT_EQ(shown(scene.transcribe(loudSecond())), shown(Outcome::skipped(u"engine gone"_s)));
}

// The finishing reads the state's settings, so a state that went while
// Parakeet worked gives no text rather than a read of a dead object.
TEST(VirevidStateMeetingPreviewEngine, aCallWhoseStateWentMeanwhileIsSkipped) {
    EngineScene scene;
    scene.loadModel();
    parakeet_run::holdWindows(*scene.answers, true);
    QCoro::Task<Outcome> held = scene.engine.transcribe(loudSecond(), {});
    ASSERT_TRUE(spinUntil([&] { return parakeet_run::windowsSeen(*scene.answers) == 1; }));

    scene.state.reset();
    parakeet_run::holdWindows(*scene.answers, false);

    EXPECT_EQ(shown(runTask(std::move(held), std::chrono::seconds(30))), shown(Outcome::skipped(u"engine gone"_s)));
}

} // namespace meeting_preview_engine_test
