/*
 * Pins down the order in which a meeting's records are listed: transcript segments, markers, live
 * windows, interrupted sessions and session folders. For segments, markers, windows and folders
 * the tests call a "precedes" predicate directly, and each kind is also run through its sort. Two
 * rules recur: a tie answers false in both directions, and sorting keeps tied records in their
 * input order. The last test covers the text comparison that treats composed and decomposed
 * accents as equal.
 */
#include "meeting/store/MeetingRecordOrdering.h"

#include "meeting/MeetingTestDates.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

TranscriptSegment orderedSegment(const char* id, SpeakerLabel speaker, double start, double end) {
    return {QUuid::fromString(QString::fromLatin1(id)), std::move(speaker), start, end, u"text"_s, std::nullopt};
}

QList<QUuid> segmentOrder(const QList<TranscriptSegment>& segments) {
    QList<QUuid> ids;
    for (const TranscriptSegment& segment : segments)
        ids.append(segment.id);
    return ids;
}

// In ascending order: 0A, A0, B0. The tests give the larger identifier to the segment expected
// first where an earlier rule has to outweigh it.
constexpr char kIdZero[] = "0A000000-0000-0000-0000-000000000000";
constexpr char kIdA[] = "A0000000-0000-0000-0000-000000000000";
constexpr char kIdB[] = "B0000000-0000-0000-0000-000000000000";

} // namespace

TEST(MeetingRecordOrdering, ordersSegmentsByStartThenTheFarSideThenEndThenIdentifier) {
    const struct {
        const char* name;
        TranscriptSegment a;
        TranscriptSegment b;
        bool aFirst;
        bool bFirst;
    } cases[] = {
        {"the far side first at the same start, even ending later with a later id",
         orderedSegment(kIdB, SpeakerLabel::remote(), 5, 9), orderedSegment(kIdA, SpeakerLabel::me(), 5, 6), true,
         false},
        {"names never count: by end", orderedSegment(kIdB, SpeakerLabel::remote(u"Ana"_s), 5, 6),
         orderedSegment(kIdA, SpeakerLabel::remote(), 5, 7), true, false},
        {"names never count: by identifier", orderedSegment(kIdB, SpeakerLabel::remote(), 5, 6),
         orderedSegment(kIdA, SpeakerLabel::remote(u"Ana"_s), 5, 6), false, true},
        {"a digit before a letter in the identifier", orderedSegment(kIdZero, SpeakerLabel::me(), 5, 6),
         orderedSegment(kIdA, SpeakerLabel::me(), 5, 6), true, false},
        {"an earlier start first, whoever speaks and however long",
         orderedSegment(kIdB, SpeakerLabel::me(), 1, 100), orderedSegment(kIdA, SpeakerLabel::remote(), 1.5, 2), true,
         false},
        {"the same identifier and times tie", orderedSegment(kIdA, SpeakerLabel::me(), 5, 6),
         orderedSegment(kIdA, SpeakerLabel::me(), 5, 6), false, false},
    };
    // Asking in both directions tells a tie (false, false) from a real order. A predicate that
    // answered true both ways would not be a strict weak ordering, which the standard sorts
    // require. canonicalOrder must agree with the free function.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcriptSegmentPrecedes(c.a, c.b), c.aFirst);
        EXPECT_EQ(transcriptSegmentPrecedes(c.b, c.a), c.bFirst);
        EXPECT_EQ(TranscriptSegment::canonicalOrder(c.a, c.b), c.aFirst);
    }
}

// first and twin share identifier, speaker and times and differ only in text, so their order shows
// that the sort is stable. far also starts at 5 but belongs to the far side, so it passes both
// despite ending later.
TEST(MeetingRecordOrdering, sortsACopyStablyAndKeepsTiesInInputOrder) {
    TranscriptSegment first = orderedSegment(kIdA, SpeakerLabel::me(), 5, 6);
    first.text = u"first"_s;
    TranscriptSegment twin = first;
    twin.text = u"twin"_s;
    const TranscriptSegment far = orderedSegment(kIdB, SpeakerLabel::remote(), 5, 8);
    const TranscriptSegment early = orderedSegment(kIdB, SpeakerLabel::me(), 0, 1);
    const QList<TranscriptSegment> stored{first, twin, far, early};
    const QList<TranscriptSegment> sorted = sortedTranscriptSegments(stored);
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_EQ(sorted.at(0), early);
    EXPECT_EQ(sorted.at(1), far);
    EXPECT_EQ(sorted.at(2).text, u"first"_s);
    EXPECT_EQ(sorted.at(3).text, u"twin"_s);
    // The list passed in keeps its own order; the sorted one is a separate result.
    EXPECT_EQ(stored.at(0).text, u"first"_s);
    EXPECT_EQ(sortTranscriptSegments(stored), sorted);
    // Positions are indexes into stored: early is 3, far 2, then first 0 and twin 1.
    EXPECT_EQ(sortedTranscriptSegmentPositions({0, 1, 2, 3}, stored), (QList<qsizetype>{3, 2, 0, 1}));
}

TEST(MeetingRecordOrdering, putsTimesThatAreNotNumbersLastWithoutBreakingTheSort) {
    // Every plain comparison with NaN is false, so NaN would seem equal to both 1 and 3 although 1
    // < 3, and a sort may not be given such an order. Putting NaN after all numbers mends that.
    // The two NaN starts then tie, and the far side goes first.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<TranscriptSegment> stored{
        orderedSegment(kIdA, SpeakerLabel::me(), nan, 1), orderedSegment(kIdB, SpeakerLabel::me(), 3, 4),
        orderedSegment(kIdZero, SpeakerLabel::remote(), nan, 1), orderedSegment(kIdA, SpeakerLabel::remote(), 1, 2)};
    const QList<QUuid> order = segmentOrder(sortedTranscriptSegments(stored));
    EXPECT_EQ(order, (QList<QUuid>{stored[3].id, stored[1].id, stored[2].id, stored[0].id}));
}

// head was created last but sits at 2 s, so position outranks creation. later and twin agree in
// both and differ in text and identifier, which do not count.
TEST(MeetingRecordOrdering, ordersMarkersByTimeThenCreation) {
    const MeetingMarker later{QUuid::createUuid(), 30, u"b"_s, meetingDate("2026-12-29T09:02:00Z")};
    const MeetingMarker earlier{QUuid::createUuid(), 30, u"a"_s, meetingDate("2026-12-29T09:01:00Z")};
    const MeetingMarker head{QUuid::createUuid(), 2, std::nullopt, meetingDate("2026-12-29T09:03:00Z")};
    const MeetingMarker twin{QUuid::createUuid(), 30, u"c"_s, meetingDate("2026-12-29T09:02:00Z")};
    QList<MeetingMarker> markers{later, earlier, twin, head};
    sortMeetingMarkers(markers);
    EXPECT_EQ(markers, (QList<MeetingMarker>{head, earlier, later, twin}));
    EXPECT_FALSE(meetingMarkerPrecedes(later, twin));
    EXPECT_FALSE(meetingMarkerPrecedes(twin, later));
}

// shorter and sameAsShorter differ in their third value and outcome, yet tie and stay in input
// order. The start is compared as a signed number: -5 comes before 0, where an unsigned comparison
// would put it last.
TEST(MeetingRecordOrdering, ordersLiveWindowsByStartThenEnd) {
    using Window = MeetingSessionJournal::LiveTranscriptionWindow;
    const Window longer{0, 16000, 16000, Window::Terminal::speech};
    const Window shorter{0, 8000, 16000, Window::Terminal::failed};
    const Window later{8000, 9000, 8000, Window::Terminal::empty};
    const Window sameAsShorter{0, 8000, 44100, Window::Terminal::speech};
    const QList<Window> sorted = sortedLiveTranscriptionWindows({later, longer, shorter, sameAsShorter});
    EXPECT_EQ(sorted, (QList<Window>{shorter, sameAsShorter, longer, later}));
    const Window negative{-5, 0, 16000, Window::Terminal::speech};
    EXPECT_TRUE(liveTranscriptionWindowPrecedes(negative, shorter));
}

TEST(MeetingRecordOrdering, ordersInterruptedSessionsOldestFirst) {
    // The sort accepts any element type with a journal member like this one. scanned only records
    // the input position, to show that the two sessions from 10:00 keep their order, 0 before 2.
    struct Session {
        MeetingSessionJournal journal;
        int scanned = 0;
    };
    const auto session = [](const char* created, int scanned) {
        Session made;
        made.journal.createdAt = meetingDate(created);
        made.scanned = scanned;
        return made;
    };
    const QList<Session> sorted = sortedInterruptedSessions(QList<Session>{
        session("2026-12-29T10:00:00Z", 0), session("2026-12-29T09:00:00Z", 1), session("2026-12-29T10:00:00Z", 2)});
    QList<int> order;
    for (const Session& s : sorted)
        order.append(s.scanned);
    EXPECT_EQ(order, (QList<int>{1, 0, 2}));
}

// The two spellings of the same accented name tie, so in the sorted list they stay in input order,
// decomposed first. The emoji is stored as a surrogate pair starting with D83D, which is below
// FF21; comparing raw UTF-16 units would therefore reverse that pair.
TEST(MeetingRecordOrdering, ordersSessionFoldersByScalarsAfterComposition) {
    const QString composed = u"/m/2026-12-29/caf\u00e9"_s;
    const QString decomposed = u"/m/2026-12-29/cafe\u0301"_s;
    EXPECT_FALSE(sessionFolderPrecedes(composed, decomposed));
    EXPECT_FALSE(sessionFolderPrecedes(decomposed, composed));
    // U+FF21 sorts before U+1F600 as scalars, though not as UTF-16 units.
    EXPECT_TRUE(sessionFolderPrecedes(u"/m/\uFF21"_s, u"/m/\U0001F600"_s));
    EXPECT_EQ(sortedSessionFolders({u"/m/b"_s, decomposed, u"/m/a"_s, composed, u"/m/2026-12-29/b"_s}),
              (QList<QString>{u"/m/2026-12-29/b"_s, decomposed, composed, u"/m/a"_s, u"/m/b"_s}));
}

// Only the encoding of an accent is ignored, not the accent itself: "cafe" and "café" stay
// different.
TEST(MeetingRecordOrdering, comparesTextsByCanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEquivalent(u"caf\u00e9", u"cafe\u0301"));
    EXPECT_TRUE(canonicallyEquivalent(u"", u""));
    EXPECT_FALSE(canonicallyEquivalent(u"cafe", u"caf\u00e9"));
    // Compatibility forms are different text.
    EXPECT_FALSE(canonicallyEquivalent(u"\uFB01", u"fi"));
}
