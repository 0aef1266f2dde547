#include "ui/hud/FloatingAudioLevelState.h"

#include "fakes/core/FakeClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// A new model and one reset read the first values; a level over 1 is kept
// as reported (the meter clamps it); the meter model survives the reset.
TEST(FloatingAudioLevelState, startsAndResetsToTheFirstValuesAndKeepsItsMeter) {
    FakeClock clock;
    FloatingAudioLevelState state{clock};
    const auto expectFirstValues = [&state] {
        EXPECT_EQ(state.level(), 0.0f);
        EXPECT_EQ(state.recordingDuration(), 0.0);
        EXPECT_EQ(state.transcriptionEstimatedDuration(), 1.4);
        EXPECT_TRUE(state.appleSpeechVolatilePreview().isEmpty());
    };
    expectFirstValues();
    VoiceTypingMeterModel* meter = state.meter();
    state.setLevel(1.5f);
    state.setRecordingDuration(12.5);
    state.setTranscriptionEstimatedDuration(3.0);
    state.setAppleSpeechVolatilePreview(QStringLiteral("hello"));
    EXPECT_EQ(state.level(), 1.5f);
    QSignalSpy preview(&state, &FloatingAudioLevelState::appleSpeechVolatilePreviewChanged);
    state.setAppleSpeechVolatilePreview(QStringLiteral("hello"));
    EXPECT_EQ(preview.count(), 0) << "an unchanged detail is not redrawn";
    state.reset();
    expectFirstValues();
    EXPECT_EQ(state.meter(), meter);
}
