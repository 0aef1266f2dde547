/*
 * Checks how makeRecoveredMeetingTexts commits a recovered transcript through a callback and then
 * derives two texts from it: one to display and one with a time range on each line.
 * RecordedRecovery plays the callback, notes the arguments it was given and can alter the
 * transcript in place. The microphone flag decides both whether echo suppression is requested and
 * which display form results: speaker lines with it, plain paragraphs without it. Both texts
 * follow the meeting's reading order, whatever order the segments were listed in.
 */
#include "state/library/meetingtexts/RecoveredMeetingTexts.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Segment = RecoveredMeetingTranscript::Segment;

// Carries no speaker name and leaves the id at its default; a test that depends on ids sets them
// afterwards.
Segment me(double start, double end, const QString& text) {
    return Segment{Segment::Speaker::me, std::nullopt, start, end, text};
}

// No name and an empty name are different inputs: the first is written as "Others", the second as
// an empty string before the colon.
Segment remote(double start, double end, const QString& text, std::optional<QString> name = std::nullopt) {
    return Segment{Segment::Speaker::remote, std::move(name), start, end, text};
}

// The meeting store's commit as the texts see it: what it was asked, and
// optionally a change it makes to the transcript.
struct RecordedRecovery {
    int calls = 0;
    QUuid sessionID;
    bool applyEchoSuppression = false;
    bool passThrough = false;
    // Receives the transcript by reference, so its edits are what the texts are later built from.
    // When left empty, the commit changes nothing.
    std::function<void(RecoveredMeetingTranscript&)> change;

    // The lambda captures this, so the recorder must outlive every call of it. The tests keep the
    // recorder as a local variable across the whole call.
    MeetingSessionRecovery callable() {
        return [this](RecoveredMeetingTranscript& transcript, const QUuid& id, bool echo, bool pass) {
            ++calls;
            sessionID = id;
            applyEchoSuppression = echo;
            passThrough = pass;
            if (change)
                change(transcript);
        };
    }
};

} // namespace

// The session is still committed; only the note gets no texts.
TEST(RecoveredMeetingTexts, aTranscriptWithoutSpokenTextGivesNothing) {
    RecoveredMeetingTranscript transcript;
    // Each segment is unspoken in its own way: the silence marker, white space, punctuation,
    // digits alone, the marker with spaces around it, and a null string. If one of them counted as
    // speech, the result would hold a value.
    transcript.segments = {remote(0, 1, u"(silence)"_s), me(1, 2, u"   \n"_s), remote(2, 3, u"..."_s),
                           me(3, 4, u"1 2 3"_s), remote(4, 5, u" (silence) "_s), me(5, 6, QString())};
    RecordedRecovery recovery;

    EXPECT_EQ(makeRecoveredMeetingTexts(transcript, QUuid::createUuid(), true, false, recovery.callable()),
              std::nullopt);
    EXPECT_EQ(recovery.calls, 1);
}

TEST(RecoveredMeetingTexts, aOneSidedMeetingGetsPlainParagraphsInStartOrderWithoutEchoSuppression) {
    RecoveredMeetingTranscript transcript;
    // Listed out of order, so 12.5 must move behind 1. The silent segment at 5 leaves no empty
    // paragraph, and Dana's name does not appear, because paragraphs carry no speakers.
    transcript.segments = {remote(12.5, 14, u"second part"_s, u"Dana"_s), remote(1, 3.25, u"first part"_s),
                           remote(5, 6, u"(silence)"_s)};
    RecordedRecovery recovery;
    const QUuid session = QUuid::createUuid();

    const std::optional<RecoveredMeetingTexts> texts =
        makeRecoveredMeetingTexts(transcript, session, false, true, recovery.callable());

    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->displayText, u"first part\n\nsecond part"_s);
    // Times have two-digit hours, minutes and seconds plus milliseconds, so 3.25 becomes
    // 00:00:03.250. Lines are joined by one newline, with none at the end.
    EXPECT_EQ(texts->timestampedText,
              u"[00:00:01.000 --> 00:00:03.250]  first part\n[00:00:12.500 --> 00:00:14.000]  second part"_s);
    EXPECT_EQ(recovery.sessionID, session);
    EXPECT_FALSE(recovery.applyEchoSuppression);
    EXPECT_TRUE(recovery.passThrough);
}

TEST(RecoveredMeetingTexts, echoSuppressionIsAskedForOnlyWhenAMicrophoneTrackHasNoneYet) {
    struct Case {
        bool hasMicrophoneTrack;
        bool alreadyApplied;
        bool expected;
    };
    // The four rows cover every combination; suppression is requested just for a microphone track
    // that has not had it applied.
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mic=" << c.hasMicrophoneTrack << " applied=" << c.alreadyApplied);
        RecoveredMeetingTranscript transcript;
        transcript.segments = {me(0, 1, u"hello"_s)};
        transcript.echoSuppressionApplied = c.alreadyApplied;
        RecordedRecovery recovery;

        // The returned texts are ignored, since this test looks at the arguments of the commit
        // alone.
        makeRecoveredMeetingTexts(transcript, QUuid::createUuid(), c.hasMicrophoneTrack, false, recovery.callable());

        EXPECT_EQ(recovery.calls, 1);
        EXPECT_EQ(recovery.applyEchoSuppression, c.expected);
    }
}

TEST(RecoveredMeetingTexts, aLocalSegmentPastTheHourGetsClockTimesAndTheSpeakerMe) {
    RecoveredMeetingTranscript transcript;
    // 3725.4 seconds is 1 hour, 2 minutes and 5.4 seconds. The timestamped text keeps the fraction
    // as 01:02:05.400, while the speaker line drops it and writes the hour without padding,
    // 1:02:05.
    transcript.segments = {me(3725.4, 3730.0, u"Let us wrap up"_s)};
    RecordedRecovery recovery;

    const std::optional<RecoveredMeetingTexts> texts =
        makeRecoveredMeetingTexts(transcript, QUuid::createUuid(), true, false, recovery.callable());

    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->timestampedText, u"[01:02:05.400 --> 01:02:10.000]  Let us wrap up"_s);
    EXPECT_EQ(texts->displayText, u"[1:02:05] Me: Let us wrap up"_s);
}

// The speaker text covers every segment of the transcript in the meeting's
// reading order (by start; at equal starts the far side before the
// microphone, then by end); the timestamped text only the spoken ones. A
// remote name is written as it is, even an empty one.
TEST(RecoveredMeetingTexts, aTwoSidedMeetingNamesEachSpeakerInReadingOrder) {
    RecoveredMeetingTranscript transcript;
    // Three segments start at 65.9. The far side comes first although the microphone segment ends
    // at 66.5, before the unnamed remote one at 70; within the far side, the end at 66 precedes
    // the end at 70.
    transcript.segments = {remote(65.9, 70, u"from the far side"_s), me(5, 9, u"from here"_s),
                           me(65.9, 66.5, u"said here too"_s), remote(30, 31, u"(silence)"_s),
                           remote(65.9, 66, u"named"_s, u"Dana"_s), remote(80, 81, u"empty name"_s, QString())};
    RecordedRecovery recovery;

    const std::optional<RecoveredMeetingTexts> texts =
        makeRecoveredMeetingTexts(transcript, QUuid::createUuid(), true, false, recovery.callable());

    ASSERT_TRUE(texts.has_value());
    // Speaker times are cut to whole seconds, not rounded: 65.9 gives 01:05. Below one hour the
    // hour part is left out.
    EXPECT_EQ(texts->displayText, u"[00:05] Me: from here\n"
                                  u"[00:30] Others: (silence)\n"
                                  u"[01:05] Dana: named\n"
                                  u"[01:05] Others: from the far side\n"
                                  u"[01:05] Me: said here too\n"
                                  u"[01:20] : empty name"_s);
    EXPECT_EQ(texts->timestampedText, u"[00:00:05.000 --> 00:00:09.000]  from here\n"
                                      u"[00:01:05.900 --> 00:01:06.000]  named\n"
                                      u"[00:01:05.900 --> 00:01:10.000]  from the far side\n"
                                      u"[00:01:05.900 --> 00:01:06.500]  said here too\n"
                                      u"[00:01:20.000 --> 00:01:21.000]  empty name"_s);
}

// Segments that tie on every time keep to their identifiers' order, whatever
// order the store listed them in.
TEST(RecoveredMeetingTexts, segmentsTiedOnTimeFollowTheirIdentifiers) {
    // The higher identifier is listed first, so keeping the list order would fail the test.
    Segment high = me(1, 2, u"listed first"_s);
    high.id = QUuid(u"{90000000-0000-0000-0000-000000000000}"_s);
    Segment low = me(1, 2, u"listed second"_s);
    low.id = QUuid(u"{10000000-0000-0000-0000-000000000000}"_s);
    RecoveredMeetingTranscript transcript;
    transcript.segments = {high, low};
    RecordedRecovery recovery;

    const std::optional<RecoveredMeetingTexts> texts =
        makeRecoveredMeetingTexts(transcript, QUuid::createUuid(), false, false, recovery.callable());

    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->displayText, u"listed second\n\nlisted first"_s);
    // The transcript's own speaker text must break the tie in the same way as the recovered
    // paragraphs.
    EXPECT_EQ(transcript.speakerAttributedText(), u"[00:01] Me: listed second\n[00:01] Me: listed first"_s);
}

// The store moves live times onto the session clock while it commits; the
// texts are those of the committed transcript.
TEST(RecoveredMeetingTexts, theTextsComeFromTheTranscriptAsTheStoreCommittedIt) {
    RecoveredMeetingTranscript transcript;
    transcript.segments = {remote(100, 102, u"said late"_s), remote(101, 103, u"(silence)"_s)};
    RecordedRecovery recovery;
    // Moves the starts from 100 and 101 to 0 and 1 and turns the silent segment into speech. Texts
    // built before the commit would therefore show both wrong times and a missing paragraph.
    recovery.change = [](RecoveredMeetingTranscript& committed) {
        for (Segment& segment : committed.segments) {
            segment.startTime -= 100;
            segment.endTime -= 100;
        }
        // Index 1 is the silent segment whether or not the list was sorted before the commit,
        // because the two were listed in start order.
        committed.segments[1].text = u"now spoken"_s;
    };

    const std::optional<RecoveredMeetingTexts> texts =
        makeRecoveredMeetingTexts(transcript, QUuid::createUuid(), false, false, recovery.callable());

    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->displayText, u"said late\n\nnow spoken"_s);
    EXPECT_EQ(texts->timestampedText,
              u"[00:00:00.000 --> 00:00:02.000]  said late\n[00:00:01.000 --> 00:00:03.000]  now spoken"_s);
}
