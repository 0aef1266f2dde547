#pragma once

// A Parakeet run of a note over the real pieces around the engine: a model
// folder loaded through the scripted toolkit by a real engine object, audio
// files made with sox, the real decoders and normaliser, and the real
// library store, so that what a test reads back from disk is what the user
// finds after a restart.
#include "EngineRunScene.h"
#include "ScriptedParakeetEngine.h"
#include "recognition/parakeet/engine/ParakeetContext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>

namespace parakeet_run {

using namespace Qt::Literals::StringLiterals;
using engine_run::makeTone;
using engine_run::makeToneSamples;
using engine_run::makeToneSeconds;
using engine_run::StoredNote;

// How many runs reached the state's Parakeet run and stopped at an early
// step: no engine to run, or no audio file.
inline int parakeetRunsStoppedEarly(const LogCapture& log) {
    return log.count(u"[Parakeet] Context not available \u2014 attempting to load model first"_s) +
           log.countStartingWith(u"[Parakeet] File not found at path: "_s);
}

class ParakeetRunScene : public engine_run::EngineRunScene {
protected:
    ParakeetRunScene() : EngineRunScene({u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s, u"en"_s}) {}

    void SetUp() override {
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
            GTEST_SKIP() << "sox is missing: no audio to transcribe";
        EngineRunScene::SetUp();
        engine = loadScriptedParakeet(harness, *state, answers);
        ASSERT_TRUE(engine);
    }
    void TearDown() override {
        holdWindows(*answers, false);
        EngineRunScene::TearDown();
    }

    void answer(const QString& text) {
        std::lock_guard lock(answers->mutex);
        answers->answer = text;
    }

    std::shared_ptr<Message> startNoteSeconds(double seconds) {
        return startNote([seconds](const QString& path) { return makeToneSeconds(path, seconds); });
    }

    // The run as the dispatch calls it, for the note being transcribed.
    void runParakeet(std::chrono::seconds limit = std::chrono::seconds(120)) {
        runTask(state->dispatch().runParakeetTranscription(audioURL()), limit);
    }

    int windowsSeen() const { return parakeet_run::windowsSeen(*answers); }

    std::shared_ptr<ScriptedAnswerManager::Shared> answers = std::make_shared<ScriptedAnswerManager::Shared>();
    std::shared_ptr<ParakeetContext> engine;
};

} // namespace parakeet_run
