/*
 * Checks how a note's transcription status and usable transcript are worked out from its text, its
 * edited text, an assigned status and its import records. Each test builds a note in memory with
 * noteWithText, changes it through setters and asks free functions that take the note, so nothing
 * carries over between tests. While no status has been assigned, the text itself is interpreted;
 * an assigned status or an edited text overrides that reading.
 */
#include "library/record/MessageStatus.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both texts get the same string, so an answer cannot depend on which of the two is read. No
// status is assigned, which leaves inference from the text in force.
std::unique_ptr<Message> noteWithText(const QString& text) {
    auto note = std::make_unique<Message>(QUuid::createUuid(), u"2026-01-05 10:00"_s, 1'767'607'200.0,
                                          MessageSourceType::imported, std::nullopt);
    note->setText(text);
    note->setRawText(text);
    return note;
}

} // namespace

TEST(MessageStatus, editedTextIsTheUsableTranscript) {
    const std::unique_ptr<Message> note = noteWithText(u"Transcribing..."_s);
    EXPECT_TRUE(isShowingStatusPlaceholder(*note));
    EXPECT_EQ(usableTranscriptText(*note), std::nullopt);

    note->setEditedText(u" We met at noon. "_s);
    EXPECT_FALSE(isShowingStatusPlaceholder(*note));
    EXPECT_EQ(usableTranscriptText(*note), u"We met at noon."_s);
    // An empty edit leaves nothing usable, and the placeholder beneath it is not returned instead.
    note->setEditedText(u""_s);
    EXPECT_EQ(usableTranscriptText(*note), std::nullopt);
}

TEST(MessageStatus, assignedStatusStopsInferenceFromTheText) {
    const std::unique_ptr<Message> note = noteWithText(u"Error: network down"_s);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_EQ(resolvedTranscriptionFailureDetail(*note), u"network down"_s);
    EXPECT_EQ(legacyInferredTranscriptionState(*note),
              (TranscriptionState{MessageTranscriptionStatus::failed, u"network down"_s}));
    EXPECT_TRUE(lacksFinalTranscript(*note));

    // The text stays the same, yet it now counts as ordinary words. The resolved state equals a
    // default TranscriptionState, so the inferred "network down" detail is gone too.
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    EXPECT_EQ(resolvedTranscriptionState(*note), TranscriptionState{});
    EXPECT_EQ(legacyInferredTranscriptionState(*note), std::nullopt);
    EXPECT_EQ(usableTranscriptText(*note), u"Error: network down"_s);
    EXPECT_FALSE(lacksFinalTranscript(*note));
}

TEST(MessageStatus, failedNoteKeepsItsStoredDetail) {
    const std::unique_ptr<Message> note = noteWithText(u"Real words"_s);
    note->setTranscriptionFailureDetail(u"model missing"_s);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    EXPECT_EQ(storedTranscriptionState(*note),
              (TranscriptionState{MessageTranscriptionStatus::failed, u"model missing"_s}));
    EXPECT_EQ(resolvedTranscriptionState(*note), storedTranscriptionState(*note));
    // Real words do not help here: a failed status alone makes the transcript unusable.
    EXPECT_EQ(usableTranscriptText(*note), std::nullopt);
}

TEST(MessageStatus, importThatStoppedShortLacksTheFinalTranscript) {
    struct Case {
        AudioImportStage stage;
        bool lacks;
    };
    const Case cases[] = {
        {AudioImportStage::recoverableInterrupted, true},
        {AudioImportStage::failed, true},
        {AudioImportStage::completed, false},
        {AudioImportStage::cancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(audioImportStageRawText(c.stage).toStdString());
        // The text is a finished sentence in each case, so only the import stage can change the
        // answer.
        const std::unique_ptr<Message> note = noteWithText(u"A finished sentence."_s);
        AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 0);
        receipt.stage = c.stage;
        note->setAudioImportTransaction(receipt);
        EXPECT_EQ(lacksFinalTranscript(*note), c.lacks);
    }
}

TEST(MessageStatus, videoImportStateLacksTheFinalTranscript) {
    const std::unique_ptr<Message> note = noteWithText(u"A finished sentence."_s);
    EXPECT_FALSE(lacksFinalTranscript(*note));
    note->setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
    EXPECT_TRUE(lacksFinalTranscript(*note));
}
