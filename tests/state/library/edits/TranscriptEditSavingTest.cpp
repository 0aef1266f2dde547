/*
 * Checks how LibraryState stores, removes or refuses an edit of a note's transcript, and what then
 * becomes of its timed lines, speaker corrections, translation and index entry. A test builds a
 * note, loads it into the library, saves an edit and compares the note in memory, the copy read
 * back from disk and the log. The state, the log and the file faults come from the fixture, so
 * tests that run several cases in a loop clear what an earlier case could leave behind. The
 * speaker blocks and the manifest outcome come from fakes that are set up before the save. The
 * closing test needs no library and checks the rule for untouched lines directly.
 */
#include "state/VirevidState.h"

#include "fakes/meeting/FakeMeetingManifestEdits.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/record/MessageRow.h"
#include "state/library/imports/ImportLibraryFixture.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TimedLineBreaks.h"
#include "state/library/LibraryState.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Three timed lines written with two blanks after the bracket, as the
// meeting store writes them: a line the patch kept comes back with both,
// a line rebuilt from the projection with one.
const QString kRawText = u"Hello there. The weather is fine today. We meet at noon."_s;
// Both the number of lines and the two blanks matter to the tests below. patched() expects a
// summary of exactly three lines, and a splice is measured against this line count.
const QString kStoredLines = u"[00:00:00.000 --> 00:00:02.000]  Hello there.\n"
                             u"[00:00:02.000 --> 00:00:05.000]  The weather is fine today.\n"
                             u"[00:00:05.000 --> 00:00:07.500]  We meet at noon.\n"_s;
// Differs from the raw text in one word of the middle sentence. Ranges count characters of the
// text before the edit, with the end exclusive: "Hello there. The weather is " takes 28
// characters, so "fine" fills 28 to 31 and its range is {28, 32}. "lovely" is two characters
// longer, so the range does not fit the edited text.
const QString kOneWordEdit = u"Hello there. The weather is lovely today. We meet at noon."_s;
// Where "fine" stands in the raw text.
const CharacterRange kFineRange{28, 32};

SpeakerLabelOverride correction(const QString& key, const QString& speaker) {
    return SpeakerLabelOverride{key, speaker};
}

// Builds one speaker block for the alignment fake. The first speaker is the one shown and the
// second the one before corrections, so a block with "B" then "A" is a sentence that was moved
// from A to B, and equal names mean that nothing was moved.
DiarizationManagerAlignedSegment block(qint64 id, const QString& speaker, const QString& original,
                                       const QString& key, double start, double end) {
    return DiarizationManagerAlignedSegment{id, speaker, original, key, QString(), start, end};
}

// The two ways to store an edit: saving at once, or awaiting the save.
enum class Save { blocking, awaited };
constexpr Save kBothSaves[] = {Save::blocking, Save::awaited};
const char* nameOf(Save way) { return way == Save::blocking ? "blocking" : "awaited"; }

// Splits timed text for comparison line by line. Skipping empty parts means the closing line break
// adds no entry, so the stored lines give three entries and not four; absent text gives an empty
// list, which a caller has to rule out before it loops over the result.
QStringList lines(const std::optional<QString>& text) {
    return text ? text->split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

class TranscriptEditSavingTest : public ImportLibraryTest {
protected:
    // A note with no edit yet: the shown text equals the raw text, and the shown timed lines equal
    // the raw ones. Tests change the shown or the raw half to build their special cases. The id is
    // fresh on each call, so several notes can be loaded side by side.
    std::shared_ptr<Message> makeNote(MessageSourceType type = MessageSourceType::recorded) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0, type,
                                              std::nullopt);
        note->setRawText(kRawText);
        note->setText(kRawText);
        note->setRawTimestampedText(kStoredLines);
        note->setTimestampedText(kStoredLines);
        return note;
    }

    // The lines of the edit's own steps; the patch's account of its work is
    // the patch's to test.
    QStringList ownTaggedLines() const {
        // Drops the patch's summary and whatever carries none of the three tags. An edit that was
        // simply patched therefore leaves an empty list, which is why tests can demand an empty
        // list and still call patched().
        QStringList own = ownLines();
        own.removeIf([](const QString& line) {
            return line.startsWith(u"[Projection] local timeline patch"_s) ||
                   (!line.startsWith(u"[Projection]"_s) && !line.startsWith(u"[SpeakerEdit]"_s) &&
                    !line.startsWith(u"[MeetingEdit]"_s));
        });
        return own;
    }
    // Matches one whole log line, so it holds only when the patch worked on three lines, kept two
    // and re-derived one. It looks through the whole log, so a summary left by an earlier case
    // would count as well unless the log was cleared.
    bool patched() const {
        return log.lines().contains(u"[Projection] local timeline patch: 3 lines, 2 kept as they were, 1 re-derived or "
                                    u"removed, 0 line(s) for typed text, 0 line(s) for text that replaced lines, 0 "
                                    u"line(s) stored as their speakers' pieces"_s);
    }

    // Both the durable write and its plain fallback fail.
    void failNextSave() {
        // Two faults are queued because one save may try two renames. With a single fault the
        // durable write would use it up and the fallback would still store the index.
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    }

    // Runs the same edit through either entry point, so that one table of cases covers both. The
    // blocking call takes the note by reference, the awaited one takes the shared pointer, and
    // runTask turns the awaited answer into a plain bool.
    bool saveEdit(Save way, const std::shared_ptr<Message>& note, const std::optional<QString>& edit,
                  const std::optional<LibraryState::ReplacementTimeline>& splice = std::nullopt,
                  const std::optional<CharacterRange>& range = std::nullopt) {
        LibraryState& library = state->library();
        return way == Save::blocking ? library.saveTranscriptEdit(*note, edit, splice, range)
                                     : runTask(library.saveTranscriptEditAwaited(note, edit, splice, range));
    }

    // A reference and not a copy: the outcome set here has to be the one the library meets, and
    // the commits read here the ones it made.
    FakeMeetingManifestEdits& manifests = harness.meetingManifests;
};

} // namespace

TEST_F(TranscriptEditSavingTest, aOneWordEditKeepsEveryOtherLineByteForByteAndIsStored) {
    const std::shared_ptr<Message> note = loadOne(makeNote());
    note->setTranslatedText(u"Hallo."_s);

    // The blanks in front and the line break behind are there to be trimmed: the edit is expected
    // back without them. The range still fits, because it refers to the old text and not to the
    // padded argument.
    ASSERT_TRUE(state->library().saveTranscriptEdit(*note, u"  "_s + kOneWordEdit + u"\n"_s, std::nullopt, kFineRange));

    EXPECT_EQ(note->editedText(), kOneWordEdit);
    EXPECT_EQ(note->text(), kOneWordEdit);
    // The edited line also has two blanks after its bracket, which shows that it was patched in
    // place and not rebuilt.
    EXPECT_EQ(lines(note->timestampedText()),
              (QStringList{u"[00:00:00.000 --> 00:00:02.000]  Hello there."_s,
                           u"[00:00:02.000 --> 00:00:05.000]  The weather is lovely today."_s,
                           u"[00:00:05.000 --> 00:00:07.500]  We meet at noon."_s}));
    // The raw lines must outlive the edit, since they are what the shown lines are rebuilt from
    // and what returns when the edit is removed.
    EXPECT_EQ(note->rawTimestampedText(), kStoredLines);
    // A translation belongs to the text it was made from, so a stored edit drops it, in memory and
    // on disk.
    EXPECT_FALSE(note->translatedText().has_value());
    EXPECT_TRUE(patched());
    EXPECT_EQ(ownTaggedLines(), QStringList());

    const std::shared_ptr<Message> stored = onDisk(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->editedText(), kOneWordEdit);
    EXPECT_EQ(stored->timestampedText(), note->timestampedText());
    EXPECT_FALSE(stored->translatedText().has_value());
}

// A line whose words hold a line break keeps every word through an edit, of
// another line or of its own; the line is stored on one line.
TEST_F(TranscriptEditSavingTest, anEditKeepsEveryWordOfALineWhoseWordsHoldALineBreak) {
    struct Edit {
        QString from;
        QString to;
        QStringList lines;
    };
    // The expected lines have a blank where the break was, and two blanks after the bracket. The
    // first edit changes a line other than the broken one, the second changes the broken line
    // itself.
    const Edit edits[] = {
        {u"noon"_s, u"one"_s,
         {u"[00:00:00.000 --> 00:00:02.000]  Hello there."_s,
          u"[00:00:02.000 --> 00:00:05.000]  The weather is fine today."_s,
          u"[00:00:05.000 --> 00:00:07.500]  We meet at one."_s}},
        {u"fine"_s, u"lovely"_s,
         {u"[00:00:00.000 --> 00:00:02.000]  Hello there."_s,
          u"[00:00:02.000 --> 00:00:05.000]  The weather is lovely today."_s,
          u"[00:00:05.000 --> 00:00:07.500]  We meet at noon."_s}},
    };
    // Notes are appended mark by mark, with both edits for each mark. The loop below relies on
    // this order to find its way back: with two edits, note 3 belongs to mark 3 / 2 = 1 and edit 3
    // % 2 = 1.
    QList<std::shared_ptr<Message>> made;
    for (const TimedLineBreaks::Mark& mark : TimedLineBreaks::marks()) {
        for (std::size_t e = 0; e < std::size(edits); ++e) {
            const QString raw = u"Hello there. The weather"_s + mark.text + u"is fine today. We meet at noon."_s;
            const QString timed = u"[00:00:00.000 --> 00:00:02.000]  Hello there.\n"
                                  u"[00:00:02.000 --> 00:00:05.000]  The weather"_s +
                                  mark.text + u"is fine today.\n[00:00:05.000 --> 00:00:07.500]  We meet at noon.\n"_s;
            made.append(makeNote());
            made.last()->setRawText(raw);
            made.last()->setText(raw);
            made.last()->setRawTimestampedText(timed);
            made.last()->setTimestampedText(timed);
        }
    }
    const QList<std::shared_ptr<Message>> notes = load(made);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Edit& edit = edits[i % std::size(edits)];
        SCOPED_TRACE(std::string(TimedLineBreaks::marks()[i / std::size(edits)].name) + " " + edit.to.toStdString());
        // Works on a copy of the note's text, so the note is unchanged until the save. The words
        // "noon" and "fine" occur once each, so one place changes and the line break stays in the
        // edited text.
        const QString edited = QString(notes[i]->text()).replace(edit.from, edit.to);
        ASSERT_TRUE(state->library().saveTranscriptEdit(*notes[i], edited, std::nullopt, std::nullopt));
        EXPECT_EQ(notes[i]->text(), edited);
        EXPECT_EQ(lines(notes[i]->timestampedText()), edit.lines);
        // Only the shown lines are joined onto one line; the raw ones keep their break exactly as
        // they were made.
        EXPECT_EQ(notes[i]->rawTimestampedText(), made[i]->rawTimestampedText());
    }
}

TEST_F(TranscriptEditSavingTest, editsThatComeToNoEditRemoveOneAndAskNothingOfANoteWithout) {
    struct Case {
        const char* name;
        std::optional<QString> edit;
    };
    // Three forms of no edit: no value, text of nothing but white space (with a Unicode line
    // separator among it), and text that equals the raw text once trimmed.
    const QList<Case> cases{{"absent", std::nullopt},
                            {"blanks and line breaks", u" \n\t \u2028 "_s},
                            {"the raw text, padded", u"\n"_s + kRawText + u"  "_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> plain = makeNote();
        const std::shared_ptr<Message> edited = makeNote();
        edited->setEditedText(kOneWordEdit);
        edited->setText(kOneWordEdit);
        const QList<std::shared_ptr<Message>> notes = load({plain, edited});
        // Taken before either save. The plain note goes first, because removing the other note's
        // edit does change the index and would spoil the comparison.
        const QByteArray index = indexBytes();

        // Nothing to do counts as success, not as a refusal: the answer is true although the index
        // keeps its bytes.
        EXPECT_TRUE(state->library().saveTranscriptEdit(*notes[0], c.edit));
        EXPECT_EQ(indexBytes(), index) << "nothing to store saves nothing";
        EXPECT_EQ(notes[0]->text(), kRawText);

        EXPECT_TRUE(state->library().saveTranscriptEdit(*notes[1], c.edit));
        EXPECT_FALSE(notes[1]->editedText().has_value());
        EXPECT_EQ(notes[1]->text(), kRawText);
        EXPECT_EQ(notes[1]->timestampedText(), kStoredLines) << "no edit shows the engine's own lines";
        ASSERT_TRUE(onDisk(notes[1]->id()));
        EXPECT_FALSE(onDisk(notes[1]->id())->editedText().has_value());
    }
}

TEST_F(TranscriptEditSavingTest, theSameEditTwiceSavesOnce) {
    const std::shared_ptr<Message> note = loadOne(makeNote());
    ASSERT_TRUE(state->library().saveTranscriptEdit(*note, kOneWordEdit));
    const QByteArray index = indexBytes();
    const QJsonObject fields = messageRowJson(*note);

    // The added line break shows that the comparison is made after trimming. Without the early way
    // out, a repeated save could rewrite the index or touch other fields of the row, and both are
    // compared here.
    EXPECT_TRUE(state->library().saveTranscriptEdit(*note, kOneWordEdit + u"\n"_s));
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(messageRowJson(*note), fields);
}

TEST_F(TranscriptEditSavingTest, notesThatCannotTakeTheEditAreRefusedUnchanged) {
    const std::shared_ptr<Message> binned = makeNote();
    binned->setIsDeleted(true);
    binned->setDeletedAt(1'772'355'000.0);
    const std::shared_ptr<Message> meeting = makeNote(MessageSourceType::meeting);
    const std::shared_ptr<Message> unlisted = makeNote();
    const std::shared_ptr<Message> live = makeNote();
    // The object of a list since reloaded: same id, not the listed note.
    const std::shared_ptr<Message> stale = load({binned, meeting, live})[2];
    // The second load has to follow the first: it is what turns the object kept above into a stale
    // copy. The cases then use the notes of this second list.
    const QList<std::shared_ptr<Message>> notes = load({binned, meeting, live});
    const QByteArray index = indexBytes();

    struct Case {
        const char* name;
        Message& note;
        std::optional<LibraryState::ReplacementTimeline> splice;
    };
    // The meeting is refused because of the splice alone; further down, meeting edits without one
    // are accepted. The other three are refused for where the note stands, whatever the edit is.
    const QList<Case> cases{
        {"in the Recycle Bin", *notes[0], std::nullopt},
        {"not in the library", *unlisted, std::nullopt},
        {"a meeting's sentence splice", *notes[1], LibraryState::ReplacementTimeline{kStoredLines}},
        {"a stale copy of a listed note", *stale, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each case, so the whole row is compared and not just the text, and a
        // half-applied edit would show up.
        const QJsonObject before = messageRowJson(c.note);
        EXPECT_FALSE(state->library().saveTranscriptEdit(c.note, kOneWordEdit, c.splice, kFineRange));
        EXPECT_EQ(messageRowJson(c.note), before);
    }
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(ownTaggedLines(), QStringList());
    // Shows that the refusal comes before the manifest is asked. A commit made first would leave
    // the meeting's manifest with an edit that the note does not have.
    EXPECT_TRUE(manifests.commits.isEmpty());
}

TEST_F(TranscriptEditSavingTest, aNoteWithoutTimedLinesTakesTheEditAsItsText) {
    // Absent and empty timed text are separate values of the optional, and both must count as
    // having no lines to patch.
    for (const std::optional<QString>& timed : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(timed ? "empty" : "absent");
        const std::shared_ptr<Message> made = makeNote();
        made->setRawTimestampedText(timed);
        made->setTimestampedText(timed);
        const std::shared_ptr<Message> note = loadOne(made);

        ASSERT_TRUE(state->library().saveTranscriptEdit(*note, kOneWordEdit, std::nullopt, kFineRange));
        EXPECT_EQ(note->text(), kOneWordEdit);
        EXPECT_EQ(note->editedText(), kOneWordEdit);
        EXPECT_EQ(ownTaggedLines(), QStringList()) << "no patch was tried, so none was given up";
        log.clear();
    }
}

TEST_F(TranscriptEditSavingTest, aPatchThatCannotBeMadeRebuildsTheLinesFromTheProjection) {
    // Timed lines that no longer lie in the text shown: the patch has nothing
    // to place, and the lines come again from the engine's own.
    const std::shared_ptr<Message> made = makeNote();
    // Only the shown lines are replaced. The raw timed lines still hold the three sentences, and
    // the rebuild takes its times and line breaks from them.
    made->setTimestampedText(u"[00:00:00.000 --> 00:00:07.500]  Words of another text.\n"_s);
    const std::shared_ptr<Message> note = loadOne(made);

    ASSERT_TRUE(state->library().saveTranscriptEdit(*note, kOneWordEdit, std::nullopt, kFineRange));

    EXPECT_EQ(ownTaggedLines(), QStringList{u"[Projection] timeline rebuilt from the transcript"_s});
    EXPECT_EQ(note->text(), kOneWordEdit);
    // One blank after the bracket marks these lines as rebuilt, including the two whose words did
    // not change.
    EXPECT_EQ(lines(note->timestampedText()),
              (QStringList{u"[00:00:00.000 --> 00:00:02.000] Hello there."_s,
                           u"[00:00:02.000 --> 00:00:05.000] The weather is lovely today."_s,
                           u"[00:00:05.000 --> 00:00:07.500] We meet at noon."_s}));
}

TEST_F(TranscriptEditSavingTest, legacyCorrectionsAreLoggedOnEverySaveAndTheLinesAlwaysRebuilt) {
    const std::shared_ptr<Message> made = makeNote();
    // One turn from 0 to 7.5 seconds spans the three timed lines, so the whole note belongs to
    // speaker A before corrections.
    made->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"A"_s, 0, 7.5}});
    made->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{correction(u"aligned:3"_s, u"B"_s)});
    const std::shared_ptr<Message> note = loadOne(made);

    // Two different edits are needed: the same edit again would return early as already stored,
    // and the second save would log nothing.
    for (const QString& edit : {kOneWordEdit, u"Hello there. The weather is grand today. We meet at noon."_s}) {
        log.clear();
        ASSERT_TRUE(state->library().saveTranscriptEdit(*note, edit, std::nullopt, kFineRange));
        EXPECT_EQ(ownTaggedLines(),
                  QStringList{u"[Projection] corrections made on DMG <= 1.6.7: saved as on DMG 1.6.8"_s});
        // Guards the loop below, which would pass without checking anything if the save had left
        // no timed lines.
        ASSERT_FALSE(lines(note->timestampedText()).isEmpty());
        for (const QString& line : lines(note->timestampedText()))
            EXPECT_FALSE(line.contains(u"]  "_s)) << "rebuilt, not patched: " << line.toStdString();
    }
}

TEST_F(TranscriptEditSavingTest, speakerViewSplicesAreStoredAsThePatchOrByLineCount) {
    const QString splicedLines = u"[00:00:00.000 --> 00:00:02.000]  Hello there.\n"
                                 u"[00:00:02.000 --> 00:00:05.000]  The weather is lovely today.\n"
                                 u"[00:00:05.000 --> 00:00:07.500]  We meet at noon.\n"_s;
    const QString oneLineMore = splicedLines + u"[00:00:07.500 --> 00:00:08.000]  Extra.\n"_s;
    const QString spliceLog = u"[Projection] speaker-view sentence edit: the one-line splice is stored"_s;
    const QString refusedLog =
        u"[Projection] speaker-view sentence edit: the splice would change the timeline's line count; not saved"_s;
    // The range decides whether a patch is tried, and the splice is what is stored otherwise. The
    // splice text is itself optional: a splice without text is still a splice, one with no lines,
    // and differs from passing no splice at all.
    struct Case {
        const char* name;
        std::optional<CharacterRange> range;
        std::optional<QString> splice;
        bool stored;
        QStringList log;
        // The timed lines afterwards; empty: as before.
        std::optional<QString> timed;
    };
    // The stored timeline has three lines. A splice of three is accepted, while one of four, or
    // one without text that counts as zero, is refused, so that a sentence edit cannot add or lose
    // lines.
    const QList<Case> cases{
        // The patch keeps the lines outside the sentence, so it wins and no splice is logged.
        {"patch kept the other lines", kFineRange, splicedLines, true, {}, std::nullopt},
        {"no range: the splice, quietly", std::nullopt, splicedLines, true, {}, splicedLines},
        {"a negative range counts as none", CharacterRange{-4, 2}, splicedLines, true, {}, splicedLines},
        {"an inverted range counts as none", CharacterRange{30, 10}, splicedLines, true, {}, splicedLines},
        {"line count differs", std::nullopt, oneLineMore, false, {refusedLog}, std::nullopt},
        {"no text reads as an empty timeline", std::nullopt, std::nullopt, false, {refusedLog}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::shared_ptr<Message> made = makeNote();
        made->setTranslatedText(u"Hallo."_s);
        // This kind of key does not set off the handling of old corrections: the first case is
        // still patched and logs no line about them.
        made->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{correction(u"speaker:A"_s, u"B"_s)});
        const std::shared_ptr<Message> note = loadOne(made);
        const QJsonObject before = messageRowJson(*note);
        const QByteArray index = indexBytes();

        EXPECT_EQ(state->library().saveTranscriptEdit(*note, kOneWordEdit, LibraryState::ReplacementTimeline{c.splice}, c.range),
                  c.stored);
        EXPECT_EQ(ownTaggedLines(), c.log);
        // An absent range compares unequal to a value, so a patch is expected in the first case
        // only. The negative and the inverted range must not start one either.
        EXPECT_EQ(patched(), c.range == kFineRange) << "the patch, not the splice, where it keeps the other lines";
        if (!c.stored) {
            EXPECT_EQ(messageRowJson(*note), before) << "text, edit, lines, translation and corrections as before";
            EXPECT_EQ(indexBytes(), index);
            continue;
        }
        EXPECT_EQ(note->editedText(), kOneWordEdit);
        EXPECT_EQ(note->text(), kOneWordEdit);
        // The patched case gives no timeline of its own and is compared with the splice, because
        // patch and splice produce the same text here. Which of the two was used shows only in the
        // log.
        EXPECT_EQ(note->timestampedText(), c.timed.value_or(splicedLines));
        EXPECT_FALSE(note->translatedText().has_value());
    }

    // With a range but no stored lines at all, the splice is the timeline.
    log.clear();
    // The raw timed lines stay; only the shown ones are absent. With no shown lines there is no
    // count to keep, so the four-line splice that was refused above is stored, and this time the
    // log says so.
    const std::shared_ptr<Message> made = makeNote();
    made->setTimestampedText(std::nullopt);
    const std::shared_ptr<Message> bare = loadOne(made);
    ASSERT_TRUE(state->library().saveTranscriptEdit(*bare, kOneWordEdit, LibraryState::ReplacementTimeline{oneLineMore},
                                          kFineRange));
    EXPECT_EQ(ownTaggedLines(), QStringList{spliceLog});
    EXPECT_EQ(bare->timestampedText(), oneLineMore);
}

TEST_F(TranscriptEditSavingTest, linesTypedIntoAMovedSentenceTakeItsSpeaker) {
    const std::shared_ptr<Message> made = makeNote();
    made->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"A"_s, 0, 7.5}});
    made->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{correction(u"aligned2:line-1"_s, u"B"_s)});
    const std::shared_ptr<Message> note = loadOne(made);
    // Before: the middle line moved from A to B. After: a new piece inside it.
    // (The stored lines come back from the patch with the edited line only changed.)
    harness.speakerAlignment.blocksByTimedText = {
        {kStoredLines, {block(0, u"A"_s, u"A"_s, u"aligned2:line-0"_s, 0, 2),
                        block(1, u"B"_s, u"A"_s, u"aligned2:line-1"_s, 2, 5),
                        block(2, u"A"_s, u"A"_s, u"aligned2:line-2"_s, 5, 7.5)}},
    };
    // Used for timed text other than the stored lines, here the text after the edit. The new block
    // from 3 to 4 seconds lies inside the moved block from 2 to 5, and without a correction it
    // would be shown as A in the middle of B's sentence.
    harness.speakerAlignment.blocksOtherwise = {block(0, u"A"_s, u"A"_s, u"aligned2:line-0"_s, 0, 2),
                                                block(1, u"B"_s, u"A"_s, u"aligned2:line-1"_s, 2, 5),
                                                block(2, u"A"_s, u"A"_s, u"aligned2:new"_s, 3, 4),
                                                block(3, u"A"_s, u"A"_s, u"aligned2:line-2"_s, 5, 7.5)};

    ASSERT_TRUE(state->library().saveTranscriptEdit(*note, kOneWordEdit, std::nullopt, kFineRange));

    EXPECT_EQ(ownTaggedLines(),
              QStringList{u"[SpeakerEdit] text edit: 1 added line(s) take the speaker of the sentence they were "
                          u"typed into"_s});
    ASSERT_TRUE(note->speakerLabelOverrides());
    // The carried speaker is stored as a correction under the new block's own key, so it lasts
    // beyond this projection and has to reach the disk with the edit.
    EXPECT_TRUE(note->speakerLabelOverrides()->contains(correction(u"aligned2:new"_s, u"B"_s)));
    ASSERT_TRUE(onDisk(note->id()));
    EXPECT_EQ(onDisk(note->id())->speakerLabelOverrides(), note->speakerLabelOverrides());
}

// A save that fails puts every field back, writes nothing, keeps the cache and
// leaves the next projection as it was, on each way of keeping the lines.
TEST_F(TranscriptEditSavingTest, aFailedSaveLeavesTheNoteTheIndexAndTheCacheAsTheyWere) {
    const QString splicedLines = u"[00:00:00.000 --> 00:00:02.000]  Hello there.\n"
                                 u"[00:00:02.000 --> 00:00:05.000]  The weather is lovely today.\n"
                                 u"[00:00:05.000 --> 00:00:07.500]  We meet at noon.\n"_s;
    struct Case {
        const char* name;
        MessageSourceType type;
        std::optional<QString> edit;
        std::optional<LibraryState::ReplacementTimeline> splice;
        std::optional<CharacterRange> range;
        // Timed lines that the text shown no longer holds: no patch.
        bool strayLines = false;
    };
    // One case for each way the lines can be settled, because each changes different fields before
    // the write and all of them have to be put back. The last case sets no manifest outcome and
    // uses the one the fake already has.
    const QList<Case> cases{
        {"patch with a speaker carry", MessageSourceType::recorded, kOneWordEdit, std::nullopt, kFineRange},
        {"rebuild with a dropped correction", MessageSourceType::recorded, kOneWordEdit, std::nullopt, kFineRange,
         true},
        {"splice", MessageSourceType::recorded, kOneWordEdit, LibraryState::ReplacementTimeline{splicedLines},
         std::nullopt},
        {"meeting without a manifest", MessageSourceType::meeting, kOneWordEdit, std::nullopt, std::nullopt},
    };
    for (const Save way : kBothSaves)
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(way));
        SCOPED_TRACE(c.name);
        log.clear();
        const std::shared_ptr<Message> made = makeNote(c.type);
        made->setTranslatedText(u"Hallo."_s);
        made->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"A"_s, 0, 7.5}});
        // The first correction is the move that typed lines can inherit; the second has a key the
        // fake reports as shadowed, so there is something to drop on the paths that do not carry a
        // speaker.
        made->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{correction(u"aligned2:line-1"_s, u"B"_s),
                                                                   correction(u"aligned2:shadowed"_s, u"A"_s)});
        if (c.strayLines)
            made->setTimestampedText(u"[00:00:00.000 --> 00:00:07.500]  Words of another text.\n"_s);
        if (c.type == MessageSourceType::meeting) {
            made->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
            made->setSpeakerNames(QMap<QString, QString>{{u"A"_s, u"Ana"_s}});
        }
        const std::shared_ptr<Message> note = loadOne(made);
        // The receipt is put on the loaded note, after loading, and is checked by itself after the
        // failed save.
        if (c.type == MessageSourceType::meeting) {
            DiarizationRunReceipt receipt;
            receipt.schemaVersion = DiarizationRunReceipt::kSchemaVersion.toString();
            receipt.operationID = QUuid::createUuid();
            receipt.sourceType = u"meeting"_s;
            note->setDiarizationRunReceipt(receipt);
        }
        harness.speakerAlignment.shadowedKeys = {u"aligned2:shadowed"_s};
        harness.speakerAlignment.blocksByTimedText = {
            {kStoredLines, {block(0, u"B"_s, u"A"_s, u"aligned2:line-1"_s, 0, 5)}}};
        // After a patch there is one more block, from 1 to 2 seconds, inside the moved one from 0
        // to 5. This is what makes the patch case carry a speaker and so change the corrections
        // before the write fails.
        harness.speakerAlignment.blocksOtherwise = {block(0, u"B"_s, u"A"_s, u"aligned2:line-1"_s, 0, 5),
                                                    block(1, u"A"_s, u"A"_s, u"aligned2:typed"_s, 1, 2)};
        const QJsonObject before = messageRowJson(*note);
        const QByteArray index = indexBytes();
        // Both snapshots and this projection must be taken before the failing save, as they are
        // what the note, the index and the cache are held against.
        const DisplayProjection projection = state->library().displayProjection(*note);
        const QUuid gone = QUuid::createUuid();
        // An entry for an id that no loaded note has, the kind that pruning would remove. It must
        // still be there after the failure.
        state->library().projectionCache.insert(gone, ProjectionCacheKey{}, DisplayProjection{});

        // Cleared right before the save, so that requests made while loading or projecting do not
        // count as the save's own.
        harness.speakerAlignment.dropAskedFor.clear();
        failNextSave();
        EXPECT_FALSE(saveEdit(way, note, c.edit, c.splice, c.range));
        // The overrides changed before the save failed: carried on the patch,
        // a shadowed correction dropped on every other path.
        const bool carried = ownTaggedLines().contains(
            u"[SpeakerEdit] text edit: 1 added line(s) take the speaker of the sentence they were typed into"_s);
        // True for the first case only; the stray lines, the splice and the meeting each rule it
        // out. The next check demands the opposite for dropping, so exactly one of the two happens
        // in each case.
        EXPECT_EQ(carried, !c.strayLines && !c.splice && c.type == MessageSourceType::recorded);
        EXPECT_EQ(!harness.speakerAlignment.dropAskedFor.isEmpty(), !carried);

        EXPECT_EQ(messageRowJson(*note), before);
        EXPECT_EQ(note->speakerLabelOverrides(), made->speakerLabelOverrides());
        EXPECT_EQ(note->diarizationRunReceipt().has_value(), c.type == MessageSourceType::meeting);
        EXPECT_EQ(indexBytes(), index);
        EXPECT_TRUE(state->library().projectionCache.store.contains(gone)) << "a failed save prunes nothing";
        EXPECT_EQ(state->library().displayProjection(*note), projection);
        for (const QString& line : ownTaggedLines())
            EXPECT_FALSE(line.startsWith(u"[MeetingEdit]"_s)) << line.toStdString();
        // Removes faults that the save did not use up, which would otherwise strike the next case
        // while it is being loaded.
        fixture.fileOps.clearFaults();
    }
}

TEST_F(TranscriptEditSavingTest, aMeetingEditGoesThroughItsManifestAndIsRolledBackWhenRefused) {
    struct Case {
        const char* name;
        MeetingManifestEdits::Outcome outcome;
        bool saveFails;
        bool result;
        QStringList log;
    };
    const QString reconciled = u"[MeetingEdit] Manifest saved; Message mirror will be reconciled on next launch"_s;
    // Once the manifest is committed the edit counts as saved, even if the index write fails: the
    // answer is true and the log says that the note will be brought in line later. Without a
    // manifest the index is the only store, so its failure is the edit's failure.
    const QList<Case> cases{
        {"no manifest, saved", MeetingManifestEdits::Outcome::noManifest, false, true, {}},
        {"no manifest, save fails", MeetingManifestEdits::Outcome::noManifest, true, false, {}},
        {"committed, saved", MeetingManifestEdits::Outcome::committed, false, true, {}},
        {"committed, save fails", MeetingManifestEdits::Outcome::committed, true, true, {reconciled}},
        {"refused", MeetingManifestEdits::Outcome::refused, false, false, {}},
    };
    for (const Save way : kBothSaves)
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(way));
        SCOPED_TRACE(c.name);
        log.clear();
        manifests.commits.clear();
        manifests.outcome = c.outcome;
        const std::shared_ptr<Message> made = makeNote(MessageSourceType::meeting);
        made->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
        made->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"A"_s, 0, 7.5}});
        const std::shared_ptr<Message> note = loadOne(made);
        const QJsonObject before = messageRowJson(*note);
        if (c.saveFails)
            failNextSave();

        EXPECT_EQ(saveEdit(way, note, kOneWordEdit), c.result);

        EXPECT_EQ(ownTaggedLines(), c.log);
        // Exactly one commit is tried whatever the outcome. The fake also records the note's text
        // at that moment, which shows that the edit is applied first and has to be undone on a
        // refusal.
        ASSERT_EQ(manifests.commits.size(), 1);
        EXPECT_EQ(manifests.commits[0].edit, kOneWordEdit);
        EXPECT_EQ(manifests.commits[0].textAtCommit, kOneWordEdit) << "the note holds the edit when it is committed";
        EXPECT_EQ(manifests.commits[0].projection.displayText, kOneWordEdit);
        if (c.result && c.outcome == MeetingManifestEdits::Outcome::noManifest) {
            EXPECT_EQ(note->editedText(), kOneWordEdit);
            EXPECT_FALSE(note->speakerTurns().has_value()) << "the edit resets the meeting's speakers";
            EXPECT_FALSE(note->speakerSegments().has_value());
        }
        // Covers both ways to fail, a refused manifest and a failed index write without one. The
        // speaker fields that the edit had reset must be back as well.
        if (!c.result) {
            EXPECT_EQ(messageRowJson(*note), before);
        }
        fixture.fileOps.clearFaults();
    }
}

// An awaited edit is in the note at once and answers once the index holds
// it; its failure puts back only what it wrote, so a second edit made while
// the first save was awaited stays, and is what the index then holds.
TEST_F(TranscriptEditSavingTest, aSecondEditWhileTheFirstSaveIsAwaitedOutlivesTheFirstsFailure) {
    const QString secondEdit = u"Hello there. The weather is lovely today. We meet at one."_s;
    const std::shared_ptr<Message> note = loadOne(makeNote());
    // The first save uses up both queued faults with its write and the fallback, so the second
    // save finds none and succeeds.
    failNextSave();
    // A write that failed at once would answer before the test looked.
    fixture.fileOps.holdOtherThreads();

    RunningTask<bool> first(state->library().saveTranscriptEditAwaited(note, kOneWordEdit, std::nullopt, kFineRange));
    EXPECT_FALSE(first.done()) << "the answer waits for the index";
    EXPECT_EQ(note->editedText(), kOneWordEdit);
    EXPECT_EQ(note->text(), kOneWordEdit);
    // Must start before the held threads are released: only then is the first save still undecided
    // when the note receives its second edit.
    RunningTask<bool> second(state->library().saveTranscriptEditAwaited(note, secondEdit));
    fixture.fileOps.releaseOtherThreads();

    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_FALSE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_EQ(note->editedText(), secondEdit);
    EXPECT_EQ(note->text(), secondEdit);
    ASSERT_TRUE(onDisk(note->id()));
    EXPECT_EQ(onDisk(note->id())->editedText(), secondEdit);
}

// A quit while an edit's save is awaited writes the edit with the rest of
// the list: the termination flush's blocking save comes after the awaited
// one on the queue and does not take the index for unchanged.
TEST_F(TranscriptEditSavingTest, aQuitWhileAnEditsSaveIsAwaitedStoresTheEdit) {
    const std::shared_ptr<Message> note = loadOne(makeNote());
    // A fast write would answer before the test looked.
    fixture.fileOps.holdOtherThreads();
    RunningTask<bool> editing(state->library().saveTranscriptEditAwaited(note, kOneWordEdit, std::nullopt, kFineRange));
    ASSERT_FALSE(editing.done());
    // Must come before the flush. The flush blocks this thread until its own save has had its turn
    // behind the awaited one, and that cannot finish while the other threads are held.
    fixture.fileOps.releaseOtherThreads();

    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);

    ASSERT_TRUE(onDisk(note->id()));
    EXPECT_EQ(onDisk(note->id())->editedText(), kOneWordEdit);
    // The flush returning does not mean that the awaited task has already given its answer, so the
    // test waits for it.
    ASSERT_TRUE(spinUntil([&] { return editing.done(); }));
    EXPECT_TRUE(editing.result());
    EXPECT_EQ(note->editedText(), kOneWordEdit);
}

TEST(SpliceKeepsUntouchedLines, everyLineOutsideTheEditMustComeBackWhole) {
    // The sentences fill characters 0 to 8, 9 to 20 and 21 to 30, ends exclusive, and the ranges
    // below are built on these borders.
    const QString oldText = u"One two. Three four. Five six."_s;
    const QString stored = u"[00:00:00.000 --> 00:00:01.000] One two.\n"
                           u"[00:00:01.000 --> 00:00:02.000] Three four.\n"
                           u"[00:00:02.000 --> 00:00:03.000] Five six.\n"_s;
    // The empty line between the second and third entry is deliberate: it must not count as a line
    // that changed.
    const QString middleChanged = u"[00:00:00.000 --> 00:00:01.000] One two.\n"
                                  u"[00:00:01.000 --> 00:00:02.000] Three FOUR.\n\n"
                                  u"[00:00:02.000 --> 00:00:03.000] Five six.\n"_s;
    const QString firstChangedToo = u"[00:00:00.000 --> 00:00:01.000] One TWO.\n"
                                    u"[00:00:01.000 --> 00:00:02.000] Three FOUR.\n"
                                    u"[00:00:02.000 --> 00:00:03.000] Five six.\n"_s;
    struct Case {
        const char* name;
        QString patched;
        CharacterRange range;
        bool keeps;
    };
    // A line is untouched when the range shares no character with it. {9, 20} covers the second
    // sentence alone, {4, 20} also reaches into the first, and {9, 21} stops just before the
    // third. {9, 9} covers nothing, so even the line that starts at 9 must come back whole.
    const QList<Case> cases{
        {"only the edited line changed", middleChanged, {9, 20}, true},
        {"a line outside the edit changed", firstChangedToo, {9, 20}, false},
        {"the edit reaches the first line", firstChangedToo, {4, 20}, true},
        {"an edit ending where a line starts leaves it", middleChanged, {9, 21}, true},
        {"an empty edit: every line is untouched", firstChangedToo, {9, 9}, false},
        {"an empty edit and every line kept", stored, {9, 9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryState::spliceKeepsUntouchedLines(c.patched, stored, oldText, c.range), c.keeps);
    }
}
