#pragma once

#include "EngineRunScene.h"
#include "RealAudioPipeline.h"
#include "ScriptedParakeetEngine.h"

#include <memory>

// A dictation that becomes text: the state's runs decode real audio and a
// scripted Parakeet engine hears "Hello there." in loud audio. `speakInto`
// makes the recording being made loud
// (sox writes it).
struct ScriptedDictationTranscriber {
    bool load(StateHarness& harness, VirevidState& state) {
        harness.virevidRuns.decoder = &audio.decoder;
        harness.virevidRuns.normalizer = &audio.normalizer;
        engine = parakeet_run::loadScriptedParakeet(harness, state, answers);
        return engine != nullptr;
    }
    static bool speakInto(const QString& recordingPath, double seconds) {
        return engine_run::makeToneSeconds(recordingPath, seconds);
    }

    RealAudioPipeline audio;
    std::shared_ptr<parakeet_run::ScriptedAnswerManager::Shared> answers =
        std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    std::shared_ptr<ParakeetContext> engine;
};
