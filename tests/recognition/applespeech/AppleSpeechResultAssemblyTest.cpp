/*
 * Checks the steps that turn recognised segments into a transcript, and two helpers beside them:
 * the record of abandoned generations and the mapping of exceptions onto transcription errors.
 * Times are sanitised as a segment is made, and segments are sorted, validated and then assembled
 * into plain and timestamped text. Validation compares neighbours, so it relies on the sort having
 * come first. Each step is called here on its own with hand-made values.
 */
#include "recognition/applespeech/AppleSpeechResultAssembly.h"

#include "platform/speech/SpeechAnalyzer.h"
#include "recognition/applespeech/AppleSpeechGenerationClaims.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace Assembly = AppleSpeechResultAssembly;

TEST(AppleSpeechResultAssembly, formatsTimestampsInRoundedMilliseconds) {
    // Rounding acts on the whole time, so it can carry upwards: 59.9996 s is 59999.6 ms, rounds to
    // 60000 and prints as one minute. Half a millisecond rounds up, a negative time prints as
    // zero, and hours do not wrap at a day, so 90000 s gives 25.
    const std::pair<double, QString> cases[] = {
        {0.0004, u"00:00:00.000"_s}, {0.0005, u"00:00:00.001"_s}, {-3, u"00:00:00.000"_s},
        {90000, u"25:00:00.000"_s},  {3725.0416, u"01:02:05.042"_s}, {59.9996, u"00:01:00.000"_s},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(Assembly::formatTimestamp(seconds), text);
    }
}

TEST(AppleSpeechResultAssembly, validatesRangesOfTheSortedSegments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QList<AppleSpeechSegment> segments;
        QString code;
    };
    // A segment may start slightly before the previous end: 0.9995 after 1 is 0.5 ms early and
    // passes, while 0.998 is 2 ms early and fails. NaN needs its own row because comparisons with
    // it are false, which a plain check for end before start would let through.
    const Case cases[] = {
        {"empty", {}, {}},
        {"touching within a millisecond", {{u"a"_s, 0, 1}, {u"b"_s, 0.9995, 2}}, {}},
        {"overlap", {{u"a"_s, 0, 1}, {u"b"_s, 0.998, 2}}, u"overlapping_final_ranges"_s},
        {"backwards first", {{u"a"_s, 2, 1}}, u"invalid_final_range"_s},
        {"backwards later", {{u"a"_s, 0, 1}, {u"b"_s, 3, 2}}, u"invalid_final_range"_s},
        {"not a number", {{u"a"_s, 0, 1}, {u"b"_s, nan, 2}}, u"invalid_final_range"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Assembly::validateFinalRanges(c.segments);
            // Reached only when nothing was thrown, which is right only for rows without a code.
            EXPECT_TRUE(c.code.isEmpty());
        } catch (const AppleSpeechTranscriptionError& error) {
            EXPECT_EQ(error.kind(), AppleSpeechTranscriptionError::Kind::transcriptionFailed);
            EXPECT_EQ(error.payload(), c.code);
        }
    }
}

TEST(AppleSpeechResultAssembly, sortsByStartThenEndKeepingArrivalOrderOfTies) {
    // c and d cover the same range, so only a stable sort keeps c ahead of d. b goes before both
    // because its end, 2, is the smaller.
    QList<AppleSpeechSegment> segments{{u"c"_s, 1, 3}, {u"b"_s, 1, 2}, {u"x"_s, 0, 5}, {u"d"_s, 1, 3}};
    Assembly::sortSegments(segments);
    const QList<AppleSpeechSegment> expected{{u"x"_s, 0, 5}, {u"b"_s, 1, 2}, {u"c"_s, 1, 3}, {u"d"_s, 1, 3}};
    EXPECT_EQ(segments, expected);
}

TEST(AppleSpeechResultAssembly, sanitisesTheTimesOfAFinalResult) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start;
        double duration;
        double expectedStart;
        double expectedEnd;
    };
    // An unusable start becomes 0 and the duration counts from there, so {-1, 2} gives 0 to 2 and
    // not 0 to 1. An unusable duration counts as 0, which leaves an empty range at the start.
    const Case cases[] = {{1, 2, 1, 3}, {-1, 2, 0, 2}, {nan, 1, 0, 1}, {inf, 1, 0, 1}, {1, -1, 1, 1}, {1, nan, 1, 1}};
    for (const Case& c : cases) {
        const AppleSpeechSegment segment = Assembly::segmentOf(u"w"_s, {u"w"_s, true, c.start, c.duration});
        EXPECT_EQ(segment.startTime, c.expectedStart);
        EXPECT_EQ(segment.endTime, c.expectedEnd);
    }
}

TEST(AppleSpeechResultAssembly, dropsSegmentsThatNormalisationEmptiesAndLogsTheSummary) {
    LogCapture log;
    // Leading marks move to the segment before: the comma joins Hello and the exclamation mark
    // joins world, hence the count of 2 in the log. The third segment is then empty and goes, and
    // its end time 3 is not handed on to world.
    const QList<AppleSpeechSegment> segments{{u"Hello"_s, 0, 1}, {u", world"_s, 1, 2}, {u"!"_s, 2, 3}};
    const AppleSpeechTranscriptionResult result = Assembly::assembledResult(segments, u"en_US"_s);
    const QList<AppleSpeechSegment> expected{{u"Hello,"_s, 0, 1}, {u"world!"_s, 1, 2}};
    EXPECT_EQ(result.segments, expected);
    EXPECT_EQ(result.text, u"Hello, world!"_s);
    EXPECT_EQ(result.timestampedText,
              u"[00:00:00.000 --> 00:00:01.000]  Hello,\n[00:00:01.000 --> 00:00:02.000]  world!"_s);
    EXPECT_EQ(log.countStartingWith(u"AppleSpeech: normalized: leadingPunctMoved=2"_s), 1);

    const AppleSpeechTranscriptionResult emptied = Assembly::assembledResult({{u"!"_s, 0, 1}}, u"en_US"_s);
    EXPECT_TRUE(emptied.segments.isEmpty());
    EXPECT_TRUE(emptied.text.isEmpty());
    EXPECT_TRUE(emptied.timestampedText.isEmpty());
}

TEST(AppleSpeechGenerationClaims, recordsOnceAndKeepsTheSixtyFourNewest) {
    AppleSpeechGenerationClaims claims;
    QList<QUuid> all;
    for (int i = 0; i < 70; ++i) {
        all.append(QUuid::createUuid());
        // The second call for the same id must add nothing, or the list would hold pairs and keep
        // only 32 different ids.
        claims.abandon(all.last());
        claims.abandon(all.last());
    }
    // Of 70 ids the oldest 6 are pushed out, which leaves 64. Consuming a claim removes it, so the
    // newest id is found once and 63 remain.
    EXPECT_EQ(claims.abandoned, all.mid(6));
    EXPECT_FALSE(claims.consume(all.first()));
    EXPECT_TRUE(claims.consume(all.last()));
    EXPECT_FALSE(claims.consume(all.last()));
    EXPECT_EQ(claims.abandoned.size(), 63);
}

TEST(AppleSpeechTranscriptionError, mapsEveryOtherErrorOntoItsCases) {
    using Kind = AppleSpeechTranscriptionError::Kind;
    const auto mapped = [](std::exception_ptr error) { return AppleSpeechTranscriptionError::mapped(error); };
    EXPECT_EQ(mapped(std::make_exception_ptr(AppleSpeechTranscriptionError::noFinalResult())).kind(), Kind::noFinalResult);
    const auto failed =
        mapped(std::make_exception_ptr(SpeechAnalyzerError(SpeechAnalyzerError::Code::decodingFailed, u"broke"_s)));
    EXPECT_EQ(failed.kind(), Kind::transcriptionFailed);
    EXPECT_EQ(failed.payload(), u"broke"_s);
    EXPECT_FALSE(AppleSpeechTranscriptionError::staleSession().userText().isEmpty());
    EXPECT_TRUE(AppleSpeechTranscriptionError::assetNotInstalled(u"en_US"_s).userText().contains(u"pocketsphinx-en-us"_s));
}
