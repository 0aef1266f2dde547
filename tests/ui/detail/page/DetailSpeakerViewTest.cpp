// A note with stored speakers on its page, without a window: the page turns
// its speaker view on, the view's rows come from the state's alignment, the
// page's playback reaches the rows and their following, a rename the manager
// saves relabels them and a change of the corrections rebuilds them.
#include "DetailSpeakersFixture.h"
#include "support/RunTask.h"
#include "support/PrintTo.h"
#include "ui/detail/DetailPlaybackFollow.h"
#include "ui/speakerview/SpeakerChipEdits.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct DetailSpeakerView : testing::Test, DetailSpeakersFixture {
    std::shared_ptr<Message> speakerNote() {
        QList<DiarizationManagerAlignedSegment> pieces;
        for (int i = 0; i < 12; ++i) {
            const QString speaker = i < 9 ? u"S1"_s : u"S2"_s;
            pieces.append({i, speaker, speaker, u"aligned:%1"_s.arg(i), u"Line %1."_s.arg(i), i * 2.0, i * 2.0 + 2});
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        const std::shared_ptr<Message> note = addNote(u"Line 0. Line 1."_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:24.000] Line 0."_s);
        note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 18},
                                                 {QUuid::createUuid(), u"S2"_s, 18, 24}});
        return note;
    }
};

QStringList speakerRowIds(const SpeakerTranscriptViewModel& rows) {
    QStringList ids;
    for (int r = 0; r < rows.rowCount(); ++r)
        ids.append(rows.data(rows.index(r), SpeakerTranscriptViewModel::ChunkIdRole).toString());
    return ids;
}

} // namespace

TEST_F(DetailSpeakerView, showsStoredSpeakersAsRowsAndFollowsThePagesPlayback) {
    showsSpeakerView = true;
    const std::shared_ptr<Message> note = speakerNote();
    DetailedTranscriptionViewModel& shown = speakerPage(note);
    SpeakerTranscriptViewModel& rows = *shown.speakerTranscript();
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    shown.appeared();
    runTurns();
    ASSERT_TRUE(shown.showSpeakerView());
    EXPECT_EQ(speakerRowIds(rows), (QStringList{u"b0-0"_s, u"b0-1"_s, u"b1-0"_s}));

    // A rename popover open on a chip is the page's renaming state.
    rows.chipEdits()->beginChipRename(u"S2"_s);
    EXPECT_TRUE(shown.isRenamingSpeaker());
    rows.chipEdits()->cancelRename();
    EXPECT_FALSE(shown.isRenamingSpeaker());

    shown.setPlaybackFlags(true, false);
    shown.setCurrentPlaybackTime(17);
    runTurns();
    EXPECT_EQ(shown.follow()->lastFollowChunkID(), u"b0-1"_s);
    // Paused, the rows stop following.
    shown.setPlaybackFlags(true, true);
    EXPECT_FALSE(rows.isPlaying());

    // A rename the manager saves only relabels; a move it saves rebuilds
    // the rows from the note.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);
    ASSERT_TRUE(runTask(parts->manager.renameSpeaker(note, notesHost, u"S2"_s, u"  Bea  "_s)));
    runTurns();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows.data(rows.index(2), SpeakerTranscriptViewModel::SpeakerNameRole).toString(), u"Bea"_s);
    QList<DiarizationManagerAlignedSegment> moved = harness.speakerAlignment.blocksOtherwise;
    for (DiarizationManagerAlignedSegment& piece : moved)
        piece.speakerId = u"S1"_s;
    harness.speakerAlignment.blocksOtherwise = moved;
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"aligned:9"_s, u"S1"_s}});
    runTurns();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(speakerRowIds(rows), (QStringList{u"b0-0"_s, u"b0-1"_s}));
}

// Without a speaker view the page keeps its paragraphs.
TEST_F(DetailSpeakerView, aPageWithoutTheSpeakerViewKeepsItsParagraphs) {
    DetailedTranscriptionViewModel& shown = speakerPage(speakerNote());
    shown.appeared();
    runTurns();
    EXPECT_FALSE(shown.showSpeakerView());
    EXPECT_EQ(shown.speakerTranscript()->rowCount(), 0);
}

// An open sentence whose save the library refuses as the page goes is not
// lost with the page: it goes to the clipboard, with the page's toast.
TEST_F(DetailSpeakerView, rescuesAnOpenSentenceTheLibraryCannotSaveAsThePageGoes) {
    showsSpeakerView = true;
    loadsParagraphs = true;
    QList<DiarizationManagerAlignedSegment> pieces;
    QStringList lines;
    QStringList words;
    for (int i = 0; i < 3; ++i) {
        const QString speaker = i < 2 ? u"S1"_s : u"S2"_s;
        const QString text = u"Line %1 said."_s.arg(i);
        pieces.append({i, speaker, speaker, u"aligned:%1"_s.arg(i), text, i * 2.0, i * 2.0 + 2});
        lines.append(u"[00:00:0%1.000 --> 00:00:0%2.000] "_s.arg(i * 2).arg(i * 2 + 2) + text);
        words.append(text);
    }
    harness.speakerAlignment.blocksOtherwise = pieces;
    const std::shared_ptr<Message> note = addNote(words.join(u' '));
    note->setTimestampedText(lines.join(u'\n'));
    note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 4},
                                             {QUuid::createUuid(), u"S2"_s, 4, 6}});
    DetailedTranscriptionViewModel& shown = speakerPage(note);
    shown.appeared();
    runTurns();
    shown.toggleBulkEditMode();
    runTurns();
    SpeakerSentenceEditor& editor = *shown.speakerTranscript()->sentenceEditor();
    editor.beginEditing(1);
    ASSERT_TRUE(editor.isOpen());
    editor.setEditBuffer(u"Line one said again."_s);

    harness.messageIndex.blockingSaveSucceeds = false;
    shown.disappeared();
    runTurns();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(note->text(), words.join(u' '));
    EXPECT_EQ(harness.pasteboard.string(), u"Line one said again."_s);
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last().text, u"Your unsaved edit was copied to the clipboard."_s);
}
