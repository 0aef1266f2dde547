/*
 * Drives the speaker transcript model from outside: a note with timed text and speaker turns goes
 * in, and rows, chips, playback requests and sentence editing are read back. The fixture's show()
 * builds the model, attaches a consistency tester and a recording host, and delivers posted events
 * so that the first rows exist. Later note changes and host requests wait for another turn, which
 * runTurn() stands for. Checks before that call prove that nothing came too early; checks after it
 * prove the result.
 */
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include "ui/speakerview/SpeakerSentenceEditor.h"

#include "library/record/Message.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The whole seconds feed hours, minutes and seconds, and the rest is rounded to milliseconds, all
// padded with zeros: 3661.5 gives 01:01:01.500. Negative input would put minus signs into the
// fields.
QString viewClock(double seconds) {
    const int whole = int(seconds);
    return u"%1:%2:%3.%4"_s.arg(whole / 3600, 2, 10, QChar(u'0'))
        .arg(whole / 60 % 60, 2, 10, QChar(u'0'))
        .arg(whole % 60, 2, 10, QChar(u'0'))
        .arg(int(std::lround((seconds - whole) * 1000)), 3, 10, QChar(u'0'));
}

// Timed lines of `seconds` each from `start`, one sentence per line.
QString viewTimedLines(int count, double start, double seconds, const QString& word = u"Line"_s) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const double from = start + i * seconds;
        lines.append(u"["_s + viewClock(from) + u" --> "_s + viewClock(from + seconds) + u"]  "_s + word + u' ' +
                     QString::number(i) + u'.');
    }
    return lines.join(u'\n');
}

// Keeps what follows the first separator of each line, so plain and timed text hold the same
// sentences in the same order. The separator must match the one viewTimedLines() writes; a line
// without it adds an empty entry.
QString viewPlainText(const QString& timed) {
    QStringList words;
    for (const QString& line : timed.split(u'\n'))
        words.append(line.section(u"]  "_s, 1));
    return words.join(u' ');
}

SpeakerTurn viewTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

struct SpeakerViewFixture : testing::Test {
    std::shared_ptr<Message> makeNote(MessageSourceType type = MessageSourceType::recorded) {
        return std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0, type,
                                         std::nullopt);
    }

    // Twelve two-second lines: S1 for eight, S2 for two, the local user for
    // two.
    std::shared_ptr<Message> threeSpeakerNote() {
        // At two seconds a line the turns cut at 16 s and 20 s: sentences 0 to 7 are S1's, 8 and 9
        // are S2's, 10 and 11 the local user's.
        auto note = makeNote();
        const QString timed = viewTimedLines(12, 0, 2);
        note->setTimestampedText(timed);
        note->setText(viewPlainText(timed));
        note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 16), viewTurn(u"S2"_s, 16, 20),
                                                 viewTurn(u"__mq_me"_s, 20, 24)});
        return note;
    }

    // May be called again within one test. That destroys the model of the call before, so a
    // reference returned earlier must not be used afterwards.
    SpeakerTranscriptViewModel& show(std::shared_ptr<Message> note) {
        model = std::make_unique<SpeakerTranscriptViewModel>(SpeakerTranscriptViewModel::Services{alignment},
                                                             std::move(note));
        // Attached before the model is told that it appeared, so the first insertion is checked
        // too. In Fatal mode an inconsistency ends the test program instead of logging a warning.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setHost({[this](double seconds) { taps.append(seconds); },
                        [this](const QString& id) { follows.append(id); }});
        model->appeared();
        runTurn();
        return *model;
    }

    // Delivers posted events and returns without running an event loop, so the test picks the
    // moment at which deferred work happens.
    static void runTurn() { QCoreApplication::sendPostedEvents(); }

    QStringList rowIds() const {
        QStringList ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids.append(model->data(model->index(r), SpeakerTranscriptViewModel::ChunkIdRole).toString());
        return ids;
    }

    QVariant at(int row, int role) const { return model->data(model->index(row), role); }

    // Declared before the model built with it, so it is destroyed after the model. The tester is
    // declared after the model and goes before it.
    TurnSpeakerAlignment alignment;
    std::unique_ptr<SpeakerTranscriptViewModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QList<double> taps;
    QStringList follows;
};

} // namespace

TEST_F(SpeakerViewFixture, showsRowsPerChunkWithNamesColoursAndChips) {
    auto note = threeSpeakerNote();
    note->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Bea <b>Bold</b>"_s}});
    SpeakerTranscriptViewModel& view = show(note);
    // An id is the block's index, then the row's index within that block. Each of the three turns
    // makes one block of one row here.
    EXPECT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b1-0"_s, u"b2-0"_s}));
    EXPECT_EQ(view.chipSpeakerIDs(), (QStringList{u"S1"_s, u"S2"_s, u"__mq_me"_s}));
    EXPECT_TRUE(view.showsMe());
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::SpeakerNameRole).toString(), u"Speaker 1"_s);
    // A name is text as stored, markup and all.
    EXPECT_EQ(at(1, SpeakerTranscriptViewModel::SpeakerNameRole).toString(), u"Bea <b>Bold</b>"_s);
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::SpeakerColorIndexRole).toInt(), 9);
    EXPECT_EQ(at(2, SpeakerTranscriptViewModel::SpeakerColorIndexRole).toInt(), -2);
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::TopPaddingRole).toInt(), 0);
    EXPECT_EQ(at(1, SpeakerTranscriptViewModel::TopPaddingRole).toInt(), 24);
    EXPECT_EQ(at(1, SpeakerTranscriptViewModel::TimeTextRole).toString(), u"0:16"_s);
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::TextRole).toString(),
              u"Line 0. Line 1. Line 2. Line 3. Line 4. Line 5. Line 6. Line 7."_s);
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::LinksRole).toList().size(), 8);
    EXPECT_EQ(view.timeColumnWidth(), 44);
    EXPECT_EQ(view.rowIndex(u"b2-0"_s), 2);
    EXPECT_EQ(view.rowIndex(u"b9-0"_s), -1);
}

// A note without turns shows nothing; the changes of one turn rebuild once;
// a rename relabels the rows in place.
TEST_F(SpeakerViewFixture, rebuildsOncePerTurnAndRelabelsOnRename) {
    auto note = makeNote();
    const QString timed = viewTimedLines(12, 0, 2);
    note->setTimestampedText(timed);
    note->setText(viewPlainText(timed));
    SpeakerTranscriptViewModel& view = show(note);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_TRUE(view.chipSpeakerIDs().isEmpty());

    QSignalSpy resets(&view, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&view, &QAbstractItemModel::rowsInserted);
    QSignalSpy rows(&view, &SpeakerTranscriptViewModel::rowsChanged);
    // Three setters run before any event is delivered. The rows stay at 0 until the turn, then
    // both blocks arrive in one insertion with one rowsChanged; a rebuild per setter would raise
    // these counts.
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 10)});
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 10), viewTurn(u"S2"_s, 10, 24)});
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{});
    EXPECT_EQ(view.rowCount(), 0);
    runTurn();
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b1-0"_s}));

    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    // A new name leaves the layout alone, so rowsChanged stays at 1. The single dataChanged must
    // list exactly the name role, which lets a view refresh the label and nothing else.
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    runTurn();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{SpeakerTranscriptViewModel::SpeakerNameRole});
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::SpeakerNameRole).toString(), u"Ann"_s);
}

// The rows that stay keep their place: a block opened for editing folds
// its rows into one and they come back when it closes, each as a removal
// or an insertion of just those rows, never a reset that would put the
// list back at its top.
TEST_F(SpeakerViewFixture, aBlockInEditFoldsItsRowsWithoutAReset) {
    auto note = makeNote();
    const QString timed = viewTimedLines(22, 0, 2);
    note->setTimestampedText(timed);
    note->setText(viewPlainText(timed));
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 40), viewTurn(u"S2"_s, 40, 44)});
    SpeakerTranscriptViewModel& view = show(note);
    // Sentences go eight to a row: S1's 20 fill rows of 8, 8 and 4, and S2's two make b1-0.
    ASSERT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b0-1"_s, u"b0-2"_s, u"b1-0"_s}));

    QSignalSpy resets(&view, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&view, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&view, &QAbstractItemModel::rowsInserted);
    // Sentence 10 lies in the middle row, b0-1, yet b0-0 is the row that remains. Rows 1 and 2
    // leave in one removal, and b1-0 moves from row 3 to row 1.
    view.setEditingSegmentID(view.blocks().first().segments.at(10).id);
    runTurn();
    EXPECT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b1-0"_s}));
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals.first().at(1).toInt(), 1);
    EXPECT_EQ(removals.first().at(2).toInt(), 2);
    EXPECT_EQ(view.rowIndex(u"b1-0"_s), 1);

    view.setEditingSegmentID(std::nullopt);
    runTurn();
    EXPECT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b0-1"_s, u"b0-2"_s, u"b1-0"_s}));
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts.first().at(1).toInt(), 1);
    EXPECT_EQ(inserts.first().at(2).toInt(), 2);
    EXPECT_EQ(view.rowIndex(u"b1-0"_s), 3);
    EXPECT_EQ(resets.count(), 0);
}

// 420 s of one speaker in a plain note is four blocks; a meeting keeps one.
TEST_F(SpeakerViewFixture, splitsLongBlocksOfPlainNotesOnly) {
    // Both passes use the same text and the same single turn, so the source type alone decides
    // between four blocks and one. The first start and the last end show that the split loses no
    // time at either edge.
    for (const MessageSourceType type : {MessageSourceType::recorded, MessageSourceType::meeting}) {
        SCOPED_TRACE(int(type));
        auto note = makeNote(type);
        const QString timed = viewTimedLines(84, 0, 5);
        note->setTimestampedText(timed);
        note->setText(viewPlainText(timed));
        note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 420)});
        SpeakerTranscriptViewModel& view = show(note);
        EXPECT_EQ(view.blocks().size(), type == MessageSourceType::meeting ? 1 : 4);
        EXPECT_EQ(view.blocks().first().startTime, 0);
        EXPECT_EQ(view.blocks().last().endTime, 420);
    }
}

// Times from an hour on widen the time column.
TEST_F(SpeakerViewFixture, widensTheTimeColumnFromAnHour) {
    auto note = makeNote();
    // The second line starts at exactly 3600 s. That one row is enough to widen the column from
    // the 44 of the first test to 60.
    const QString timed = viewTimedLines(2, 3598, 2);
    note->setTimestampedText(timed);
    note->setText(viewPlainText(timed));
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 3598, 3600), viewTurn(u"S2"_s, 3600, 3602)});
    SpeakerTranscriptViewModel& view = show(note);
    ASSERT_EQ(view.rowCount(), 2);
    EXPECT_EQ(view.timeColumnWidth(), 60);
    EXPECT_EQ(at(1, SpeakerTranscriptViewModel::TimeTextRole).toString(), u"1:00:00"_s);
}

// Following asks the host once per new row, a turn later; a row passed
// within one turn is superseded; pausing asks nothing.
TEST_F(SpeakerViewFixture, followsThePlayingRowOnceItSettles) {
    auto note = makeNote();
    const QString timed = viewTimedLines(20, 0, 2);
    note->setTimestampedText(timed);
    note->setText(viewPlainText(timed));
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 40)});
    SpeakerTranscriptViewModel& view = show(note);
    ASSERT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b0-1"_s, u"b0-2"_s}));
    LogCapture log;
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    // The time is set while paused, then playback starts. Neither call reaches the host by itself;
    // the request for b0-0 comes with the next turn.
    view.setCurrentTime(1);
    view.setPlaying(true);
    EXPECT_TRUE(follows.isEmpty());
    runTurn();
    EXPECT_EQ(follows, QStringList{u"b0-0"_s});
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::PlaybackRangeRole).toMap(),
              (QVariantMap{{u"start"_s, 0}, {u"end"_s, 7}}));

    // Sentence 7 runs from 14 to 16 s and still belongs to the first row, so the host is not asked
    // again.
    view.setCurrentTime(15.5); // last piece of the first row
    runTurn();
    EXPECT_EQ(follows, QStringList{u"b0-0"_s});
    // 16.5 s falls in sentence 8, row b0-1, and 33 s in sentence 16, row b0-2. No event is
    // delivered in between, so the host hears of b0-2 alone and b0-1 leaves a log line.
    view.setCurrentTime(16.5);
    view.setCurrentTime(33);
    runTurn();
    EXPECT_EQ(follows, (QStringList{u"b0-0"_s, u"b0-2"_s}));
    EXPECT_TRUE(log.contains(u"Scrolling to speaker chunk: b0-1 (skipped: superseded by b0-2)"_s));

    view.setPlaying(false);
    runTurn();
    EXPECT_EQ(follows.size(), 2);
    EXPECT_EQ(view.followTargetChunkID(), std::nullopt);
    EXPECT_TRUE(at(2, SpeakerTranscriptViewModel::PlaybackRangeRole).toMap().isEmpty());

    // An empty host has no callbacks, so the request must be passed over with a log line rather
    // than call an empty function.
    view.setHost({});
    view.setPlaying(true);
    runTurn();
    EXPECT_TRUE(log.contains(u"Scrolling to speaker chunk: b0-2 (skipped: no host scroll view)"_s));
}

// A sentence's link opens its editor while editing is on, else plays from
// its start on the next turn; another row's piece or scheme does nothing.
TEST_F(SpeakerViewFixture, linksPlayOrAskForTheEditor) {
    SpeakerTranscriptViewModel& view = show(threeSpeakerNote());
    view.activateLink(0, u"segment://3"_s);
    EXPECT_TRUE(taps.isEmpty());
    runTurn();
    EXPECT_EQ(taps, QList<double>{6});
    // Sentence 9 exists but belongs to S2's row, so row 0 must not play it; the next link has a
    // fitting number but the wrong scheme. Only playRow(1) reaches the host, with S2's start at 16
    // s.
    view.activateLink(0, u"segment://9"_s);
    view.activateLink(0, u"https://3"_s);
    view.playRow(1);
    runTurn();
    EXPECT_EQ(taps, (QList<double>{6, 16}));

    view.setEditingEnabled(true);
    view.activateLink(0, u"segment://3"_s);
    runTurn();
    EXPECT_EQ(taps.size(), 2);
    EXPECT_EQ(view.sentenceEditor()->editingSegmentID(), 3);
    view.sentenceEditor()->cancel();
}

// A block in edit is one row, without its translation, until the editor
// closes; the blocks are not rebuilt meanwhile, and are once it has closed.
TEST_F(SpeakerViewFixture, editingBlockIsOneRowWithoutTranslation) {
    auto note = makeNote();
    const QString timed = viewTimedLines(20, 0, 2);
    note->setTimestampedText(timed);
    note->setText(viewPlainText(timed));
    note->setTranslatedText(u"Zeile 0. Zeile 1. Zeile 2. Zeile 3. Zeile 4. Zeile 5. Zeile 6. Zeile 7. Zeile 8. "
                            "Zeile 9. Zeile 10. Zeile 11. Zeile 12. Zeile 13. Zeile 14. Zeile 15. Zeile 16. "
                            "Zeile 17. Zeile 18. Zeile 19."_s);
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 40)});
    SpeakerTranscriptViewModel& view = show(note);
    view.setShowsTranslation(true);
    EXPECT_EQ(at(2, SpeakerTranscriptViewModel::TranslationRole).toString(),
              u"Zeile 16. Zeile 17. Zeile 18. Zeile 19."_s);

    view.setEditingSegmentID(17);
    EXPECT_EQ(rowIds(), QStringList{u"b0-0"_s});
    EXPECT_TRUE(at(0, SpeakerTranscriptViewModel::IsEditingBlockRole).toBool());
    EXPECT_TRUE(at(0, SpeakerTranscriptViewModel::TranslationRole).toString().isEmpty());
    // Rebuilding now would replace the block under the open editor, so the single row must survive
    // a delivered turn.
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"S1"_s, 0, 20), viewTurn(u"S2"_s, 20, 40)});
    runTurn();
    EXPECT_EQ(rowIds(), QStringList{u"b0-0"_s});

    // Closing first unfolds the old block into its three rows. The next turn applies the waiting
    // change: 20 s per speaker is ten sentences, which gives rows of 8 and 2 in each block.
    view.setEditingSegmentID(std::nullopt);
    EXPECT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b0-1"_s, u"b0-2"_s}));
    // The turns that came while the editor was open are caught up a turn
    // later.
    runTurn();
    EXPECT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b0-1"_s, u"b1-0"_s, u"b1-1"_s}));
    view.setShowsTranslation(false);
    EXPECT_TRUE(view.translationByChunkID().isEmpty());
}

// A meeting's stored speaker lines are its pieces, never split: the local
// user in the accent, the uncertain remote speech without a chip or number.
TEST_F(SpeakerViewFixture, showsAMeetingsSpeakerLinesWithTheLocalUserAndOthers) {
    auto note = makeNote(MessageSourceType::meeting);
    const auto line = [](const QString& speaker, SpeakerAttributedSegment::Origin origin, const QString& text,
                         double start, double end) {
        return SpeakerAttributedSegment{QUuid::createUuid(), speaker, origin, text, start, end};
    };
    using Origin = SpeakerAttributedSegment::Origin;
    // The timed text below has a single line, so the four rows cannot come from it. S1's first
    // line lasts 197 s and must still stay one block.
    const QList<SpeakerAttributedSegment> lines{
        line(u"__mq_me"_s, Origin::microphone, u"Shall we start?"_s, 0, 3),
        line(u"S1"_s, Origin::system, u"Yes, the numbers first."_s, 3, 200),
        line(u"__mq_others"_s, Origin::system, u"[inaudible]"_s, 200, 204),
        line(u"S1"_s, Origin::system, u"Then the plan."_s, 204, 210),
    };
    note->setTimestampedText(u"[00:00:00.000 --> 00:03:30.000]  Shall we start?"_s);
    note->setText(u"Shall we start? Yes, the numbers first. [inaudible] Then the plan."_s);
    note->setSpeakerSegments(lines);
    note->setSpeakerTurns(QList<SpeakerTurn>{viewTurn(u"__mq_me"_s, 0, 3), viewTurn(u"S1"_s, 3, 200),
                                             viewTurn(u"__mq_others"_s, 200, 204), viewTurn(u"S1"_s, 204, 210)});
    SpeakerTranscriptViewModel& view = show(note);
    ASSERT_EQ(rowIds(), (QStringList{u"b0-0"_s, u"b1-0"_s, u"b2-0"_s, u"b3-0"_s}));
    // The local user has a chip but no number, the uncertain speaker has neither, and S1 is
    // therefore number 1 although it speaks second.
    EXPECT_EQ(view.chipSpeakerIDs(), (QStringList{u"__mq_me"_s, u"S1"_s}));
    EXPECT_EQ(view.ordinals(), (QHash<QString, int>{{u"S1"_s, 1}}));
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::SpeakerNameRole).toString(), u"Me"_s);
    EXPECT_EQ(at(0, SpeakerTranscriptViewModel::SpeakerColorIndexRole).toInt(), -2);
    EXPECT_EQ(at(1, SpeakerTranscriptViewModel::SpeakerColorIndexRole).toInt(), 9);
    EXPECT_EQ(at(2, SpeakerTranscriptViewModel::SpeakerNameRole).toString(), u"Others"_s);
    EXPECT_TRUE(at(2, SpeakerTranscriptViewModel::IsUncertainRemoteRole).toBool());
    EXPECT_EQ(at(2, SpeakerTranscriptViewModel::SpeakerColorIndexRole).toInt(), -1);
    EXPECT_EQ(view.blocks()[1].endTime, 200);
}
