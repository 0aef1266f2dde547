// The end of a failed engine run of the local backends, and the Parakeet
// engine object a run obtains: adopted, dropped without models, reloaded or
// left to the load that is already running.
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "core/CancelledError.h"
#include "core/TaskHandle.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/engines/EngineRunsState.h"
#include "state/meeting/MeetingState.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Expected text of the log line for a dropped context. The table test checks both its presence and
// its absence, so it has to match what the engine run code logs character for character, including
// the escaped em dash.
constexpr QStringView kDroppedLine =
    u"[VirevidState] Parakeet context has no loaded models (failed/cancelled Core ML fallback reload) \u2014 dropped, "
    u"reloading";
// Expected only where a meeting rebuild is pending and the run gets no context. With a loaded
// context the rebuild is irrelevant and this line must stay out of the log.
constexpr QStringView kMeetingRebuildLine =
    u"[Parakeet] Meeting context rebuild still loading \u2014 not dropping or reloading; this run fails as "
    u"model-not-ready";

// Builds a note with a fresh id on each call. The source is the one thing that varies, because it
// decides whether a failed run marks the note as failed.
std::shared_ptr<Message> engineRunNote(MessageSourceType source) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setAudioFileURLString(u"file:///tmp/run.m4a"_s);
    return note;
}

} // namespace

// Puts the state in the middle of a transcription, hands the error straight to
// handleEngineRunError and checks the note, the flags, the status bar and the floating recorder.
// No engine runs here.
TEST(VirevidStateEngineRunEnd, aFailedRunEndsTheNoteAndResetsTheTranscriptionState) {
    struct Case {
        const char* name;
        // Held as an exception_ptr so that one table can carry unrelated exception types with
        // their dynamic type intact.
        std::exception_ptr error;
        // The text expected after "Transcription failed: ". For a library error it is the what()
        // text, for AppleSpeechCapabilityError it is userText().
        QString description;
        MessageSourceType source;
        // False only for the fnQuick row: a dictation that breaks off keeps its text and is not
        // marked failed.
        bool noteFailed;
    };
    const Case cases[] = {
        {"a library error on a recording", std::make_exception_ptr(std::runtime_error("decoder crashed")),
         u"decoder crashed"_s, MessageSourceType::recorded, true},
        {"one of our errors on an import",
         std::make_exception_ptr(AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit)),
         AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit).userText(),
         MessageSourceType::imported, true},
        {"a dictation keeps its partial text", std::make_exception_ptr(std::runtime_error("decoder crashed")),
         u"decoder crashed"_s, MessageSourceType::fnQuick, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
        auto note = engineRunNote(c.source);
        note->setText(u"hello there"_s);
        state->setMessages({note});
        // The note must be the current one as well as in the message list. This and the flags
        // below start out set, so finding them cleared afterwards shows that the handler did it.
        state->setCurrentTranscribingMessage(note);
        state->setTranscribing(true);
        state->setShowPercentage(true);
        state->setCanTranscribe(true);
        state->setCanCancelTranscription(true);

        state->engineRuns().handleEngineRunError(c.error);

        // Comparing the two booleans covers both directions: the recorded and imported notes must
        // be failed, and the dictation must not be.
        EXPECT_EQ(note->transcriptionStatus() == MessageTranscriptionStatus::failed, c.noteFailed);
        if (!c.noteFailed) {
            EXPECT_EQ(note->text(), u"hello there"_s) << "the dictation's partial text is kept";
        }
        if (c.noteFailed) {
            EXPECT_FALSE(harness.messageIndex.backgroundSaves.empty()) << "the failed note is saved";
        }
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_FALSE(state->showPercentage());
        EXPECT_FALSE(state->canTranscribe());
        EXPECT_FALSE(state->canCancelTranscription()) << "the progress is reset";
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        // The last status text is compared, so nothing may overwrite the failure message later in
        // the handler. The first row expects "Transcription failed: decoder crashed".
        EXPECT_EQ(harness.statusBar.statusTexts.last(), u"Transcription failed: "_s + c.description);
        EXPECT_TRUE(harness.statusBar.calls().contains(u"statusBar.setRecording(false)"_s));
        EXPECT_EQ(harness.floatingRecorder.calls().last(), u"recorder.hide"_s);
    }
}

// What a Parakeet run gets, by the context there is, the load that runs and
// the active backend.
TEST(VirevidStateEngineRunEnd, aParakeetRunGetsTheLoadedContextOrNoneWithALoadWhereNeeded) {
    enum class Context { none, withModels, withoutModels };
    // A fallback load is one started with loadParakeetModel(true). It differs from an ordinary
    // load in that the run has to adopt it and clear its fallback flag.
    enum class Load { none, ordinary, fallback };
    struct Case {
        const char* name;
        Context context;
        Load load;
        QString backend;
        bool meetingRebuild;
        // Whether the run receives the very context placed in the state. If false, it must receive
        // nullptr, even when a load is started or already running.
        bool answered;
        bool dropped;
        // Loads asked of the engine in all, the one running included.
        int loads;
    };
    // For example, a context without models and no running load is dropped and one load starts,
    // giving 1. Beside an ordinary load the total is also 1, because the running load is counted
    // and no second one may start. The retiredEngine row expects the same load as parakeet,
    // whereas virevid expects none.
    const Case cases[] = {
        {"a context with models", Context::withModels, Load::none, u"parakeet"_s, false, true, false, 0},
        {"a context with models during a meeting rebuild", Context::withModels, Load::none, u"parakeet"_s, true, true,
         false, 0},
        {"a context without models during a meeting rebuild", Context::withoutModels, Load::none, u"parakeet"_s, true,
         false, false, 0},
        {"a context without models", Context::withoutModels, Load::none, u"parakeet"_s, false, false, true, 1},
        {"a context without models beside an ordinary load", Context::withoutModels, Load::ordinary, u"parakeet"_s,
         false, false, true, 1},
        {"a context without models beside a fallback load", Context::withoutModels, Load::fallback, u"parakeet"_s,
         false, false, true, 1},
        {"no context on Parakeet", Context::none, Load::none, u"parakeet"_s, false, false, false, 1},
        {"no context on a backend that names none", Context::none, Load::none, u"retiredEngine"_s, false, false, false,
         1},
        {"no context on another backend", Context::none, Load::none, u"virevid"_s, false, false, false, 0},
        {"no context during an ordinary load", Context::none, Load::ordinary, u"parakeet"_s, false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, c.backend);
        // Keeps each load pending until finishParakeetLoad, so the checks below see the state
        // while a load is still in flight.
        harness.modelLoads.holdParakeetLoads = true;
        // Opened before any load can start, so the start events counted at the end include the
        // load made during setup.
        LogCapture loadLog;
        auto state = harness.makeState();
        if (c.load != Load::none) {
            state->models().loadParakeetModel(c.load == Load::fallback);
            ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingParakeetLoads() == 1; }));
        }
        std::shared_ptr<ParakeetContext> context;
        if (c.context == Context::withModels)
            context = harness.modelLoads.loadedParakeetEngine();
        else if (c.context == Context::withoutModels)
            context = harness.modelLoads.makeParakeetContext();
        state->parakeetContext = context;
        // The readiness flags are set for any context, even one without models. That gives the
        // drop stale values to clear.
        state->setParakeetModelLoaded(context != nullptr);
        state->setModelLoaded(context != nullptr);
        state->setCanTranscribe(context != nullptr);
        // An empty handle is enough here: its presence alone makes the rebuild count as running.
        if (c.meetingRebuild)
            state->meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>();
        // Read after the setup load has begun and before the run asks for its context, so an
        // unchanged value later means that load was not superseded.
        const quint64 generation = state->models().parakeetModelLoadGeneration;
        LogCapture log;

        // Completes while loads are still held, so a run without a usable context is answered with
        // nullptr instead of waiting for the load.
        const std::shared_ptr<ParakeetContext> answer = runTask(state->engineRuns().awaitParakeetContext());
        runPostedWork();

        EXPECT_EQ(answer, c.answered ? context : nullptr);
        EXPECT_EQ(log.contains(kDroppedLine.toString()), c.dropped) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(log.contains(kMeetingRebuildLine.toString()), c.meetingRebuild && !c.answered);
        if (c.dropped) {
            EXPECT_EQ(state->parakeetContext, nullptr);
            EXPECT_FALSE(state->isParakeetModelLoaded());
            EXPECT_FALSE(state->isModelLoaded());
            EXPECT_FALSE(state->canTranscribe());
        } else {
            EXPECT_EQ(state->parakeetContext, context);
        }
        // A load may reach the engine after the answer is back, hence the wait. The exact
        // comparison that follows catches one load too many.
        ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.parakeetLoadCalls() >= c.loads; }));
        EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), c.loads);
        if (c.load == Load::ordinary) {
            EXPECT_EQ(state->models().parakeetModelLoadGeneration, generation) << "the running load is left alone";
        }
        if (c.load == Load::fallback) {
            EXPECT_TRUE(log.contains(
                u"[VirevidState] Adopting the in-flight Parakeet load started by an Apple Speech fallback"_s));
            // Adoption clears the fallback mark while the generation stays the same: the load
            // changes owner without being restarted.
            EXPECT_FALSE(state->systemSpeech().parakeetModelLoadStartedForFallback);
            EXPECT_EQ(state->models().parakeetModelLoadGeneration, generation);
        }

        // Held loads have to be released before the harness is destroyed at the end of each pass.
        while (harness.modelLoads.pendingParakeetLoads() > 0)
            harness.modelLoads.finishParakeetLoad();
        // Each load measures the disk off the GUI thread; its answer must be
        // back before the fakes go.
        EXPECT_TRUE(spinUntil([&] {
            return loadLog.countStartingWith(u"[ModelDiskSpace] backend="_s) >=
                   loadLog.countStartingWith(u"[ModelLoad] event=start"_s);
        }));
        runPostedWork();
    }
}

// Dropping a context without models clears the model state only where
// Parakeet is the active backend.
TEST(VirevidStateEngineRunEnd, droppingAContextLeavesAnotherBackendsReadinessAlone) {
    // Covers the active backend, a name that is treated like Parakeet, and a different engine.
    for (const QString& backend : {u"parakeet"_s, u"retiredEngine"_s, u"senseVoice"_s}) {
        SCOPED_TRACE(backend.toStdString());
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, backend);
        auto state = harness.makeState();
        state->parakeetContext = harness.modelLoads.makeParakeetContext();
        state->setParakeetModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);

        // Called directly rather than through awaitParakeetContext, so the result shows the drop
        // alone.
        state->engineRuns().dropParakeetContextWithoutModels();

        // The context and its own loaded flag go in all three cases. The general model flag and
        // canTranscribe describe the active backend, so with senseVoice both must stay true.
        const bool parakeetActive = backend != u"senseVoice"_s;
        EXPECT_EQ(state->parakeetContext, nullptr);
        EXPECT_FALSE(state->isParakeetModelLoaded());
        EXPECT_EQ(state->isModelLoaded(), !parakeetActive);
        EXPECT_EQ(state->canTranscribe(), !parakeetActive);
    }
}
