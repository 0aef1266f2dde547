#include "StateHarness.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "state/engines/EngineRunsState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class VirevidStateVirevidStreaming : public ::testing::Test {
protected:
    VirevidStateVirevidStreaming() {
        note->setText(u"Transcribing..."_s);
        state->setMessages({note});
        state->refreshMessageIndexCaches();
        state->setCurrentTranscribingMessage(note);
        state->currentAudioDuration = 200;
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::shared_ptr<Message> note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s,
                                                              1'800'000'000.0, MessageSourceType::recorded,
                                                              std::nullopt);
};

} // namespace

// The first segment is shown at once; later ones after 1.5 s or 30 more.
TEST_F(VirevidStateVirevidStreaming, segmentsArePublishedByTheThrottle) {
    state->engineRuns().startStreamingTranscription(note->id(), 67);
    QStringList published;
    QObject::connect(state.get(), &VirevidState::streamingAccumulatedTextChanged, state.get(),
                     [&] { published.append(state->streamingAccumulatedText()); });

    state->engineRuns().handleVirevidStreamingSegment(0, u" one"_s, 0, 100);
    EXPECT_EQ(published, QStringList{u"one"_s});
    EXPECT_EQ(note->text(), u"one"_s);
    state->engineRuns().handleVirevidStreamingSegment(1, u" two"_s, 100, 200);
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(state->engineRuns().streamingSegmentCount, 2);
    EXPECT_EQ(state->engineRuns().pendingStreamingText, u"one two"_s);

    harness.clock.advance(1.5);
    state->engineRuns().handleVirevidStreamingSegment(2, u" three"_s, 200, 300);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published.back(), u"one two three"_s);

    for (qint64 i = 3; i < 32; ++i)
        state->engineRuns().handleVirevidStreamingSegment(i, u" x"_s, i * 100, i * 100 + 100);
    // 29 new segments wait; the 30th is published.
    EXPECT_EQ(published.size(), 2);
    state->engineRuns().handleVirevidStreamingSegment(32, u" y"_s, 3200, 3300);
    EXPECT_EQ(published.size(), 3);
    EXPECT_TRUE(published.back().endsWith(u"y"_s));
    // Measured progress never falls.
    const double progress = state->engineRuns().pendingProgress;
    EXPECT_NEAR(progress, 33.0 / 200.0, 1e-9);
    state->engineRuns().handleVirevidStreamingSegment(33, u" z"_s, 0, 50);
    EXPECT_DOUBLE_EQ(state->engineRuns().pendingProgress, progress);
}

// A report after the preview closed only proves the GUI thread is alive.
TEST_F(VirevidStateVirevidStreaming, aLateReportOnlyRefreshesTheHeartbeat) {
    const int before = harness.virevidRuns.heartbeats.load();
    state->engineRuns().handleVirevidStreamingSegment(5, u" late"_s, 0, 100);
    EXPECT_EQ(harness.virevidRuns.heartbeats.load(), before + 1);
    EXPECT_EQ(state->engineRuns().streamingSegmentCount, 0);
    EXPECT_TRUE(state->engineRuns().streamingSegmentInfoByIndex.isEmpty());
    EXPECT_EQ(note->text(), u"Transcribing..."_s);
}

// The stored segment carries the end mark; the timed line keeps the raw text.
TEST_F(VirevidStateVirevidStreaming, aChineseSegmentIsStoredWithItsEndMark) {
    state->engineRuns().startStreamingTranscription(note->id(), 10);
    state->engineRuns().handleVirevidStreamingSegment(0, u"你好世界"_s, 0, 350);
    const StreamingSegmentInfo stored = state->engineRuns().streamingSegmentInfoByIndex.value(0);
    EXPECT_EQ(stored.processed, u"你好世界。"_s);
    EXPECT_EQ(stored.raw, u"你好世界"_s);
    EXPECT_EQ(stored.t1, 350);
}

// The handler holds the state weakly: a segment after the state went away is dropped.
TEST_F(VirevidStateVirevidStreaming, theSegmentHandlerOutlivesNoState) {
    auto handler = state->engineRuns().virevidSegmentHandler();
    state->engineRuns().startStreamingTranscription(note->id(), 10);
    handler(0, 1, u" first"_s, {0, 100});
    EXPECT_EQ(state->engineRuns().streamingSegmentCount, 1);
    state.reset();
    handler(1, 2, u" second"_s, {100, 200});
}
