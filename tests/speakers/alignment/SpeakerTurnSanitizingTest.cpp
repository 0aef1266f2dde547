/*
 * Checks the two steps that turn raw detector output into speaker turns: speakerSegmentRecords
 * names the slots and narrows the times, and sanitizeSpeakerTurns clamps, drops, sorts and bridges
 * them. The cases compare turns as speaker and time spans without their ids, which are checked
 * separately at the end. Log lines count as part of the result, so a change of wording in the code
 * under test fails here too.
 */
#include "speakers/alignment/SpeakerTurnSanitizing.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>
#include <string>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

using SanitizedTurnSpan = std::tuple<QString, double, double>;

// Turns as (speaker, start, end): the ids are new on every call.
QList<SanitizedTurnSpan> sanitizedTurnSpans(const QList<SpeakerTurn>& turns) {
    QList<SanitizedTurnSpan> spans;
    for (const SpeakerTurn& turn : turns)
        spans.append({turn.speakerId, turn.startTime, turn.endTime});
    return spans;
}

// Spells out the spans for the failure message; std::to_string gives six decimals, enough to show
// a time that is off by a single-precision rounding.
std::string describeSanitizedSpans(const QList<SanitizedTurnSpan>& spans) {
    std::string text;
    for (const auto& [speaker, start, end] : spans)
        text += speaker.toStdString() + " " + std::to_string(start) + "-" + std::to_string(end) + "; ";
    return text;
}

// Keeps the lines with the diarization prefix in the order they were logged, so output from
// elsewhere does not disturb the exact comparison.
QStringList sanitizingLogLines(const LogCapture& log) {
    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.startsWith(u"[Diarization] "_s))
            lines.append(line);
    }
    return lines;
}

const QString kSanitizeUnclampedLine = u"[Diarization] audio duration unavailable — speaker turns kept unclamped"_s;

// The bound is passed as text because it takes two forms: the duration to three decimals, or the
// word "unbounded" when there is no usable duration.
QString sanitizeDroppedLine(int count, const QString& bound) {
    return u"[Diarization] dropped "_s + QString::number(count) +
           u" unusable speaker segment(s) (non-finite or empty after clamping to "_s + bound + u")"_s;
}

} // namespace

TEST(SpeakerTurnSanitizing, namesSlotsFromOneAndKeepsSinglePrecisionTimes) {
    // Slot 1 becomes S2, slot 0 S1 and slot 7 S8. The records stay in the order of the segments;
    // sorting comes later, in sanitizeSpeakerTurns.
    const std::vector<Nemotron3SpeakerDetection::Segment> segments{{0.1, 2.7, 1}, {3.0, 4.0, 0}, {5.0, 6.0, 7}};
    const QList<SpeakerSegmentRecord> expected{
        {u"S2"_s, 0.1f, 2.7f}, {u"S1"_s, 3.0f, 4.0f}, {u"S8"_s, 5.0f, 6.0f}};
    EXPECT_EQ(speakerSegmentRecords(segments), expected);

    const QList<SpeakerTurn> turns = sanitizeSpeakerTurns(speakerSegmentRecords({{0.1, 2.7, 1}}), 10.0);
    ASSERT_EQ(turns.size(), 1);
    // Narrowing 0.1 to float and widening it again gives about 0.1000000015. The turn must carry
    // that value and not the original double, so the pair of checks fails if the narrowing is ever
    // skipped.
    EXPECT_EQ(turns[0].startTime, double(0.1f));
    EXPECT_NE(turns[0].startTime, 0.1);
}

// Times are brought inside the audio, and what is left without length is
// dropped and counted in one line naming the bound.
TEST(SpeakerTurnSanitizing, clampsToTheAudioAndCountsWhatItDrops) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        QList<SpeakerSegmentRecord> records;
        std::optional<double> duration;
        QList<SanitizedTurnSpan> expected;
        QStringList lines;
    };
    // With a duration of 10 s, 9.5-12 shrinks to 9.5-10, while 11-12 collapses to no length and is
    // dropped. With 2/3 s, 1-2 collapses in the same way and 3-3 was empty from the start, hence a
    // count of 2. A duration that is absent, zero or infinite sets no upper bound, but starts are
    // still raised to 0. The notice about the missing duration comes before the line with the
    // count.
    const Case cases[] = {
        {"past the end of the audio",
         {{u"S1"_s, 9.5f, 12.0f}, {u"S2"_s, 11.0f, 12.0f}},
         10.0,
         {{u"S1"_s, 9.5, 10.0}},
         {sanitizeDroppedLine(1, u"10.000"_s)}},
        {"bound written to three places", {{u"S1"_s, 1.0f, 2.0f}, {u"S2"_s, 3.0f, 3.0f}}, 2.0 / 3.0, {},
         {sanitizeDroppedLine(2, u"0.667"_s)}},
        {"negative start raised to 0 without a duration", {{u"S1"_s, -1.0f, 2.0f}}, std::nullopt,
         {{u"S1"_s, 0.0, 2.0}}, {kSanitizeUnclampedLine}},
        {"not finite, unbounded", {{u"S1"_s, nan, 2.0f}, {u"S2"_s, 1.0f, inf}, {u"S3"_s, -2.0f, -1.0f}},
         std::nullopt, {}, {kSanitizeUnclampedLine, sanitizeDroppedLine(3, u"unbounded"_s)}},
        {"a zero duration does not clamp", {{u"S1"_s, 1.0f, 20.0f}}, 0.0, {{u"S1"_s, 1.0, 20.0}},
         {kSanitizeUnclampedLine}},
        {"an infinite duration does not clamp", {{u"S1"_s, 1.0f, 20.0f}}, std::numeric_limits<double>::infinity(),
         {{u"S1"_s, 1.0, 20.0}}, {kSanitizeUnclampedLine}},
        {"ends before it starts", {{u"S1"_s, 4.0f, 3.0f}, {u"S2"_s, 5.0f, 6.0f}}, 10.0, {{u"S2"_s, 5.0, 6.0}},
         {sanitizeDroppedLine(1, u"10.000"_s)}},
        {"nothing dropped, nothing said", {{u"S1"_s, 0.0f, 10.0f}}, 10.0, {{u"S1"_s, 0.0, 10.0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the call and new for each case, since the lines are compared as a complete
        // list, and an empty list means that nothing may be logged.
        LogCapture log;
        const QList<SanitizedTurnSpan> spans = sanitizedTurnSpans(sanitizeSpeakerTurns(c.records, c.duration));
        EXPECT_EQ(spans, c.expected) << describeSanitizedSpans(spans);
        EXPECT_EQ(sanitizingLogLines(log), c.lines);
    }
}

// One speaker's pauses up to 1 s are bridged, but only into that speaker's
// latest turn: another speaker in between starts a new one.
TEST(SpeakerTurnSanitizing, bridgesShortPausesOfOneSpeaker) {
    struct Case {
        const char* name;
        QList<SpeakerSegmentRecord> records;
        QList<SanitizedTurnSpan> expected;
    };
    // The limit is inclusive: a pause from 2 to 3 s is bridged, one from 2 to 3.5 s is not. A
    // bridged turn ends at the later of the two ends, so 1-2 inside 0-5 leaves 5. Sorting comes
    // before bridging, or 3-4 followed by 0-2 would not join into 0-4, and it is stable, so S2
    // stays ahead of S1 at equal starts. In the last case 9.5-12 is first cut to 9.5-10, which
    // gives 0-10.
    const Case cases[] = {
        {"a 1 s pause", {{u"S1"_s, 0.0f, 2.0f}, {u"S1"_s, 3.0f, 4.0f}}, {{u"S1"_s, 0.0, 4.0}}},
        {"a 1.5 s pause", {{u"S1"_s, 0.0f, 2.0f}, {u"S1"_s, 3.5f, 4.0f}}, {{u"S1"_s, 0.0, 2.0}, {u"S1"_s, 3.5, 4.0}}},
        {"another speaker between",
         {{u"S1"_s, 0.0f, 2.0f}, {u"S2"_s, 1.0f, 3.0f}, {u"S1"_s, 2.5f, 5.0f}},
         {{u"S1"_s, 0.0, 2.0}, {u"S2"_s, 1.0, 3.0}, {u"S1"_s, 2.5, 5.0}}},
        {"an overlap inside the turn keeps its end", {{u"S1"_s, 0.0f, 5.0f}, {u"S1"_s, 1.0f, 2.0f}},
         {{u"S1"_s, 0.0, 5.0}}},
        {"sorted by start first", {{u"S1"_s, 3.0f, 4.0f}, {u"S2"_s, 5.0f, 6.0f}, {u"S1"_s, 0.0f, 2.0f}},
         {{u"S1"_s, 0.0, 4.0}, {u"S2"_s, 5.0, 6.0}}},
        {"equal starts keep their order", {{u"S2"_s, 1.0f, 2.0f}, {u"S1"_s, 1.0f, 3.0f}},
         {{u"S2"_s, 1.0, 2.0}, {u"S1"_s, 1.0, 3.0}}},
        {"bridged after clamping", {{u"S1"_s, 0.0f, 8.5f}, {u"S1"_s, 9.5f, 12.0f}}, {{u"S1"_s, 0.0, 10.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SanitizedTurnSpan> spans = sanitizedTurnSpans(sanitizeSpeakerTurns(c.records, 10.0));
        EXPECT_EQ(spans, c.expected) << describeSanitizedSpans(spans);
    }

    // S1 pauses for just 1 s, but S2 speaks in between, so three turns remain and S1 has two of
    // them, which must not share an id.
    const QList<SpeakerTurn> turns =
        sanitizeSpeakerTurns({{u"S1"_s, 0.0f, 1.0f}, {u"S2"_s, 1.0f, 2.0f}, {u"S1"_s, 2.0f, 3.0f}}, 10.0);
    QSet<QUuid> ids;
    for (const SpeakerTurn& turn : turns) {
        EXPECT_FALSE(turn.id.isNull());
        ids.insert(turn.id);
    }
    // The set drops duplicates, so equal sizes mean that the ids are distinct.
    EXPECT_EQ(ids.size(), turns.size());
}
