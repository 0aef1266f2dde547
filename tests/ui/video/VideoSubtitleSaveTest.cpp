// Saving edited cues: which edits count as a change and when the timing is
// the note's own, as tables; the save over the app-wide state on a real
// library store (two objects of one note, one write, speakers kept, no
// vocabulary rule, "No speech detected"), a save refused after another
// commit of the note, and a failed library write that keeps the edit and
// says so.

#include "ui/video/VideoSubtitleEditCommit.h"

#include "fakes/platform/FakeDialogService.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "state/library/imports/ImportLibraryFixture.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Cues = QList<EditableSubtitleSegment>;
using Outcome = VideoSubtitleSaveResult::Outcome;

// Builds a cue list from start, end and text. Every cue gets a fresh random id, so two lists built
// from the same entries never share ids, and an expected match can rest only on texts and times.
Cues cues(std::initializer_list<std::tuple<double, double, QString>> entries) {
    Cues list;
    for (const auto& [start, end, text] : entries)
        list.append({QUuid::createUuid(), text, start, end});
    return list;
}

// The timed text most of these tests store in the note: "Hi" from 1 to 2 s and "there" from 2 to
// 3.5 s, one cue a line. Cue lists built with these times count as having the note's own timing.
const QString kTwoLines = u"[00:00:01.000 --> 00:00:02.000] Hi\n[00:00:02.000 --> 00:00:03.500] there"_s;

// One row of the table: the cues as edited, what the note holds, and whether the pair must count
// as a change.
struct ChangeCase {
    // Becomes the end of the generated test's name, so it has to be unique in the table and made
    // of letters, digits or underscores only.
    const char* name;
    Cues cues;
    std::optional<QString> timestampedText;
    // The note's plain text. The rows with readable timed text leave it empty, though some of them
    // expect no change, so the answer there has to come from the timed text alone.
    QString text;
    bool untimed;
    bool changed;
};

class CueTextChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CueTextChangeTest, ComparesTrimmedComposedTexts) {
    const ChangeCase& c = GetParam();
    EXPECT_EQ(VideoSubtitleEditCommit::hasTextChanges(c.cues, c.timestampedText, c.text, c.untimed), c.changed);
}

// Beyond plain edits, the rows fix the edge cases: blanks around a cue and moved times are no
// change, a missing cue is one. "composedAlike" sets a single-character é against e plus a
// combining accent, which must compare equal. In the last row the timed text has no stamps to
// parse, so "hello" and "world" are joined with a space and compared with the plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, CueTextChangeTest,
    ::testing::Values(
        ChangeCase{"sameTexts", cues({{1, 2, u"Hi"_s}, {2, 3.5, u"there"_s}}), kTwoLines, {}, false, false},
        ChangeCase{"onlyBlanksAround", cues({{1, 2, u"  Hi\n"_s}, {2, 3.5, u"there "_s}}), kTwoLines, {}, false, false},
        ChangeCase{"timesPlayNoPart", cues({{0, 9, u"Hi"_s}, {9, 10, u"there"_s}}), kTwoLines, {}, false, false},
        ChangeCase{"oneEdited", cues({{1, 2, u"Hi"_s}, {2, 3.5, u"you"_s}}), kTwoLines, {}, false, true},
        ChangeCase{"oneFewer", cues({{1, 2, u"Hi"_s}}), kTwoLines, {}, false, true},
        ChangeCase{"composedAlike", cues({{0, 1, u"caf\u00e9"_s}}), u"[00:00:00.000 --> 00:00:01.000] cafe\u0301"_s,
                   {}, false, false},
        ChangeCase{"untimedSame", cues({{0, 42.3, u"hello world"_s}}), {}, u"  hello world\n"_s, true, false},
        ChangeCase{"untimedEdited", cues({{0, 42.3, u"hello there"_s}}), {}, u"hello world"_s, true, true},
        ChangeCase{"unparsedTimedTextByPlainText", cues({{0, 1, u"hello"_s}, {1, 2, u"world"_s}}),
                   u"no stamps here"_s, u"hello world"_s, false, false}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The stored start is 1.000 s. A cue at 1.0004 is 0.4 ms away and still matches, while 1.0006 is
// 0.6 ms away and does not. Stamps hold whole milliseconds, so a smaller difference can come from
// rounding alone.
TEST(CueTimingTest, MatchesWithinHalfAMillisecond) {
    const Cues same = cues({{1.0004, 2, u"a"_s}, {2, 3.5, u"b"_s}});
    EXPECT_TRUE(VideoSubtitleEditCommit::timingMatchesNote(same, kTwoLines, false));
    // The same cues that matched above: the untimed flag alone rules a match out, whatever the
    // times are.
    EXPECT_FALSE(VideoSubtitleEditCommit::timingMatchesNote(same, kTwoLines, true));
    EXPECT_FALSE(VideoSubtitleEditCommit::timingMatchesNote(same, std::nullopt, false));
    EXPECT_FALSE(VideoSubtitleEditCommit::timingMatchesNote(cues({{1.0006, 2, u"a"_s}, {2, 3.5, u"b"_s}}), kTwoLines,
                                                            false));
    EXPECT_FALSE(VideoSubtitleEditCommit::timingMatchesNote(cues({{1, 2, u"a"_s}}), kTwoLines, false));
    // Every ordered comparison with NaN is false, so a check that only looked for a difference
    // above the limit would let this end time through as a match.
    EXPECT_FALSE(
        VideoSubtitleEditCommit::timingMatchesNote(cues({{1, std::nan(""), u"a"_s}, {2, 3.5, u"b"_s}}), kTwoLines, false));
    EXPECT_FALSE(VideoSubtitleEditCommit::timingMatchesNote({}, u""_s, false));
}

// The save over the app-wide state on a real library store; the page holds
// its own object of the note. The user's vocabulary would turn "you" into
// "YOU", which an edited subtitle must not undergo.
class VideoSubtitleSaveTest : public ImportLibraryTest {
protected:
    // Puts one note into the library and gives the page a second object of it. Each test calls
    // this before save(), which needs the page object and its generation.
    void show(const QString& text, const std::optional<QString>& timed, bool withSpeakers, bool withReceipt) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-31 09:00"_s, 1'798'707'600.0,
                                              MessageSourceType::imported, u"talk.mp4"_s);
        note->setRawText(text);
        note->setText(text);
        note->setRawTimestampedText(timed);
        note->setTimestampedText(timed);
        // Present only so that a test can see a committed save remove it: a translation of the old
        // words no longer fits the edited ones.
        note->setTranslatedText(u"Hallo da"_s);
        if (withSpeakers) {
            // The turns cover the same spans as the two cues of kTwoLines, and only S1 has a name.
            note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 1, 2},
                                                     {QUuid::createUuid(), u"S2"_s, 2, 3.5}});
            note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
        }
        if (withReceipt) {
            DiarizationRunReceipt receipt;
            receipt.operationID = QUuid::createUuid();
            receipt.generation = 3;
            note->setDiarizationRunReceipt(receipt);
        }
        live = loadOne(note);
        // A round trip through the stored row gives an object of its own with the same id, so a
        // change made to one object does not show in the other unless the save updates both.
        page = std::shared_ptr<Message>(messageFromRow(messageRowJson(*live), fixture.clock));
        generation = page->transcriptionCommitGeneration();
    }

    // Runs the save as the page would and, only when it committed, waits for the library write
    // too. The counts in writes, stored and alertsBeforeTheAnswer belong to that run.
    VideoSubtitleSaveResult save(const Cues& segments, bool untimed = false) {
        VideoSubtitleSaveRequest request{segments, untimed, page, generation, u"draft"_s, u"start"_s,
                                         EditCommitOccasion::save};
        // Taken after show(), so the renames made while loading the note are not counted as the
        // save's.
        const int writesBefore = fixture.fileOps.count(FileOps::Op::rename);
        const VideoSubtitleSaveResult result =
            saveEditedCues({*state, commit, {dialogs, nullptr, nullptr, {}}, [this] { ++searches; }}, request);
        // Clears the answer of an earlier save, so stored has a value only if this one reached the
        // write.
        stored.reset();
        if (result.outcome == Outcome::committed) {
            // Read between the commit in memory and the write's answer; an alert counted here
            // would have come too early.
            alertsBeforeTheAnswer = dialogs.count();
            stored = runTask(storeEditedCues(state.get(), dialogs));
        }
        writes = fixture.fileOps.count(FileOps::Op::rename) - writesBefore;
        return result;
    }

    FakeDialogService dialogs;
    MessageCommit commit{fixture.clock, TranscriptionStatusRules::shared(), [] {
                             return QList<VocabularyReplacementRule>{{QUuid::createUuid(), u"you"_s, u"YOU"_s}};
                         }};
    std::shared_ptr<Message> live;
    std::shared_ptr<Message> page;
    // The commit count the page's cues were read at, sent with each request. save() does not
    // advance it, so a test that saves again after a commit sets it from the result.
    quint64 generation = 0;
    // Counts the calls of the save's callback and adds up over several saves, unlike writes, which
    // covers the last one only.
    int searches = 0;
    int writes = 0;
    // The answer of the write a committed save awaited, and the alerts
    // shown before it came.
    std::optional<bool> stored;
    qsizetype alertsBeforeTheAnswer = 0;
};

TEST_F(VideoSubtitleSaveTest, AnEditedCueRewritesBothObjectsKeepsSpeakersAndWritesOnce) {
    show(u"Hi there"_s, kTwoLines, true, true);
    const auto turns = page->speakerTurns();
    const auto names = page->speakerNames();
    const auto receipt = page->diarizationRunReceipt();
    // Only the second text differs and both spans are the note's own, which is why the speaker
    // turns, names and receipt checked below survive.
    const VideoSubtitleSaveResult result = save(cues({{1, 2, u"Hi"_s}, {2, 3.5, u"you"_s}}));
    EXPECT_EQ(result.outcome, Outcome::committed);
    EXPECT_EQ(result.transcriptionCommitGeneration, generation + 1);
    // Both objects went out in one write of the index.
    EXPECT_EQ(writes, 1);
    const QString expectedTimed = u"[00:00:01.000 --> 00:00:02.000] Hi\n[00:00:02.000 --> 00:00:03.500] you"_s;
    // The third object is read back from the disk, so the loop covers the page, the library and
    // the stored index alike.
    for (const std::shared_ptr<Message>& note : {page, live, onDisk(live->id())}) {
        EXPECT_EQ(note->text(), u"Hi you"_s);
        EXPECT_EQ(note->rawText(), u"Hi you"_s);
        EXPECT_EQ(note->timestampedText(), expectedTimed);
        EXPECT_EQ(note->rawTimestampedText(), expectedTimed);
        EXPECT_EQ(note->speakerTurns(), turns);
        EXPECT_EQ(note->speakerNames(), names);
        EXPECT_EQ(note->diarizationRunReceipt(), receipt);
        EXPECT_TRUE(note->hasSubtitleEditorEdits());
        EXPECT_EQ(note->translatedText(), std::nullopt);
        EXPECT_EQ(note->editedText(), std::nullopt);
        EXPECT_EQ(note->transcriptReplacementReceipt(), std::nullopt);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    }
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(dialogs.count(), 0);

    // A second save of the same list finds nothing to write.
    generation = result.transcriptionCommitGeneration;
    EXPECT_EQ(save(cues({{1, 2, u"Hi"_s}, {2, 3.5, u"you "_s}})).outcome, Outcome::nothingChanged);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(ownLines().contains(u"[SubtitleEditor] save: no cue text changed — nothing written"_s));
}

TEST_F(VideoSubtitleSaveTest, EmptyOrUnchangedListsWriteNothing) {
    show(u"Hi there"_s, kTwoLines, false, false);
    // An empty list does not clear the transcript; it counts as no change.
    EXPECT_EQ(save({}).outcome, Outcome::nothingChanged);
    EXPECT_EQ(save(cues({{1, 2, u" Hi"_s}, {2, 3.5, u"there\n"_s}})).outcome, Outcome::nothingChanged);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(page->text(), u"Hi there"_s);
    EXPECT_FALSE(page->hasSubtitleEditorEdits());
}

TEST_F(VideoSubtitleSaveTest, AReceiptAloneIsDroppedAndNewTimingDropsSpeakers) {
    show(u"Hi there"_s, kTwoLines, false, true);
    EXPECT_EQ(save(cues({{1, 2, u"Hi"_s}, {2, 3.5, u"you"_s}})).outcome, Outcome::committed);
    // The timing still matches here, yet the receipt goes, because the note has no speaker turns
    // for it to belong to.
    EXPECT_EQ(page->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(live->diarizationRunReceipt(), std::nullopt);
}

TEST_F(VideoSubtitleSaveTest, TheUntimedFallbackBecomesOneTimedCue) {
    show(u"hello world"_s, std::nullopt, true, true);
    // The span from 0 to 42.3 s is not taken from any stamps in the note, so the speaker data
    // cannot be matched to it and is dropped.
    EXPECT_EQ(save(cues({{0, 42.3, u"hello there"_s}}), true).outcome, Outcome::committed);
    EXPECT_EQ(page->text(), u"hello there"_s);
    EXPECT_EQ(page->timestampedText(), u"[00:00:00.000 --> 00:00:42.300] hello there"_s);
    EXPECT_EQ(page->speakerTurns(), std::nullopt);
    EXPECT_EQ(page->speakerNames(), std::nullopt);
    EXPECT_EQ(page->diarizationRunReceipt(), std::nullopt);
    // Reads the stamp back from the disk: 42.3 is written as 00:00:42.300 and must parse to the
    // same end time, or the cue would shift on reload.
    const Cues reloaded = EditableSubtitleSegment::parseTimestampedSegments(*onDisk(live->id())->timestampedText());
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_DOUBLE_EQ(reloaded.constFirst().endTime, 42.3);
}

TEST_F(VideoSubtitleSaveTest, TheNoSpeechTextSetsTheStatus) {
    show(u"Hi there"_s, kTwoLines, false, false);
    EXPECT_EQ(save(cues({{1, 3.5, u"No speech detected"_s}})).outcome, Outcome::committed);
    EXPECT_EQ(page->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(live->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
}

TEST_F(VideoSubtitleSaveTest, ASaveAfterAnotherCommitOfTheNoteWritesNothing) {
    show(u"Hi there"_s, kTwoLines, false, false);
    // A re-transcription lands while the page shows the old cues.
    const QString fresh = u"[00:00:00.000 --> 00:00:04.000] A new transcript"_s;
    // Only the library's object gets the new transcript. The page's object and the generation sent
    // with the save stay behind, and that difference is what the save must notice.
    commit.applyTranscriptionResult(*live, u"A new transcript"_s, fresh, QList<VocabularyReplacementRule>());
    const VideoSubtitleSaveResult result = save(cues({{1, 2, u"Hi"_s}, {2, 3.5, u"you"_s}}));
    EXPECT_EQ(result.outcome, Outcome::refusedReplacedText);
    // The request's own count comes back, not the newer one, so the page does not take its old
    // cues for current.
    EXPECT_EQ(result.transcriptionCommitGeneration, generation);
    EXPECT_FALSE(result.closeEditor);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(live->timestampedText(), fresh);
    EXPECT_EQ(page->text(), u"Hi there"_s);
    // The alert is not up when the save returns, so the test has to let the event loop run.
    EXPECT_TRUE(spinUntil([&] { return dialogs.count() == 1; }));
    EXPECT_TRUE(dialogs.last().buttons.contains(u"Copy"_s));
}

TEST_F(VideoSubtitleSaveTest, AFailedWriteKeepsTheEditAndSaysItIsNotSaved) {
    show(u"Hi there"_s, kTwoLines, false, false);
    // Fails the next two renames, so a second attempt within the same save would not succeed
    // either.
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    fixture.fileOps.failNext(FileOps::Op::rename, ENOSPC);
    const VideoSubtitleSaveResult result = save(cues({{1, 2, u"Hi"_s}, {2, 3.5, u"you"_s}}));
    // The outcome tells only that both objects changed in memory. Whether the edit reached the
    // disk is known from stored alone.
    EXPECT_EQ(result.outcome, Outcome::committed);
    // An empty optional does not equal false, so this also proves that the write was awaited and
    // answered.
    EXPECT_EQ(stored, false);
    EXPECT_EQ(alertsBeforeTheAnswer, 0) << "the alert waits for the write's answer";
    EXPECT_EQ(page->text(), u"Hi you"_s);
    EXPECT_EQ(live->text(), u"Hi you"_s);
    EXPECT_EQ(onDisk(live->id())->text(), u"Hi there"_s);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Murmurscribe could not save the edited subtitles."_s);
    // The next library save stores the edit.
    ASSERT_TRUE(state->library().saveMessages());
    EXPECT_EQ(onDisk(live->id())->text(), u"Hi you"_s);
}

} // namespace

