// The video page's speaker pane over a note's detail page and the page's
// video player: taps seek the video, opening a piece pauses a playing
// video, the page's audio never moves the pane's rows, edits are blocked
// and the undo toast dismissed while the note's speakers are identified or
// its text re-transcribed, an undo logs its outcome for the video, and
// following logs one line and asks for the chunk's row.
#include "VideoSpeakerPaneFixture.h"

#include "core/StoredJson.h"
#include "state/ReTranscriptionSnapshot.h"
#include "state/dispatch/DispatchState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/speakerview/SpeakerChipEdits.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct VideoSpeakerTranscriptPaneTest : testing::Test, VideoSpeakerPaneFixture {
    // Renames S2 through the pane's chip, as the user does.
    void renameS2(VideoSpeakerTranscriptPane& shown, const QString& name) {
        SpeakerChipEdits& edits = *shown.rows()->chipEdits();
        edits.beginChipRename(u"S2"_s);
        edits.setRenameBuffer(name);
        edits.commitRename(u"S2"_s);
    }
    LogCapture log;
};

} // namespace

TEST_F(VideoSpeakerTranscriptPaneTest, aTappedTimeSeeksTheVideoWithoutStartingIt) {
    VideoSpeakerTranscriptPane& shown = pane(speakerNote());
    shown.appeared();
    runTurns();
    SpeakerTranscriptViewModel& rows = *shown.rows();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_TRUE(rows.canPlay());
    videoAt(0);
    video().calls.clear();

    rows.playRow(2);
    runTurns();
    EXPECT_EQ(video().calls, QStringList{u"seek 18"_s});
    EXPECT_FALSE(player.isPlaying());
}

// Opening a piece stops a playing video and leaves a paused or stopped one
// as it is; the piece opens either way, for a move alone.
TEST_F(VideoSpeakerTranscriptPaneTest, openingAPiecePausesOnlyAPlayingVideo) {
    VideoSpeakerTranscriptPane& shown = pane(speakerNote());
    shown.appeared();
    runTurns();
    shown.setEditingEnabled(true);
    SpeakerSentenceEditor& editor = *shown.rows()->sentenceEditor();
    videoAt(0);

    struct Case {
        const char* name;
        bool play;
        bool pause;
        bool pausedByEdit;
    };
    const Case cases[] = {
        {"stopped", false, false, false},
        {"playing", true, false, true},
        {"paused", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.play)
            player.play();
        if (c.pause)
            player.pause();
        const bool wasPaused = player.isPaused();
        video().calls.clear();

        editor.beginEditing(1);
        EXPECT_TRUE(editor.isOpen());
        EXPECT_FALSE(editor.isTextEditing());
        EXPECT_EQ(video().calls.contains(u"pause"_s), c.pausedByEdit);
        EXPECT_EQ(player.isPaused(), c.pausedByEdit || wasPaused);
        EXPECT_EQ(player.isPlaying(), c.play);
        editor.closeEditor();
    }
}

// The pane's rows are the video's: the detail page's audio position and
// playing flags, and its font size, stay on the page's own rows.
TEST_F(VideoSpeakerTranscriptPaneTest, theDetailPagesAudioNeverFeedsThePanesRows) {
    VideoSpeakerTranscriptPane& shown = pane(speakerNote());
    SpeakerTranscriptViewModel& rows = *shown.rows();
    EXPECT_NE(&rows, detailPage->speakerTranscript());
    EXPECT_DOUBLE_EQ(rows.fontSize(), 15);
    EXPECT_DOUBLE_EQ(rows.lineSpacing(), 6);
    EXPECT_FALSE(rows.allowsTextEditing());
    EXPECT_FALSE(rows.showsTranslation());

    videoAt(5);
    player.play();
    EXPECT_DOUBLE_EQ(rows.currentTime(), 5);
    EXPECT_TRUE(rows.isPlaying());

    detailPage->setPlaybackFlags(true, true);
    detailPage->setCurrentPlaybackTime(17);
    detailPage->setFontSizeOption(FontSizeOption::large);
    EXPECT_DOUBLE_EQ(detailPage->speakerTranscript()->currentTime(), 17);
    EXPECT_DOUBLE_EQ(rows.currentTime(), 5);
    EXPECT_TRUE(rows.isPlaying());
    EXPECT_DOUBLE_EQ(rows.fontSize(), 15);

    player.pause();
    EXPECT_FALSE(rows.isPlaying());
}

// A run on this note blocks the edits and takes the pane's toast away; a
// run on another note does neither. A rename popover of the pane is the
// detail page's renaming state.
TEST_F(VideoSpeakerTranscriptPaneTest, aRunOnThisNoteBlocksEditsAndDismissesTheToast) {
    const std::shared_ptr<Message> note = speakerNote();
    VideoSpeakerTranscriptPane& shown = pane(note);
    shown.appeared();
    runTurns();
    shown.rows()->chipEdits()->beginChipRename(u"S2"_s);
    EXPECT_TRUE(detailPage->isRenamingSpeaker());
    shown.rows()->chipEdits()->cancelRename();
    EXPECT_FALSE(detailPage->isRenamingSpeaker());

    renameS2(shown, u"Bea"_s);
    ASSERT_TRUE(shown.undoToast()->shown());
    EXPECT_EQ(shown.undoToast()->message(), u"Renamed to Bea"_s);
    EXPECT_FALSE(speakerPart->undoToast()->shown()) << "the detail page's own toast stays out of it";

    DiarizationManager& manager = parts->manager;
    manager.setActiveMessageID(QUuid::createUuid());
    EXPECT_FALSE(shown.editsBlocked());
    EXPECT_FALSE(shown.undoToast()->dismissWhen());
    EXPECT_TRUE(shown.undoToast()->shown());

    manager.setActiveMessageID(note->id());
    EXPECT_TRUE(shown.editsBlocked());
    EXPECT_TRUE(shown.rows()->editsBlocked());
    EXPECT_TRUE(shown.undoToast()->dismissWhen());
    EXPECT_FALSE(shown.undoToast()->shown());

    manager.setActiveMessageID(std::nullopt);
    EXPECT_FALSE(shown.editsBlocked());
    EXPECT_FALSE(shown.undoToast()->dismissWhen());
}

// A re-transcription with its saved snapshot blocks the edits, also while
// another note's speakers are identified; it does not dismiss the toast.
TEST_F(VideoSpeakerTranscriptPaneTest, aReTranscriptionOfTheNoteBlocksEdits) {
    const std::shared_ptr<Message> note = speakerNote();
    state->dispatch().reTranscriptionSnapshots.insert(note->id(), std::make_shared<ReTranscriptionSnapshot>());
    VideoSpeakerTranscriptPane& shown = pane(note);
    EXPECT_TRUE(shown.editsBlocked());
    parts->manager.setActiveMessageID(QUuid::createUuid());
    EXPECT_TRUE(shown.editsBlocked());
    EXPECT_FALSE(shown.undoToast()->dismissWhen());
    EXPECT_FALSE(shown.rows()->chipEdits()->canRename());
}

// An undo after the names changed again is stale and keeps them; one that
// still matches puts the names back. Both log for the video.
TEST_F(VideoSpeakerTranscriptPaneTest, undoLogsItsOutcomeForTheVideo) {
    const std::shared_ptr<Message> note = speakerNote();
    VideoSpeakerTranscriptPane& shown = pane(note);
    shown.appeared();
    runTurns();
    const QString prefix = u"[SpeakerEdit] Undo renamed(to: \"Bea\") for message "_s + StoredJson::uuidText(note->id());

    renameS2(shown, u"Bea"_s);
    ASSERT_TRUE(shown.undoToast()->shown());
    note->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Cleo"_s}});
    shown.undoToast()->triggerUndo();
    EXPECT_EQ(log.count(prefix + u" (video): stale"_s), 1);
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S2"_s, u"Cleo"_s}}));

    note->setSpeakerNames(std::nullopt);
    renameS2(shown, u"Bea"_s);
    ASSERT_TRUE(shown.undoToast()->shown());
    shown.undoToast()->triggerUndo();
    EXPECT_EQ(log.count(prefix + u" (video): restored"_s), 1);
    EXPECT_EQ(note->speakerNames(), std::nullopt);

    // A pane made again offers no undo from before.
    renameS2(shown, u"Bea"_s);
    shown.appeared();
    EXPECT_FALSE(shown.undoToast()->shown());
}

// The row that starts to play is followed: one line, and one request for
// that chunk's row.
TEST_F(VideoSpeakerTranscriptPaneTest, followingLogsOneLineAndAsksForTheChunk) {
    VideoSpeakerTranscriptPane& shown = pane(speakerNote());
    QSignalSpy asked(&shown, &VideoSpeakerTranscriptPane::scrollToChunkRequested);
    shown.appeared();
    runTurns();
    videoAt(17);
    player.play();
    runTurns();

    EXPECT_EQ(log.linesContainingAny({u"Scrolling to speaker chunk"_s}),
              QStringList{u"Scrolling to speaker chunk: b0-1 (scrollTo, video)"_s});
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), u"b0-1"_s);
}
