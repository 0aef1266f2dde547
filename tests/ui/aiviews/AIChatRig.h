/*
 * Runs the chat view model over a real model manager and service, while the bridge call that
 * yields text is replaced by a script the test steps through. A test fills ChatSeam with reset,
 * builds an AIChatRig, takes a panel from it, then moves the generation on with releaseStart,
 * openGate or openAllGates. The generation runs on another thread than the waiting test, so what
 * the two share sits behind one lock and one condition variable. The seam outlives each rig and
 * keeps its counts, so call reset before every scripted generation.
 */
#pragma once

#include "state/StateHarness.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "library/record/Message.h"
#include "llm/ApplicationActivity.h"
#include "llm/LLMService.h"
#include "llm/models/LLMModelFixture.h"
#include "runtimes/llama/LlamaBridge.h"
#include "state/VirevidState.h"
#include "ui/aichat/AIChatFactory.h"
#include "ui/aichat/TranscriptAIChatViewModel.h"

#include "llm-model-gen/LlmModelFiles.h"
#include "support/SpinUntil.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// What the scripted generation hands over, set by each test; the bridge's
// seam is a capture-less function, so its state lives here. The generation
// offers each piece and then waits at its gate (the first piece's gate is
// gate 1), then ends, or, when `endless`, offers "a" until refused.
struct ChatSeam {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<QByteArray> pieces;
    bool endless = false;
    // Gate n lets the generation through once this is at least n, so a gate opened early stays
    // open for it.
    int gatesOpen = 0;
    // The number of the last gate arrived at; it does not fall back when the generation passes
    // that gate.
    int gatesReached = 0;
    bool returned = false;
    int refusals = 0;
    // While held, the generation waits before its first piece, so that a
    // test sees the state before any text has come.
    bool startHeld = false;

    static ChatSeam& shared() {
        static ChatSeam seam;
        return seam;
    }
    // Wakes nobody, so call it only while no generation is waiting. The script is copied when a
    // generation starts; a later change does not reach one already running.
    void reset(std::vector<QByteArray> script, bool endlessAfter = false) {
        std::lock_guard guard(lock);
        pieces = std::move(script);
        endless = endlessAfter;
        gatesOpen = gatesReached = refusals = 0;
        returned = false;
        startHeld = false;
    }
    // Call this after reset, which clears the hold, and before the generation starts.
    void holdStart() {
        std::lock_guard guard(lock);
        startHeld = true;
    }
    void releaseStart() {
        std::lock_guard guard(lock);
        startHeld = false;
        changed.notify_all();
    }
    void reset(QByteArray first, QByteArray second = {}, bool endlessAfter = false) {
        std::vector<QByteArray> script{std::move(first)};
        // An empty second piece is dropped, so the script then has one piece and one gate instead
        // of two.
        if (!second.isEmpty())
            script.push_back(std::move(second));
        reset(std::move(script), endlessAfter);
    }
    void openGate() {
        std::lock_guard guard(lock);
        ++gatesOpen;
        changed.notify_all();
    }
    void openAllGates() {
        std::lock_guard guard(lock);
        // Adds a large count instead of setting a flag, so a script of up to 1,000 pieces runs
        // through without stopping.
        gatesOpen += 1'000;
        startHeld = false;
        changed.notify_all();
    }
    bool hasReturned() {
        std::lock_guard guard(lock);
        return returned;
    }
    // Blocks the calling thread (no events run) until the generation is at
    // the gate.
    void waitUntilReached(int gate) {
        std::unique_lock guard(lock);
        // Returns at once if the generation has already gone further: waiting for gate 1 succeeds
        // when gate 2 was reached.
        changed.wait(guard, [&] { return gatesReached >= gate; });
    }

    static int32_t generate(llmbridge_context*, int32_t, const int32_t*, int32_t, int32_t, int32_t,
                            llmbridge_piece_callback callback, void* userData, int32_t*, int32_t, int32_t* outCount,
                            llmbridge_metrics* metrics, char**) {
        ChatSeam& seam = shared();
        // The callback runs with the lock free, so the test thread can still open gates or ask for
        // the state meanwhile.
        auto offer = [&](const QByteArray& piece) {
            const bool accepted = callback(piece.constData(), static_cast<int32_t>(piece.size()), userData);
            if (!accepted) {
                std::lock_guard guard(seam.lock);
                ++seam.refusals;
            }
            return accepted;
        };
        auto gate = [&](int number) {
            std::unique_lock guard(seam.lock);
            // The arrival is published before the wait, and the wait gives up the lock; otherwise
            // waitUntilReached could not see it and the test could not open the gate.
            seam.gatesReached = number;
            seam.changed.notify_all();
            seam.changed.wait(guard, [&] { return seam.gatesOpen >= number; });
        };
        std::vector<QByteArray> pieces;
        bool endless = false;
        {
            std::unique_lock guard(seam.lock);
            seam.changed.wait(guard, [&] { return !seam.startHeld; });
            pieces = seam.pieces;
            endless = seam.endless;
        }
        bool go = true;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // After a refusal no further piece is offered, but the remaining gates still hold.
            // With two pieces and the first refused, gates 1 and 2 must both open before the
            // generation returns.
            if (go)
                go = offer(pieces[i]);
            gate(static_cast<int>(i) + 1);
        }
        // The cap ends the generation even if the callback never refuses.
        for (int i = 0; go && endless && i < 100'000; ++i)
            go = offer(QByteArray("a"));
        if (outCount)
            *outCount = 0;
        if (metrics)
            std::memset(metrics, 0, sizeof(*metrics));
        // Set as the last step, so once hasReturned is true this generation makes no more
        // callbacks.
        std::lock_guard guard(seam.lock);
        seam.returned = true;
        seam.changed.notify_all();
        return 0;
    }
};

// The chat over the app-wide state on fakes, the real language model
// manager and service over a generated model, and one note in the list.
struct AIChatRig {
    // With scripted false the bridge keeps its own generate_tokens and the written model file is
    // what generates.
    explicit AIChatRig(bool scripted = true, LlmModelShape shape = letterModel()) {
        QDir().mkpath(ground.llmFolder());
        const QString path = ground.llmFolder() + u'/' + kModelID + u".gguf"_s;
        // The written size goes into the catalogue entry, so the entry and the file on disk agree.
        const auto size = writeLlmModel(path.toStdString(), shape, 20270102);
        manager = std::make_unique<LLMModelManager>(ground.services(
            LLMModelManagerGround::catalogueOf({LLMModelManagerGround::modelOfSize(static_cast<qint64>(size), kModelID)})));
        manager->selectModel(*manager->findModel(kModelID));
        // Replaced before the service is built, as the service is handed the bridge there.
        if (scripted)
            bridge.generate_tokens = &ChatSeam::generate;
        LibLlama::Options options;
        options.activeProcessorCount = 2;
        service = std::make_unique<LLMService>(
            LLMService::Services{*manager, ground.clock, ground.clock, activity, bridge, options});
        // The number is 07:00 UTC on the day in the text; the clock is set below to 6,800 seconds
        // later, 08:53:20.
        note = std::make_shared<Message>(QUuid::createUuid(), u"2027-01-02 07:00"_s, 1'798'873'200.0,
                                         MessageSourceType::recorded, std::nullopt);
        note->setText(u"We agreed to ship on Friday. Anna writes the notes."_s);
        state->setMessages({note});
        harness.clock.setNowSeconds(1'798'880'000.0);
    }
    ~AIChatRig() {
        // A reply still streaming holds the service: let it end first.
        ChatSeam::shared().openAllGates();
        // The destructor body runs before any member is destroyed, so what the service was given
        // is still alive during this wait.
        spinUntil([this] { return !service->isGenerating(); });
    }

    static LlmModelShape letterModel() {
        LlmModelShape shape = LlmModelShape::tiny();
        shape.zero_final_norm = true;
        shape.first_token = "a";
        return shape;
    }

    // These are the rig's own objects, so the rig must outlive a panel made from them.
    TranscriptAIChatViewModel::Services services() {
        return {*state, *manager, *service, harness.pasteboard, announcer, harness.clock, harness.clock};
    }
    std::unique_ptr<TranscriptAIChatViewModel> panel() {
        return std::make_unique<TranscriptAIChatViewModel>(services(), note);
    }
    QList<AIMessage> history() const { return note->aiChatHistory().value_or(QList<AIMessage>()); }
    // Runs the work and the saves the chat scheduled.
    void runPending() {
        // Time moves first, so that work falling due within the 400 ms and posted as events is
        // delivered by the passes below.
        harness.clock.advance(std::chrono::milliseconds(400));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    bool waitUntilIdle(TranscriptAIChatViewModel& chat) {
        // The view model and the service each have their own flag, and a test may go on only when
        // both are down.
        return spinUntil([&] { return !chat.isStreaming() && !service->isGenerating(); });
    }

    inline static const QString kModelID = LLMModelCatalogue::kGemma4E4BID.toString();
    StateHarness harness;
    // Built from the harness, so it must stay declared after it.
    std::unique_ptr<VirevidState> state = harness.makeState();
    LLMModelManagerGround ground;
    ApplicationActivity activity;
    FakeAnnouncer announcer;
    LlamaBridgeFunctions bridge = llamaBridgeFunctions();
    // Manager and service are pointers because the constructor must write the model file before it
    // can build them. The service is declared later and so is destroyed first.
    std::unique_ptr<LLMModelManager> manager;
    std::unique_ptr<LLMService> service;
    std::shared_ptr<Message> note;
};
