#pragma once

// A Qwen3-ASR run of a note over the real pieces around the engine: a model
// folder loaded through the scripted model library by a real engine object,
// audio files made with sox, the real decoders and normaliser, and the real
// library store, so that what a test reads back from disk is what the user
// finds after a restart. The engine's answers, partial results, token-limit
// windows, failures and live sessions are scripted on `qwen3()`.
#include "EngineRunScene.h"

#include "fakes/runtimes/mlx/qwen3/ScriptedQwen3AsrRuntime.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "support/SpinUntil.h"
#include "state/engines/EngineRunsState.h"

#include <QCoreApplication>

namespace qwen3_run {

using namespace Qt::Literals::StringLiterals;
using engine_run::makeToneSamples;
using engine_run::makeToneSeconds;
using engine_run::StoredNote;

class Qwen3RunScene : public engine_run::EngineRunScene {
protected:
    Qwen3RunScene() : EngineRunScene({u"qwen3Asr17BMLX8Bit"_s, u"Qwen3-ASR-1.7B-MLX-8bit"_s, u"auto"_s}) {}

    void SetUp() override {
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
            GTEST_SKIP() << "sox is missing: no audio to transcribe";
        EngineRunScene::SetUp();
        harness.modelLoads.installQwen3Model();
        engine = harness.modelLoads.makeQwen3ASR17BContext();
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        state->qwen3ASR17BContext = engine;
        state->setQwen3ModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
        // The engine's own load lines are no part of any run.
        log.clear();
    }
    void TearDown() override {
        qwen3().releaseStreams();
        EngineRunScene::TearDown();
    }

    ScriptedQwen3AsrRuntime& qwen3() { return harness.modelLoads.qwen3Runtime; }

    std::shared_ptr<Message> startNoteSeconds(double seconds, MessageSourceType source = MessageSourceType::recorded) {
        return startNote([seconds](const QString& path) { return makeToneSeconds(path, seconds); }, true, source);
    }

    // The run as the dispatch calls it, for the note being transcribed.
    void runQwen3(std::chrono::seconds limit = std::chrono::seconds(120)) {
        runTask(state->engineRuns().transcribeWithQwen3ASR(audioURL()), limit);
    }
    // Starts the run without waiting for it; `done` tells when it ended.
    void startRun() {
        done = false;
        error = nullptr;
        driver = runtask_detail::driveVoid(state->engineRuns().transcribeWithQwen3ASR(audioURL()), &error, &done);
    }
    bool waitForRun(std::chrono::seconds limit = std::chrono::seconds(60)) { return spinUntil([&] { return done; }, limit); }
    void advanceClock(double seconds) {
        fixture.clock.advance(seconds);
        QCoreApplication::processEvents();
    }

    size_t generationCount() const { return harness.modelLoads.qwen3Runtime.generationCalls().size(); }

    std::shared_ptr<Qwen3ASR17BContext> engine;
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

} // namespace qwen3_run
