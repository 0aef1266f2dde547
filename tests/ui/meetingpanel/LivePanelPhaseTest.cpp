/*
 * Pins how two flags, recording and stop in flight, become one of three phases, and which status
 * message each phase then yields. The phase is a plain function of the two flags, so the tests
 * need no window or running meeting.
 */
#include "ui/meetingpanel/LivePanelPhase.h"

#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/meetingpanel/LivePanelTexts.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The transcript's flag is read first: a stop that is already running while
// the transcript still records does not end the recording phase.
TEST(LivePanelPhase, followsTheTranscriptFirstAndTheStopTransactionSecond) {
    struct Case {
        bool isRecording;
        bool stopInFlight;
        LivePanelPhase expected;
    };
    // Both flags have two states, so these four rows are the whole input range.
    const Case cases[] = {
        {true, false, LivePanelPhase::recording},
        {true, true, LivePanelPhase::recording},
        {false, true, LivePanelPhase::finishing},
        {false, false, LivePanelPhase::stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isRecording=" << c.isRecording << " stopInFlight=" << c.stopInFlight);
        EXPECT_EQ(rawText(livePanelPhase(c.isRecording, c.stopInFlight)), rawText(c.expected));
    }
}

TEST(LivePanelPhase, saysNothingWhileRecordingAndNamesTheOtherTwoPhases) {
    // Recording gives no message at all, which is different from an empty one: an optional holding
    // an empty string would fail here.
    EXPECT_EQ(statusMessage(LivePanelPhase::recording), std::nullopt);
    EXPECT_EQ(statusMessage(LivePanelPhase::finishing), std::optional<QString>(u"Processing audio..."_s));
    EXPECT_EQ(statusMessage(LivePanelPhase::stopped), std::optional<QString>(u"Recording stopped"_s));
}

TEST(LivePanelTexts, everyPhaseTextHasItsEnglish) {
    // The two texts are the ones behind the finishing and stopped messages; recording has none to
    // look up.
    expectEnglishFor({LivePanelTexts::kProcessingAudio, LivePanelTexts::kRecordingStopped});
}
