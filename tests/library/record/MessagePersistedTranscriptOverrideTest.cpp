/*
 * Checks that a note can show one transcript while its stored row keeps another. The tests record
 * the row, set the note's present fields as the override, and then change the visible fields as a
 * new transcription would. Rows built from then on must equal the recorded one until the override
 * is removed.
 */
#include "library/record/Message.h"
#include "library/record/MessageRow.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace persisted_override_test {

std::shared_ptr<Message> meetingNote() {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2024-03-01 10:00"_s, 1'709'287'200.0,
                                          MessageSourceType::meeting, std::nullopt);
    note->setText(u"What was said"_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000]  What was said"_s);
    note->setRawTimestampedText(u"[00:00:00.000 --> 00:00:02.000]  what was said"_s);
    note->setTranslatedText(u"Ce qui a été dit"_s);
    return note;
}

// The values are matched by position, and several are texts, so two swapped entries could compile
// and store one text under another's name.
MessagePersistedTranscriptFields heldFields(const Message& note) {
    return {note.text(), note.timestampedText(), note.rawTimestampedText(), note.translatedText(),
            note.transcriptionFailureDetail(), note.transcriptionStatus()};
}

TEST(MessagePersistedTranscriptOverride, RowsStoreTheHeldFieldsWhileTheNoteShowsItsOwn) {
    const auto note = meetingNote();
    const MessagePersistenceSnapshot before = makePersistenceSnapshot(*note);
    // heldFields reads the note at the moment of the call, so the override has to be set before
    // the visible fields change.
    note->setPersistedTranscriptOverride(heldFields(*note));
    note->setText(u"Transcribing..."_s);
    note->setTimestampedText(std::nullopt);
    note->setTranslatedText(std::nullopt);

    EXPECT_EQ(note->text(), u"Transcribing..."_s);
    EXPECT_EQ(makePersistenceSnapshot(*note), before);
    // The cached snapshot of the library save and the direct row agree.
    EXPECT_EQ(*currentPersistenceSnapshot(*note), before);
    EXPECT_EQ(messageRowJson(*note), before.toJson());

    // Without the override the row follows the note again. Asking through
    // currentPersistenceSnapshot also shows that the snapshot handed out earlier under the
    // override is not reused.
    note->setPersistedTranscriptOverride(std::nullopt);
    const MessagePersistenceSnapshot after = *currentPersistenceSnapshot(*note);
    EXPECT_EQ(after.text, u"Transcribing..."_s);
    EXPECT_FALSE(after.translatedText.has_value());
}

TEST(MessagePersistedTranscriptOverride, HeldFailureKeepsItsStatusAndDetail) {
    const auto note = meetingNote();
    note->setText(u"Transcription failed"_s);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTranscriptionFailureDetail(u"model unavailable"_s);
    const MessagePersistenceSnapshot before = makePersistenceSnapshot(*note);
    // Were the status absent from the row, the later comparison could pass by matching one absent
    // value with another.
    ASSERT_TRUE(before.transcriptionStatus.has_value());
    note->setPersistedTranscriptOverride(heldFields(*note));
    note->setText(u"Transcribing..."_s);
    note->setTranscriptionFailureDetail(std::nullopt);
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    const MessagePersistenceSnapshot during = makePersistenceSnapshot(*note);
    EXPECT_EQ(during.transcriptionStatus, before.transcriptionStatus);
    EXPECT_EQ(during.transcriptionFailureDetail, u"model unavailable"_s);
    EXPECT_EQ(during.text, u"Transcription failed"_s);
    // The note itself was left as it shows.
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
}

} // namespace persisted_override_test
