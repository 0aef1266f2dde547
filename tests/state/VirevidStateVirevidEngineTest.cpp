/*
 * Drives a state object and a scripted Virevid engine together to check two links between them.
 * The first test swaps the engine object held by the state and watches whether the shared
 * vocabulary probe follows it, using a generation counter that moves when the target changes. The
 * second holds a decode on its own thread, cancels through the state, and reads the engine's last
 * receipt to see which runs the cancel reached. The probe is a process-wide object, so its checks
 * are relative to a starting count.
 */
#include "StateHarness.h"

#include "recognition/virevid/VirevidRunFixture.h"
#include "recognition/virevid/VirevidVocabularyPromptProbe.h"
#include "state/engines/EngineRunsState.h"
#include "state/models/ModelsState.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The app-wide state holding a Virevid engine object on the scripted runtime.
class VirevidStateWithEngine : public VirevidRunFixture {
protected:
    StateHarness harness;
    // Declared after the harness that makes it, so it is destroyed first.
    std::unique_ptr<VirevidState> state = harness.makeState();
};

TEST_F(VirevidStateWithEngine, theProbeFollowsTheEngineObjectInUse) {
    VirevidVocabularyPromptProbe& probe = VirevidVocabularyPromptProbe::shared();
    // The probe is shared by the whole process, so a context left by another test is dropped
    // before the starting count is read.
    probe.setContext({});
    const int start = probe.contextGeneration();

    // Nothing loaded, nothing pointed at: nothing changes.
    state->models().syncVocabularyPromptProbeContext();
    EXPECT_EQ(probe.contextGeneration(), start);

    // Shared ownership lets the test drop the state's reference and its own at different moments.
    std::shared_ptr<VirevidContext> loaded = std::move(engine);
    state->virevidContext = loaded;
    state->models().syncVocabularyPromptProbeContext();
    EXPECT_EQ(probe.context().lock(), std::static_pointer_cast<VirevidVocabularyPromptFitter>(loaded));
    EXPECT_EQ(probe.contextGeneration(), start + 1);
    // A second sync with the same object must not count as a change: the generation stays at start
    // + 1.
    state->models().syncVocabularyPromptProbeContext();
    EXPECT_EQ(probe.contextGeneration(), start + 1);
    // The probe never keeps a model alive.
    EXPECT_EQ(loaded.use_count(), 2);

    state->virevidContext.reset();
    // Going from an engine to none is a change too, so the count moves from start + 1 to start +
    // 2.
    state->models().syncVocabularyPromptProbeContext();
    EXPECT_EQ(probe.context().lock(), nullptr);
    EXPECT_EQ(probe.contextGeneration(), start + 2);

    // An engine object that went away counts as none.
    state->virevidContext = loaded;
    // This sync points the probe at the engine again; the two resets that follow then drop both
    // owners, and the probe's weak reference expires without a sync.
    state->models().syncVocabularyPromptProbeContext();
    state->virevidContext.reset();
    loaded.reset();
    // Read after the object is gone, so the check covers just the sync that finds an expired
    // reference and no engine in the state.
    const int beforeGone = probe.contextGeneration();
    state->models().syncVocabularyPromptProbeContext();
    EXPECT_EQ(probe.contextGeneration(), beforeGone);
}

TEST_F(VirevidStateWithEngine, cancellingVirevidStopsItsRun) {
    std::shared_ptr<VirevidContext> loaded = std::move(engine);
    state->virevidContext = loaded;

    // A run that is inside the library when the cancel comes.
    std::atomic<bool> cancelled = false;
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" before", 0, 100}, {" after", 100, 200}};
    // Holds the decode after its first segment until the cancel has gone through, so the abort is
    // in place before the second segment is due.
    script.afterSegment = [&](int i) {
        if (i != 0)
            return;
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        while (!cancelled.load() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runtime.decodes.push_back(script);
    QCoro::Task<VirevidLanguageRoute> running =
        loaded->fullTranscribe(seconds(12), u"en"_s, QString(), u"fast"_s, false, std::nullopt, false);
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    // The cancel must meet a run in progress; sent earlier, it would test the other case, further
    // down.
    while (!loaded->isTranscribing() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runTask(state->cancelBackendTranscription(ASRBackend::virevid));
    // Set after the cancel task has finished. Releasing the decode sooner could let " after"
    // through.
    cancelled = true;
    runTask(std::move(running));
    EXPECT_EQ(loaded->lastExecutionReceipt()->result.terminal, ResultTerminal::cancelledPartial);
    EXPECT_EQ(loaded->transcriptionText(), u" before"_s);

    // The dispatch's run number is cancelled before its run begins.
    state->engineRuns().virevidCancelOperation = loaded->abortState().reserveOperation();
    runTask(state->cancelBackendTranscription(ASRBackend::virevid));
    runtime.decodes.push_back({{{" never", 0, 100}}, 0, {}, {}});
    runTask(loaded->fullTranscribe(seconds(12), u"en"_s, QString(), u"fast"_s, false, std::nullopt, false,
                                   state->engineRuns().virevidCancelOperation));
    EXPECT_EQ(loaded->lastExecutionReceipt()->result.terminal, ResultTerminal::cancelledPartial);

    // Other backends' cancellations leave a Virevid run alone.
    runtime.decodes.push_back({{{" kept", 0, 100}}, 0, {}, {}});
    // Drops the number reserved above, so the next cancel and run start without it.
    state->engineRuns().virevidCancelOperation.reset();
    runTask(state->cancelBackendTranscription(ASRBackend::parakeet));
    runTask(loaded->fullTranscribe(seconds(12), u"en"_s, QString(), u"fast"_s, false, std::nullopt, false));
    EXPECT_EQ(loaded->lastExecutionReceipt()->result.terminal, ResultTerminal::complete);
}

} // namespace
