/*
 * Checks the strings DetailCopies returns for copying a note: the plain and timed transcripts, the
 * transcript with speakers, the conversation and the translation. Each test builds its note in
 * memory, and the speaker tests also pass a fake alignment whose pieces they set themselves, so
 * the expected strings follow from the note's fields and those pieces. Where a note has nothing to
 * copy, the result is std::nullopt, not an empty string. The tables build a fresh note for each
 * row, so no row sees another's changes.
 */
#include "ui/detail/DetailCopies.h"

#include "DetailRulesFixture.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "library/projection/DisplayProjection.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr DisplayProjectionReliability kExact = DisplayProjectionReliability::exact;
// Degraded reliability makes the conversation give up its turns only when the note also has an
// edited text; without an edit the turns are still used.
constexpr DisplayProjectionReliability kDegraded = DisplayProjectionReliability::degraded;

// Two speakers over timed lines; the alignment answers `pieces`.
struct SpeakerNoteFixture {
    // Timed text and turns cover the same spans and have to be changed together: 01:02:10.400 is
    // 3600 + 120 + 10.4 = 3730.4 seconds, the start of spk_b. That start lies past the hour, so
    // one fixture gives both the short and the hour form of a time.
    SpeakerNoteFixture() {
        note->setTimestampedText(u"[00:00:05.800 --> 00:00:07.000] Hello\n"
                                 u"[00:00:07.000 --> 00:00:09.000] there.\n"
                                 u"[01:02:10.400 --> 01:02:12.000] Bye\n"_s);
        note->setSpeakerTurns(QList<SpeakerTurn>{detailTurn(u"spk_a"_s, 5.8, 9.0),
                                                 detailTurn(u"spk_b"_s, 3730.4, 3732.0)});
    }

    std::shared_ptr<Message> note = detailNote(u"Hello there. Bye"_s);
    // Holds no pieces until a test sets blocksOtherwise; the fallback test relies on that for its
    // rows without timed segments.
    FakeSpeakerAlignment alignment;
};

} // namespace

TEST(DetailCopies, transcriptIsTheStoredTextUntrimmed) {
    auto note = detailNote(u"  Hello there.\n\n"_s);
    EXPECT_EQ(DetailCopies::transcript(*note), u"  Hello there.\n\n"_s);

    // Blankness decides whether there is a copy at all, but trimming never touches the copy
    // itself: the note above keeps its leading spaces and final newlines.
    auto blank = detailNote(u" \n "_s);
    EXPECT_EQ(DetailCopies::transcript(*blank), std::nullopt);

    // A failed transcription gives no copy, although the note still holds words.
    auto failed = detailNote(u"Partial words"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    EXPECT_EQ(DetailCopies::transcript(*failed), std::nullopt);
}

TEST(DetailCopies, timestampedTranscriptIsTheStoredTimedText) {
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {u"[00:00:01.000 --> 00:00:02.000] Hi\n"_s, u"[00:00:01.000 --> 00:00:02.000] Hi\n"_s},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
        // The note has plain text in each row, so the std::nullopt rows also show that a missing
        // timed text is not replaced by the plain one.
        auto note = detailNote(u"Hi"_s);
        note->setTimestampedText(c.stored);
        EXPECT_EQ(DetailCopies::timestampedTranscript(*note), c.expected);
    }
}

// Consecutive pieces of one speaker are one block under one heading; the
// hour form starts at 3,600 seconds; a piece without a speaker is named so.
TEST(DetailCopies, transcriptWithSpeakersHasOneHeadingPerSpeakerRun) {
    SpeakerNoteFixture fixture;
    // A block takes the start of its first piece, with the fraction dropped: 5.8 gives 0:05, and
    // 3733.0 = 3600 + 120 + 13 gives 1:02:13. The two spk_a pieces are joined by one space, and
    // the last block ends without a newline.
    fixture.alignment.blocksOtherwise = {
        detailPiece(0, u"spk_a"_s, u"Hello"_s, 5.8, 7.0),
        detailPiece(1, u"spk_a"_s, u"there."_s, 7.0, 9.0),
        detailPiece(2, u"spk_b"_s, u"Bye"_s, 3730.4, 3732.0),
        detailPiece(3, std::nullopt, u"Hm"_s, 3733.0, 3734.0),
    };
    EXPECT_EQ(DetailCopies::transcriptWithSpeakers(*fixture.note, fixture.alignment),
              u"[0:05] Speaker 1:\nHello there.\n\n"
              u"[1:02:10] Speaker 2:\nBye\n\n"
              u"[1:02:13] Unknown speaker:\nHm"_s);

    // A stored name replaces the heading of its own speaker only; spk_a has no name and stays
    // "Speaker 1".
    fixture.note->setSpeakerNames(QMap<QString, QString>{{u"spk_b"_s, u"Bea"_s}});
    EXPECT_EQ(DetailCopies::transcriptWithSpeakers(*fixture.note, fixture.alignment),
              u"[0:05] Speaker 1:\nHello there.\n\n"
              u"[1:02:10] Bea:\nBye\n\n"
              u"[1:02:13] Unknown speaker:\nHm"_s);
}

TEST(DetailCopies, speakerCopiesNeedASpeakerTranscript) {
    struct Case {
        const char* name;
        std::optional<QString> timed;
        bool turns;
    };
    // Each row takes away one precondition and leaves the other in place. A timed text of only
    // whitespace counts as missing.
    const Case cases[] = {
        {"blank timed text", u" \n"_s, true},
        {"no timed text", std::nullopt, true},
        {"no speaker turns", u"[00:00:01.000 --> 00:00:02.000] Hi\n"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerNoteFixture fixture;
        // Pieces are there in every row, so an alignment with an answer is not enough: the note
        // itself must have timed text and turns.
        fixture.alignment.blocksOtherwise = {detailPiece(0, u"spk_a"_s, u"Hi"_s, 1, 2)};
        fixture.note->setTimestampedText(c.timed);
        if (!c.turns)
            fixture.note->setSpeakerTurns(std::nullopt);
        EXPECT_EQ(DetailCopies::transcriptWithSpeakers(*fixture.note, fixture.alignment), std::nullopt);
        // The conversation does not fall back to the note's text here. That fallback needs a note
        // with timed text and turns for which the alignment has no pieces, or a degraded one with
        // an edit.
        EXPECT_EQ(DetailCopies::conversation(*fixture.note, true, kExact, fixture.alignment), std::nullopt);
    }
}

TEST(DetailCopies, conversationHasOneLinePerTurn) {
    SpeakerNoteFixture fixture;
    // The line break in the name comes out as a space, "Ann Lee"; kept as it is, it would split
    // one turn over two lines.
    fixture.note->setSpeakerNames(QMap<QString, QString>{{u"spk_a"_s, u"Ann\nLee"_s}});
    fixture.alignment.blocksOtherwise = {
        detailPiece(0, u"spk_a"_s, u"Hello"_s, 5.8, 7.0),
        detailPiece(1, u"spk_a"_s, u"there."_s, 7.0, 9.0),
        detailPiece(2, u"spk_b"_s, u"Bye"_s, 3730.4, 3732.0),
    };
    EXPECT_EQ(DetailCopies::conversation(*fixture.note, true, kExact, fixture.alignment),
              u"[0:05] Ann Lee: Hello there.\n[1:02:10] Speaker 2: Bye"_s);
    // Without timestamps only the bracketed time goes; names, joined pieces and line breaks stay
    // the same.
    EXPECT_EQ(DetailCopies::conversation(*fixture.note, false, kExact, fixture.alignment),
              u"Ann Lee: Hello there.\nSpeaker 2: Bye"_s);
}

// Where the turns cannot be laid out, the copy is what the page shows: the
// edited text, else the text.
TEST(DetailCopies, conversationFallsBackToTheShownText) {
    struct Case {
        const char* name;
        std::optional<QString> edited;
        DisplayProjectionReliability reliability;
        bool hasPieces;
        QString expected;
    };
    // An empty edit counts as no edit, so that row expects the note's text and not an empty copy.
    // The last row's "Speaker 1: Hello" differs from the note's text, which shows that the turns
    // were used.
    const Case cases[] = {
        {"edited and degraded", u"My edited words"_s, kDegraded, true, u"My edited words"_s},
        {"no timed segments, edited", u"My edited words"_s, kExact, false, u"My edited words"_s},
        {"no timed segments, not edited", std::nullopt, kExact, false, u"Hello there. Bye"_s},
        {"no timed segments, empty edit", u""_s, kExact, false, u"Hello there. Bye"_s},
        {"degraded without an edit keeps the turns", std::nullopt, kDegraded, true, u"Speaker 1: Hello"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerNoteFixture fixture;
        fixture.note->setEditedText(c.edited);
        if (c.hasPieces)
            fixture.alignment.blocksOtherwise = {detailPiece(0, u"spk_a"_s, u"Hello"_s, 5.8, 7.0)};
        EXPECT_EQ(DetailCopies::conversation(*fixture.note, false, c.reliability, fixture.alignment), c.expected);
    }
}

TEST(DetailCopies, translationCopiesItsNonBlankParagraphs) {
    struct Case {
        const char* name;
        std::optional<QString> translated;
        std::optional<QString> expected;
    };
    // Stored text may be a JSON array or plain text split at paragraph separators or blank lines.
    // Blank paragraphs are dropped and the rest joined by one empty line, each with its own
    // spaces: "Hallo.", "  " and " Wie geht's?" become two paragraphs, the second still starting
    // with a space.
    const Case cases[] = {
        {"a JSON array", uR"(["Hallo.", "  ", " Wie geht's?"])"_s, u"Hallo.\n\n Wie geht's?"_s},
        {"paragraph separators", u"Eins\u2029\u2029Zwei "_s, u"Eins\n\nZwei "_s},
        {"blank lines", u"Eins\n\n\n\nZwei"_s, u"Eins\n\nZwei"_s},
        {"one paragraph", u"Nur eins"_s, u"Nur eins"_s},
        {"empty", u""_s, std::nullopt},
        {"only blanks", u"[\" \"]"_s, std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = detailNote(u"Hello"_s);
        note->setTranslatedText(c.translated);
        EXPECT_EQ(DetailCopies::translation(*note), c.expected);
    }
}

TEST(DetailCopies, copiedNoticeNamesTheCopy) {
    EXPECT_EQ(DetailCopies::transcriptCopyName(), u"Transcript"_s);
    EXPECT_EQ(DetailCopies::timestampedTranscriptCopyName(), u"Timestamped Transcript"_s);
    // The notice reads "Translation Copied", never "Copy Translation Copied".
    EXPECT_EQ(DetailCopies::translationCopyName(), u"Translation"_s);
}
