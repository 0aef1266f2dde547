#include "ui/design/AccessibilityLabels.h"

#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "support/PrintTo.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct SecondsCase {
    double seconds;
    std::optional<QString> expected;
};

std::shared_ptr<Message> labelNote(const QString& text) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1.0, MessageSourceType::recorded,
                                          std::nullopt);
    note->setText(text);
    return note;
}

} // namespace

TEST(AccessibilityLabels, spokenDurationDropsOnlyLeadingZeroUnits) {
    const SecondsCase cases[] = {
        {0, u"0 seconds"_s},
        {-0.0, u"0 seconds"_s},
        {1, u"1 second"_s},
        {5, u"5 seconds"_s},
        {0.6, u"1 second"_s},
        {59.5, u"1 minute, 0 seconds"_s},
        {65, u"1 minute, 5 seconds"_s},
        {3600, u"1 hour, 0 minutes, 0 seconds"_s},
        {3661, u"1 hour, 1 minute, 1 second"_s},
        {7322.4, u"2 hours, 2 minutes, 2 seconds"_s},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(spokenDurationText(c.seconds), c.expected);
    }
}

// Nothing negative, non-finite or past a 64-bit count of seconds reaches
// the integer arithmetic.
TEST(AccessibilityLabels, spokenDurationHasNoneOutsideWhatSecondsCanCount) {
    const double largestCountable = std::nextafter(9223372036854775808.0, 0.0);
    const SecondsCase cases[] = {
        {-1, std::nullopt},
        {-0.4, std::nullopt},
        {kInfinity, std::nullopt},
        {-kInfinity, std::nullopt},
        {kNaN, std::nullopt},
        {9223372036854775808.0, std::nullopt},
        {1e300, std::nullopt},
        {largestCountable, u"2562047788015215 hours, 13 minutes, 4 seconds"_s},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(spokenDurationText(c.seconds), c.expected);
    }
}

TEST(AccessibilityLabels, noteDurationNeedsAtLeastOneSecond) {
    const SecondsCase cases[] = {
        {0.6, std::nullopt}, {0.99, std::nullopt}, {0, std::nullopt},
        {kNaN, std::nullopt}, {kInfinity, std::nullopt}, {1, u"1 second"_s},
        {1.5, u"2 seconds"_s}, {125, u"2 minutes, 5 seconds"_s},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(spokenNoteDurationText(c.seconds), c.expected);
    }
    // The same 0.6 s that a note does not speak is a second as a duration.
    EXPECT_EQ(spokenDurationText(0.6), u"1 second"_s);
}

TEST(AccessibilityLabels, timestampPositionReadsTheWholeSecondsReached) {
    const SecondsCase cases[] = {
        {-0.5, std::nullopt},
        {0.4, u"At 0 seconds"_s},
        {12.9, u"At 12 seconds"_s},
        {3600.99, u"At 1 hour, 0 minutes, 0 seconds"_s},
        {kNaN, std::nullopt},
        {kInfinity, std::nullopt},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(accessibilityTimestampPosition(c.seconds), c.expected);
    }
}

TEST(AccessibilityLabels, labelWithTimestampJoinsWhatIsPresent) {
    EXPECT_EQ(accessibilityLabelWithTimestamp(u" \n "_s, -1), QString());
    EXPECT_EQ(accessibilityLabelWithTimestamp(u"  word \n"_s, 5), u"word, At 5 seconds"_s);
    EXPECT_EQ(accessibilityLabelWithTimestamp(u"word"_s, kNaN), u"word"_s);
    EXPECT_EQ(accessibilityLabelWithTimestamp(QString(), 0), u"At 0 seconds"_s);
}

TEST(AccessibilityLabels, playbackValueClampsTheElapsedTimeToTheMedia) {
    struct Case {
        double current;
        double duration;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {5, 0, std::nullopt},
        {5, -3, std::nullopt},
        {5, kInfinity, std::nullopt},
        {5, kNaN, std::nullopt},
        {-3, 60, u"0 seconds of 1 minute, 0 seconds"_s},
        {90, 60, u"1 minute, 0 seconds of 1 minute, 0 seconds"_s},
        {30.4, 60, u"30 seconds of 1 minute, 0 seconds"_s},
        {kNaN, 60, std::nullopt},
        {kInfinity, 60, u"1 minute, 0 seconds of 1 minute, 0 seconds"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.duration);
        EXPECT_EQ(playbackScrubberValue(c.current, c.duration), c.expected);
    }
}

TEST(AccessibilityLabels, noteLabelJoinsTrimmedPartsAndFallsBackToTheNoun) {
    EXPECT_EQ(noteAccessibilityLabel(std::nullopt, std::nullopt, QString(), 0.5), u"Note"_s);
    EXPECT_EQ(noteAccessibilityLabel(u"  "_s, u" "_s, u" t "_s, std::nullopt), u"Note, t"_s);
    EXPECT_EQ(noteAccessibilityLabel(u" Groceries\n"_s, u" Transcribing "_s, u" 2026-01-01 10:00 "_s, 65.0),
              u"Groceries, Transcribing, 2026-01-01 10:00, Duration 1 minute, 5 seconds"_s);
    EXPECT_EQ(noteAccessibilityLabel(u"Call"_s, std::nullopt, u"Today"_s, kNaN), u"Call, Today"_s);
}

TEST(AccessibilityLabels, playFromSentenceCutsLongSentencesByCharacter) {
    const QString fortyOne = QString(41, u'x');
    EXPECT_EQ(playFromSentenceActionName(fortyOne, 40), u"Play from here: "_s + QString(40, u'x') + u'\u2026');
    EXPECT_EQ(playFromSentenceActionName(u"  Hello there. "_s, 40), u"Play from here: Hello there."_s);
    EXPECT_EQ(playFromSentenceActionName(QString(40, u'y'), 40), u"Play from here: "_s + QString(40, u'y'));
    EXPECT_EQ(playFromSentenceActionName(u" \n\t"_s, 40), std::nullopt);
    // A family emoji is one character, however many code units it takes.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    EXPECT_EQ(playFromSentenceActionName(family + u"ab"_s, 1), u"Play from here: "_s + family + u'\u2026');
    EXPECT_EQ(playFromSentenceActionName(u"abc"_s, -3), u"Play from here: \u2026"_s);
}

TEST(AccessibilityLabels, searchCountTextReadsNoMatchOneOrMany) {
    struct Case {
        int count;
        QString expected;
    };
    const Case cases[] = {
        {-2, u"No match"_s}, {0, u"No match"_s}, {1, u"1 result"_s}, {2, u"2 results"_s}, {1000, u"1000 results"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(searchResultCountText(c.count), c.expected);
    }
}

TEST(AccessibilityLabels, previewKeepsBlanksBeforeTheEllipsisAndTrimsWhatWasNotCut) {
    struct Case {
        QString text;
        int maximum;
        QString expected;
    };
    const Case cases[] = {
        {u"   \n "_s, 10, QString()},
        {QString(), 10, QString()},
        {u"\n  abc  "_s, 10, u"abc"_s},
        {u"abc def"_s, 3, u"abc\u2026"_s},
        {u"ab  cd"_s, 4, u"ab  \u2026"_s},
        {u"abc   "_s, 3, u"abc"_s},
        {u"e\u0301xyz"_s, 1, u"e\u0301\u2026"_s},
        {u"abc"_s, 0, u"\u2026"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(truncatedPreviewText(c.text, c.maximum), c.expected);
    }
}

TEST(AccessibilityLabels, aCharacterCountsAsTextWhenAnyScalarIsNotWhitespace) {
    struct Case {
        QString character;
        bool expected;
    };
    const Case cases[] = {
        {u" "_s, false},     {u"\n"_s, false},       {u"\u00A0"_s, false}, {u"\u3000"_s, false},
        {u"\u2028"_s, false}, {QString(), false},    {u"a"_s, true},       {u"e\u0301"_s, true},
        {u" \u0301"_s, true}, {u"\U0001F600"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(containsNonWhitespace(c.character), c.expected);
    }
}

TEST(AccessibilityLabels, speakableTextNeedsAFinalTranscriptWithSomethingInIt) {
    EXPECT_TRUE(hasSpeakableText(*labelNote(u"Buy milk"_s)));
    EXPECT_FALSE(hasSpeakableText(*labelNote(u" \n "_s)));
    EXPECT_FALSE(hasSpeakableText(*labelNote(StatusTexts::kTranscribing.text())));

    const std::shared_ptr<Message> failed = labelNote(u"Buy milk"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    failed->setTranscriptionStatusIsAuthoritative(true);
    EXPECT_FALSE(hasSpeakableText(*failed));
}

TEST(VoiceOverScrubber, rangeIsAtLeastOneSecondButSeeksStayWithinTheMedia) {
    double sought = -1;
    const VoiceOverScrubber scrubber{
        .currentTime = 0.7, .duration = 0.5, .step = 15, .onSeek = [&](double seconds) { sought = seconds; }};
    EXPECT_EQ(scrubber.upperBound(), 1.0);
    EXPECT_EQ(scrubber.displayedValue(), 0.7);
    scrubber.setValue(0.8);
    EXPECT_EQ(sought, 0.5);
    scrubber.setValue(-2);
    EXPECT_EQ(sought, 0.0);
    scrubber.setValue(kNaN);
    EXPECT_EQ(sought, 0.0);
    EXPECT_TRUE(scrubber.isEnabled());
}

TEST(VoiceOverScrubber, stepFallsBackToTheWholeRange) {
    struct Case {
        double step;
        double expected;
    };
    const Case cases[] = {{15, 15}, {300, 300}, {0, 300}, {600, 300}, {-1, 300}, {kNaN, 300}, {kInfinity, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const VoiceOverScrubber scrubber{.currentTime = 0, .duration = 300, .step = c.step, .onSeek = {}};
        EXPECT_EQ(scrubber.effectiveStep(), c.expected);
    }
}

TEST(VoiceOverScrubber, displayedValueStaysWithinTheRange) {
    struct Case {
        double current;
        double duration;
        double expected;
    };
    const Case cases[] = {{kNaN, 300, 0}, {-5, 300, 0}, {400, 300, 300}, {120, 300, 120}, {kInfinity, 300, 0},
                          {3, kNaN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.duration);
        const VoiceOverScrubber scrubber{.currentTime = c.current, .duration = c.duration, .step = 15, .onSeek = {}};
        EXPECT_EQ(scrubber.displayedValue(), c.expected);
    }
}

TEST(VoiceOverScrubber, withoutALengthItIsDisabledAndSeeksToTheStart) {
    const VoiceOverScrubber empty{.currentTime = 4, .duration = 0, .step = 15, .onSeek = {}};
    EXPECT_FALSE(empty.isEnabled());
    EXPECT_EQ(empty.seekTarget(3), 0.0);
    EXPECT_EQ(empty.accessibilityValue(), QString());
    EXPECT_FALSE((VoiceOverScrubber{.currentTime = 0, .duration = -1, .step = 15, .onSeek = {}}.isEnabled()));

    const VoiceOverScrubber unknownLength{.currentTime = 4, .duration = kNaN, .step = 15, .onSeek = {}};
    EXPECT_EQ(unknownLength.seekTarget(3), 0.0);
}

TEST(VoiceOverScrubber, speaksItsPositionAndProgress) {
    const VoiceOverScrubber scrubber{.currentTime = 30, .duration = 60, .step = 15, .onSeek = {}};
    EXPECT_EQ(scrubber.accessibilityLabel(), u"Playback position"_s);
    EXPECT_EQ(scrubber.accessibilityValue(), u"30 seconds of 1 minute, 0 seconds"_s);
    EXPECT_EQ(scrubber.seekTarget(45), 45.0);
}
