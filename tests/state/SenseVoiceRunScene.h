#pragma once

// A SenseVoice run of a note over the real components around the engine: a model
// folder loaded by a real engine object on the scripted model library,
// audio files holding the library's marked samples (so the scripted model
// can check it got exactly the file's audio), the real decoders and
// normaliser, the program's text rules, and the real library store, so that
// what a test reads back from disk is what the user finds after a restart.
#include "EngineRunScene.h"

#include "core/TaskHandle.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceTimeline.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "support/SpinUntil.h"
#include "support/FloatWavFile.h"
#include "text/SenseVoiceSilenceVote.h"
#include "text/StandardTranscriptTextRules.h"
#include "state/engines/EngineRunsState.h"

#include <QFile>

#include <condition_variable>
#include <mutex>

namespace sensevoice_run {

using namespace Qt::Literals::StringLiterals;
using engine_run::StoredNote;

constexpr qint64 kRate = 16'000;

class SenseVoiceRunScene : public engine_run::EngineRunScene {
protected:
    SenseVoiceRunScene() : EngineRunScene({u"senseVoice"_s, u"sensevoice-small"_s, u"auto"_s}, StateLater{}) {
        harness.transcriptTextRulesOverride = &textRules;
        state = makeState();
    }
    // The state may hold a vote running on the detector: it goes first.
    ~SenseVoiceRunScene() override { state.reset(); }

    void SetUp() override {
        EngineRunScene::SetUp();
        harness.modelLoads.installSenseVoiceModel();
        engine = harness.modelLoads.makeSenseVoiceContext();
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        // Installed after the load: from here on every call is a transcription.
        harness.modelLoads.senseVoiceRuntime.setInsideCall([gate = gate] {
            std::unique_lock lock(gate->mutex);
            const int call = ++gate->calls;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&gate, call] { return !gate->hold || call <= gate->released; });
        });
        state->senseVoiceContext = engine;
        state->engineRuns().senseVoiceSilenceVote = &vote;
        state->setSenseVoiceModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
    }
    void TearDown() override {
        hold(false);
        // A run a failed test left behind ends before the state goes.
        if (started && !done)
            spinUntil([this] { return done; }, std::chrono::seconds(60));
        EngineRunScene::TearDown();
    }

    // Engine calls wait while held.
    void hold(bool value) {
        {
            std::lock_guard lock(gate->mutex);
            gate->hold = value;
        }
        gate->changed.notify_all();
    }
    // Lets the engine calls waiting now go on; later ones still wait.
    void releaseWaitingCalls() {
        {
            std::lock_guard lock(gate->mutex);
            gate->released = gate->calls;
        }
        gate->changed.notify_all();
    }
    int engineCalls() const {
        std::lock_guard lock(gate->mutex);
        return gate->calls;
    }

    // A timeline of `samples` samples that says `text` over all of it.
    static SenseVoiceTimeline saying(qint64 samples, const QString& text,
                                     std::optional<QString> language = u"en"_s) {
        SenseVoiceTimeline timeline(samples);
        if (!text.isEmpty())
            timeline.say(0, samples, text, {}, std::move(language));
        return timeline;
    }

    using EngineRunScene::startNote;
    // The timeline becomes the engine's script and the note's audio.
    std::shared_ptr<Message> startNote(const SenseVoiceTimeline& timeline, bool current = true) {
        harness.modelLoads.senseVoiceRuntime.setTimeline(timeline);
        return startNote([&timeline](const QString& path) { return writeFloatWavFile(path, timeline.samples()); },
                         current);
    }

    void runSenseVoice(std::chrono::seconds limit = std::chrono::seconds(120)) {
        runTask(state->engineRuns().transcribeWithSenseVoice(audioURL()), limit);
    }
    // Starts the run without waiting for it.
    void startRun() {
        done = false;
        started = true;
        error = nullptr;
        driver = runtask_detail::driveVoid(state->engineRuns().transcribeWithSenseVoice(audioURL()), &error, &done);
    }
    void waitForRun() { ASSERT_TRUE(spinUntil([this] { return done; }, std::chrono::seconds(60))); }

    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        int calls = 0;
        // Calls up to this number go on while held.
        int released = 0;
    };

    // The detector the silence vote asks; the state, which may hold a vote
    // running on it, goes before it.
    FakeVirevidRuntime detector;
    SenseVoiceSilenceVote vote{detector};
    // The program's text rules over the harness's recogniser, with the
    // system's preferred languages as the test sets them.
    QStringList preferredLanguages{u"en-US"_s};
    StandardTranscriptTextRules textRules{harness.languageRecognizer, [this] { return preferredLanguages; }};
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<SenseVoiceContext> engine;
    bool done = false;
    bool started = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

} // namespace sensevoice_run
