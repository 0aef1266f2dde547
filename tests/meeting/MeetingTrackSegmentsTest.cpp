/*
 * Checks the helpers that format a transcript time and that filter transcript segments by kind of
 * speaker and start time. The list tests work on one-second segments and compare the texts that
 * remain, in order, so the one-letter texts serve as the segments' identities.
 */
#include "meeting/coordinator/MeetingTrackSegments.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TranscriptSegment segment(SpeakerLabel speaker, double start, const QString& text) {
    return {QUuid::createUuid(), std::move(speaker), start, start + 1, text, std::nullopt};
}

QStringList texts(const QList<TranscriptSegment>& segments) {
    QStringList out;
    for (const TranscriptSegment& s : segments)
        out << s.text;
    return out;
}

TEST(MeetingTrackSegments, FormatsTimestampsTruncated) {
    // Rounding would turn 1.9999 into 00:00:02.000; the expected 00:00:01.999 pins that spare
    // digits are cut off.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00.000"},      {1.9999, "00:00:01.999"}, {59.5, "00:00:59.500"},
        {3661.25, "01:01:01.250"}, {36000, "10:00:00.000"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatTranscriptTimestamp(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(MeetingTrackSegments, RemovesOnlyMatchingSegmentsFromTheStartOn) {
    QList<TranscriptSegment> list{segment(SpeakerLabel::remote(u"Ann"_s), 10, u"a"_s),
                                  segment(SpeakerLabel::me(), 20, u"b"_s),
                                  segment(SpeakerLabel::remote(), 30, u"c"_s),
                                  segment(SpeakerLabel::me(), 40, u"d"_s),
                                  segment(SpeakerLabel::remote(u"Bo"_s), 50, u"e"_s)};
    QList<TranscriptSegment> copy = list;
    // Of the remote kind, whatever the name, from 30 s on.
    removeSegments(copy, [](const TranscriptSegment& s) { return !s.speaker.isMe(); }, 30);
    EXPECT_EQ(texts(copy), (QStringList{u"a"_s, u"b"_s, u"d"_s}));

    copy = list;
    // The start time alone decides, and the bound is inclusive: the segment from 20 to 21 survives
    // a bound of 20.5 although it overlaps it, and goes at 20.
    removeMicrophoneSegments(copy, 20.5);
    EXPECT_EQ(texts(copy), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"e"_s}));
    removeMicrophoneSegments(copy, 20);
    EXPECT_EQ(texts(copy), (QStringList{u"a"_s, u"c"_s, u"e"_s}));

    EXPECT_EQ(texts(microphoneSegments(list)), (QStringList{u"b"_s, u"d"_s}));
    // Picking out the microphone segments leaves the source list whole.
    EXPECT_EQ(list.size(), 5);
}

} // namespace
