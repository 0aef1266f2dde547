/*
 * Checks the time label of a transcript paragraph, the spoken name of its time button and the
 * English texts of its controls.
 */
#include "ui/detail/TranscriptParagraphLabels.h"

#include "speakers/alignment/SpeakerLabels.h"
#include "ui/design/AccessibilityLabels.h"

#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// Fractions are cut and minutes run past 59: 3725.9 becomes 3725 seconds, which is 62 minutes and
// 5 seconds. Negative, NaN and infinite times read 0:00.
TEST(TranscriptParagraphLabels, timestampLabelTruncatesToMinutesAndSeconds) {
    struct Case {
        double seconds;
        QString label;
    };
    const Case cases[] = {
        {0, u"0:00"_s},
        {59.99, u"0:59"_s},
        {60, u"1:00"_s},
        {3725.9, u"62:05"_s},
        {4503, u"75:03"_s},
        {-1, u"0:00"_s},
        {std::nan(""), u"0:00"_s},
        {std::numeric_limits<double>::infinity(), u"0:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(timestampLabel(c.seconds), c.label);
    }
    // The meeting layout's time column reads the same time with its hours.
    EXPECT_EQ(formatClockDuration(3725.9), u"1:02:05"_s);
}

TEST(TranscriptParagraphLabels, timeButtonSpeaksItsPositionOrElseItsLabel) {
    EXPECT_EQ(timestampAccessibleName(12.4, u"0:12"_s), accessibilityTimestampPosition(12.4).value());
    // A negative time has no position to speak, so the name falls back to the label passed in.
    EXPECT_EQ(timestampAccessibleName(-3, u"0:00"_s), u"0:00"_s);
}

TEST(TranscriptParagraphTexts, everyTextHasItsEnglishWords) {
    using namespace TranscriptParagraphTexts;
    expectEnglishFor({kPlayFromTimestamp, kEditTranscription, kSaveEdits, kCancelEdits});
    EXPECT_NE(kPlayFromTimestamp.text(), u"play_from_timestamp"_s);
}
