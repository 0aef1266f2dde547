/*
 * Checks how makeRecoveredMeetingMessage turns the few facts known of a meeting session, plus
 * optional recovered texts, into a library note. One test supplies a transcript and its texts, the
 * other supplies neither, and together they fix which fields follow from them: date, revision,
 * title, texts, status and failure detail. Both begin with sessionFacts(), whose session has no
 * transcript until a test adds one.
 */
#include "state/library/meetingtexts/RecoveredMeetingMessage.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/record/Message.h"
#include "library/record/MessageCreation.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The identifiers are new on each call, so tests compare a note with the session they passed in
// and not with literals.
UnreadableMeetingSessionFacts sessionFacts() {
    UnreadableMeetingSessionFacts session;
    session.sessionID = QUuid::createUuid();
    session.messageID = QUuid::createUuid();
    session.createdAt = 1'767'261'600.0;
    session.appName = u"Zoom"_s;
    return session;
}

} // namespace

TEST(RecoveredMeetingMessage, keepsTheRecoveredTextsDatedByTheTranscript) {
    FakeClock clock;
    FakeBookmarks bookmarks;
    UnreadableMeetingSessionFacts session = sessionFacts();
    // The transcript starts 3600 seconds after the session's createdAt, so a note dated from the
    // wrong field fails the date, timestamp and filename checks at once.
    session.transcript = UnreadableMeetingSessionFacts::Transcript{1'767'265'200.0, 7, u"Weekly sync"_s};

    const std::unique_ptr<Message> note = makeRecoveredMeetingMessage(
        session, u"we agreed"_s, u"[00:00:00.000 --> 00:00:02.000]  we agreed"_s, clock, bookmarks);

    EXPECT_EQ(note->id(), session.messageID);
    EXPECT_EQ(note->meetingSessionID(), std::optional(session.sessionID));
    EXPECT_EQ(note->sourceType(), MessageSourceType::meeting);
    EXPECT_FALSE(note->audioFileURLString().has_value());
    // The transcript's start, not the journal's creation, dates the note.
    EXPECT_EQ(note->createdAt(), 1'767'265'200.0);
    EXPECT_EQ(note->timestamp(), noteTimestampText(1'767'265'200.0));
    EXPECT_EQ(note->originalFilename(), std::optional(u"Zoom - "_s + noteTimestampText(1'767'265'200.0)));
    EXPECT_EQ(note->meetingContentRevision(), 7);
    EXPECT_EQ(note->title(), std::optional(u"Weekly sync"_s));
    EXPECT_EQ(note->text(), u"we agreed"_s);
    EXPECT_EQ(note->rawText(), u"we agreed"_s);
    EXPECT_EQ(note->timestampedText(), std::optional(u"[00:00:00.000 --> 00:00:02.000]  we agreed"_s));
    // The raw and the shown timestamped text start out equal, as do rawText and text.
    EXPECT_EQ(note->rawTimestampedText(), note->timestampedText());
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_FALSE(note->transcriptionStatusIsAuthoritative());
}

TEST(RecoveredMeetingMessage, withoutTextRecordsThatTheRecordingCouldNotBeSaved) {
    FakeClock clock;
    FakeBookmarks bookmarks;
    const UnreadableMeetingSessionFacts session = sessionFacts();

    // A timestamped text is passed without a plain one on purpose: the plain text decides, and the
    // checks below find both timestamped fields empty.
    const std::unique_ptr<Message> note =
        makeRecoveredMeetingMessage(session, std::nullopt, u"[ignored]"_s, clock, bookmarks);

    EXPECT_EQ(note->createdAt(), session.createdAt);
    EXPECT_EQ(note->meetingContentRevision(), 0);
    EXPECT_FALSE(note->title().has_value());
    EXPECT_EQ(note->text(), u"Error: Recording could not be saved"_s);
    EXPECT_EQ(note->rawText(), note->text());
    EXPECT_FALSE(note->timestampedText().has_value());
    EXPECT_FALSE(note->rawTimestampedText().has_value());
    EXPECT_FALSE(note->editedText().has_value());
    EXPECT_EQ(note->transcriptionFailureDetail(), std::optional(u"Recording could not be saved"_s));
    // A failed status is authoritative, while the normal status of the note with text is not.
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
}
