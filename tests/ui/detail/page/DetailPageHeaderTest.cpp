/*
 * Checks what a note page's header shows: the date and audio length, a notice that playback
 * highlighting is approximate, and the sign of a translation under way. Length formatting is
 * tested as a plain function. The other tests build a note, open its page through the fixture and
 * read the header, then in some cases change the note or the shared app state and read the same
 * header again.
 */
#include "ui/detail/DetailPageHeaderViewModel.h"

#include "DetailPageFixture.h"
#include "state/VirevidState.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

class DetailPageHeaderTest : public ::testing::Test, public DetailPageFixture {
protected:
    // A meeting note whose text was edited far from its timed lines: its
    // playing words can then only be guessed.
    std::shared_ptr<Message> farEditedMeeting(bool withAudio) {
        const std::shared_ptr<Message> note =
            notes.addNote(MessageSourceType::meeting, u"Alpha line. Middle line. Omega line."_s);
        // Audio is the only difference between the two variants, so a differing notice can come
        // from nothing else.
        if (withAudio)
            giveAudio(*note);
        note->setMeetingSessionID(QUuid::createUuid());
        note->setRawText(u"Alpha line. Middle line. Omega line."_s);
        note->setRawTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Alpha line.\n"
                                 "[00:00:01.000 --> 00:00:02.000] Middle line.\n"
                                 "[00:00:02.000 --> 00:00:03.000] Omega line.\n"_s);
        // Puts 3,700 copies of a three-character filler, 11,100 characters, between the first and
        // second timed lines, while the timed text keeps its three short lines.
        note->setEditedText(u"Alpha line. "_s + u"zq "_s.repeated(3'700) + u"Middle line. Omega line."_s);
        return note;
    }
};

} // namespace

TEST(DetailPageHeader, durationTextShowsWholeMinutesAndSeconds) {
    struct Case {
        double seconds;
        QString shown;
    };
    // Seconds are cut, not rounded, so 59.9 stays 0:59. Minutes never roll over into hours: 3725
    // is 62 * 60 + 5, shown as 62:05. Zero is a real length, while a negative or NaN one gives an
    // empty string.
    const Case cases[] = {
        {59.9, u"0:59"_s}, {3725, u"62:05"_s}, {0, u"0:00"_s}, {-1, QString()}, {std::nan(""), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(detailDurationText(c.seconds), c.shown);
    }
}

TEST_F(DetailPageHeaderTest, showsTheDateAloneUntilTheLengthIsKnown) {
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    DetailPageHeaderViewModel& header = *page(note).header();
    EXPECT_EQ(header.timestamp(), note->timestamp());
    EXPECT_TRUE(header.durationText().isEmpty());
    // Attached after the first reads, so any signal it records comes from setting the duration.
    QSignalSpy changes(&header, &DetailPageHeaderViewModel::changed);
    note->setCachedAudioDuration(3725.0);
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_EQ(header.durationText(), u"62:05"_s);
}

TEST_F(DetailPageHeaderTest, warnsOfApproximateHighlightingOnlyForAFarEditWithAudio) {
    EXPECT_TRUE(page(farEditedMeeting(true)).header()->showsApproximateAlignmentNotice());
    EXPECT_FALSE(page(farEditedMeeting(false)).header()->showsApproximateAlignmentNotice()) << "no audio";

    const std::shared_ptr<Message> exact = addNote(u"Alpha line. Middle line."_s);
    exact->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Alpha line.\n"
                              "[00:00:01.000 --> 00:00:02.000] Middle line.\n"_s);
    EXPECT_FALSE(page(exact).header()->showsApproximateAlignmentNotice()) << "an exact projection";
    EXPECT_FALSE(page(addNote(u"No timed lines."_s)).header()->showsApproximateAlignmentNotice());
}

TEST_F(DetailPageHeaderTest, showsTheTranslationUnderWayOnlyForItsNote) {
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    DetailPageHeaderViewModel& header = *page(note).header();
    EXPECT_FALSE(header.showsTranslating());
    VirevidState& app = *state;
    // The flag goes on with a random id pending, which shows that the flag alone isn't enough.
    app.setPendingTranslationMessageId(QUuid::createUuid());
    app.setTranslating(true);
    EXPECT_FALSE(header.showsTranslating()) << "another note's translation";
    app.setPendingTranslationMessageId(note->id());
    EXPECT_TRUE(header.showsTranslating());
    EXPECT_FALSE(header.showsTranslationFailure());
    // The pending id still names this note, so here the flag alone must hide the sign.
    app.setTranslating(false);
    EXPECT_FALSE(header.showsTranslating());
}
