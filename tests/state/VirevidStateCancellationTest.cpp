#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"
#include "state/engines/EngineRunsState.h"
#include "state/meeting/MeetingState.h"

#include "StateHarness.h"
#include "core/TaskHandle.h"
#include "library/record/Message.h"
#include "recognition/virevid/VirevidRunFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUserCancelLine = u"\U0001F6D1 User requested transcription cancellation"_s;
const QString kFallbackCancelLine = u"\U0001F6D1 User requested cancellation during the Parakeet fallback load"_s;

// A transcription running on the stored backend, with every engine task set.
class VirevidStateCancellation : public ::testing::Test {
protected:
    VirevidStateCancellation() {
        state->parakeetTranscriptionTask = parakeet;
        state->meetings().meetingParakeetTranscriptionTask = meetingParakeet;
        state->senseVoiceTranscriptionTask = senseVoice;
        state->meetings().meetingSenseVoiceTranscriptionTask = meetingSenseVoice;
        state->qwen3ASR17BTranscriptionTask = qwen3;
        state->meetings().meetingQwen3ASR17BTranscriptionTask = meetingQwen3;
    }

    void startTranscribing(const QString& backend) {
        state->setActiveBackend(backend);
        state->setTranscribing(true);
        state->setCanCancelTranscription(true);
    }

    // Which of the six tasks were cancelled, in the order of the members.
    QList<bool> cancelled() const {
        return {parakeet->isCancelled(),   meetingParakeet->isCancelled(),   senseVoice->isCancelled(),
                meetingSenseVoice->isCancelled(), qwen3->isCancelled(), meetingQwen3->isCancelled()};
    }

    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::shared_ptr<TaskHandle> parakeet = std::make_shared<TaskHandle>();
    std::shared_ptr<TaskHandle> meetingParakeet = std::make_shared<TaskHandle>();
    std::shared_ptr<TaskHandle> senseVoice = std::make_shared<TaskHandle>();
    std::shared_ptr<TaskHandle> meetingSenseVoice = std::make_shared<TaskHandle>();
    std::shared_ptr<TaskHandle> qwen3 = std::make_shared<TaskHandle>();
    std::shared_ptr<TaskHandle> meetingQwen3 = std::make_shared<TaskHandle>();
};

} // namespace

// Each backend stops its note run and its meeting chunk run; an old or
// misspelt stored value stops the Parakeet ones.
TEST_F(VirevidStateCancellation, cancelsTheTasksOfTheStoredBackend) {
    struct Case {
        QString backend;
        QList<bool> expected;
    };
    const Case cases[] = {
        {u"parakeet"_s, {true, true, false, false, false, false}},
        {u"senseVoice"_s, {false, false, true, true, false, false}},
        {u"qwen3Asr17BMLX8Bit"_s, {false, false, false, false, true, true}},
        {u"qwen3Asr"_s, {true, true, false, false, false, false}},
        {u"virevid"_s, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend.toStdString());
        for (std::shared_ptr<TaskHandle>* task : {&parakeet, &meetingParakeet, &senseVoice, &meetingSenseVoice, &qwen3,
                                                  &meetingQwen3})
            *task = std::make_shared<TaskHandle>();
        state->parakeetTranscriptionTask = parakeet;
        state->meetings().meetingParakeetTranscriptionTask = meetingParakeet;
        state->senseVoiceTranscriptionTask = senseVoice;
        state->meetings().meetingSenseVoiceTranscriptionTask = meetingSenseVoice;
        state->qwen3ASR17BTranscriptionTask = qwen3;
        state->meetings().meetingQwen3ASR17BTranscriptionTask = meetingQwen3;
        startTranscribing(c.backend);
        state->dispatch().cancelTranscription();
        EXPECT_EQ(cancelled(), c.expected);
        EXPECT_FALSE(state->canCancelTranscription());
        // The cancelled run resets the rest itself.
        EXPECT_TRUE(state->isTranscribing());
    }
}

// A second press finds the stop already taken and does nothing; a press
// with nothing being transcribed is ignored without a line.
TEST_F(VirevidStateCancellation, aStopIsTakenOnceAndOnlyWhileTranscribing) {
    startTranscribing(u"parakeet"_s);
    state->dispatch().cancelTranscription();
    parakeet = std::make_shared<TaskHandle>();
    state->parakeetTranscriptionTask = parakeet;
    state->dispatch().cancelTranscription();
    EXPECT_FALSE(parakeet->isCancelled());
    EXPECT_EQ(log.count(kUserCancelLine), 1);

    state->setCanCancelTranscription(true);
    state->setTranscribing(false);
    state->dispatch().cancelTranscription();
    EXPECT_FALSE(parakeet->isCancelled());
    EXPECT_TRUE(state->canCancelTranscription());
    EXPECT_EQ(log.count(kUserCancelLine), 1);
}

// A stop while the system speech backend waits for its Parakeet fallback
// model cancels only that load and keeps the stop button.
TEST_F(VirevidStateCancellation, aStopDuringTheFallbackLoadCancelsOnlyThatLoad) {
    startTranscribing(u"appleSpeechTranscriber"_s);
    int fallbackCancels = 0;
    state->systemSpeech().appleSpeechFallbackLoadCancellation = [&] {
        ++fallbackCancels;
        // The load ends and forgets its cancellation while it is called.
        state->systemSpeech().appleSpeechFallbackLoadCancellation = nullptr;
    };
    state->systemSpeech().appleSpeechTranscriptionGeneration = QUuid::createUuid();
    state->dispatch().cancelTranscription();
    runPostedWork();
    EXPECT_EQ(fallbackCancels, 1);
    EXPECT_TRUE(log.contains(kFallbackCancelLine));
    EXPECT_FALSE(log.contains(kUserCancelLine));
    EXPECT_TRUE(state->canCancelTranscription());
    EXPECT_TRUE(state->systemSpeech().appleSpeechTranscriptionGeneration.has_value());
    EXPECT_EQ(harness.backendRuns.appleSpeechCancellations, 0);
    EXPECT_FALSE(parakeet->isCancelled());
}

// The system speech backend's cancellation drops its generation, stops its
// session, a fallback load and the Parakeet run standing in for it.
TEST_F(VirevidStateCancellation, theSystemSpeechCancellationReachesItsSessionAndItsFallback) {
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    state->systemSpeech().appleSpeechTranscriptionGeneration = QUuid::createUuid();
    int fallbackCancels = 0;
    state->systemSpeech().appleSpeechFallbackLoadCancellation = [&] { ++fallbackCancels; };
    state->dispatch().cancelActiveBackendWork();
    runPostedWork();
    EXPECT_EQ(state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
    EXPECT_EQ(harness.backendRuns.appleSpeechCancellations, 1);
    EXPECT_EQ(fallbackCancels, 1);
    EXPECT_EQ(cancelled(), (QList<bool>{true, false, false, false, false, false}));
}

// The recycle bin's cancellation needs no stop button, and marks a running
// re-transcription abandoned.
TEST_F(VirevidStateCancellation, theBackendCancellationNeedsNoStopButtonAndAbandonsARetry) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::recorded, std::nullopt);
    note->setText(u"the earlier transcript"_s);
    note->setRawText(u"the earlier transcript"_s);
    state->setMessages({note});
    state->setActiveBackend(u"parakeet"_s);
    state->setCurrentTranscribingMessage(note);
    ASSERT_TRUE(state->dispatch().captureReTranscriptionSnapshot(*note));
    EXPECT_FALSE(state->canCancelTranscription());
    state->dispatch().cancelActiveBackendWork();
    EXPECT_TRUE(parakeet->isCancelled());
    EXPECT_TRUE(state->dispatch().isReTranscriptionAbandoned(note->id()));
    EXPECT_EQ(state->currentTranscribingMessage(), note);
}

namespace {

// The Virevid backend with an engine object on the scripted runtime.
class VirevidStateVirevidCancellation : public VirevidRunFixture {
protected:
    void SetUp() override {
        VirevidRunFixture::SetUp();
        state->setActiveBackend(u"virevid"_s);
        state->setTranscribing(true);
        state->setCanCancelTranscription(true);
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

} // namespace

// The abort names the dispatch's own run number first, even before that run
// has entered the library; without one it names the running call.
TEST_F(VirevidStateVirevidCancellation, theAbortTargetsTheRecordedRunThenTheActiveOne) {
    std::shared_ptr<VirevidContext> context = std::move(engine);
    state->virevidContext = context;
    VirevidAbortLedger& ledger = context->abortState();

    const quint64 reserved = ledger.reserveOperation();
    state->engineRuns().virevidCancelOperation = reserved;
    state->dispatch().cancelTranscription();
    ledger.begin(reserved);
    EXPECT_TRUE(ledger.isAbortRequested());
    ledger.finish(reserved);

    state->engineRuns().virevidCancelOperation.reset();
    state->setCanCancelTranscription(true);
    const quint64 running = ledger.begin(std::nullopt);
    state->dispatch().cancelTranscription();
    EXPECT_TRUE(ledger.isAbortRequested());
    ledger.finish(running);

    // Neither a recorded nor a running operation: nothing is asked, so a
    // later run is not aborted.
    state->setCanCancelTranscription(true);
    state->dispatch().cancelTranscription();
    const quint64 later = ledger.begin(std::nullopt);
    EXPECT_FALSE(ledger.isAbortRequested());
    ledger.finish(later);
}

// Without a loaded engine the stop only takes the button away.
TEST_F(VirevidStateVirevidCancellation, withoutAnEngineOnlyTheButtonGoes) {
    LogCapture log;
    state->virevidContext.reset();
    state->dispatch().cancelTranscription();
    EXPECT_FALSE(state->canCancelTranscription());
    EXPECT_TRUE(state->isTranscribing());
    EXPECT_TRUE(log.contains(kUserCancelLine));
}
