// The video page's speaker pane on the offscreen platform: the note's rows
// fill it, its undo toast lies over them, and following the playing row
// puts that row in the middle of the pane.
#include "VideoSpeakerPaneFixture.h"

#include "ui/speakerview/SpeakerTranscriptViewModel.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"
#include "ui/view/QuickViewHarness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class VideoSpeakerTranscriptPaneViewTest : public testing::Test, public VideoSpeakerPaneFixture {
protected:
    // The body runs before the members and bases are destroyed, so the view goes first, while the
    // pane it was given as `viewModel`, owned by the base fixture, still exists.
    ~VideoSpeakerTranscriptPaneViewTest() override { quick.view.reset(); }

    // Hands the pane to the QML by pointer, so `shown` must outlive the view. Queued work runs
    // before the view settles, so lookups belong after this call.
    void show(VideoSpeakerTranscriptPane& shown) {
        quick.loadUi(u"video/VideoSpeakerTranscriptPane.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&shown)}},
                     QSize(520, 360));
        runTurns();
        quick.settle();
    }
    // Gives the first item named for the chunk, or null if there is none, so callers assert before
    // using it.
    QQuickItem* row(const QString& chunkId) const {
        const QList<QQuickItem*> found = quick.items(u"speakerRow."_s + chunkId);
        return found.isEmpty() ? nullptr : found.constFirst();
    }

    QuickViewHarness quick;
};

} // namespace

TEST_F(VideoSpeakerTranscriptPaneViewTest, showsTheNotesRowsFillingThePane) {
    VideoSpeakerTranscriptPane& shown = pane(speakerNote());
    show(shown);
    QQuickItem* list = quick.item(u"videoSpeakerTranscript"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_DOUBLE_EQ(list->width(), 520);
    EXPECT_DOUBLE_EQ(list->height(), 360);
    EXPECT_EQ(shown.rows()->rowCount(), 3);
    for (const QString& id : {u"b0-0"_s, u"b0-1"_s, u"b1-0"_s}) {
        SCOPED_TRACE(id.toStdString());
        QQuickItem* item = row(id);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible());
        EXPECT_GT(item->height(), 0);
    }
    // The toast's item is in the scene even while the toast is not shown.
    ASSERT_FALSE(quick.items(u"speakerUndoToast"_s).isEmpty());
    EXPECT_FALSE(shown.undoToast()->shown());
}

// Many rows: the one that starts to play, far down, comes to the middle.
TEST_F(VideoSpeakerTranscriptPaneViewTest, centresTheFollowedRow) {
    // At eight pieces a row, S1's 200 pieces make 25 rows and S2's 40 make five, so index 24 is
    // S1's last row.
    VideoSpeakerTranscriptPane& shown = pane(speakerNote(200, 40));
    show(shown);
    SpeakerTranscriptViewModel& rows = *shown.rows();
    ASSERT_GT(rows.rowCount(), 24);
    const QString target = rows.data(rows.index(24), SpeakerTranscriptViewModel::ChunkIdRole).toString();
    // Row 24 begins with piece 192, at 384 s; one second more lands at 385 s, inside the row and
    // not on its boundary.
    videoAt(rows.data(rows.index(24), SpeakerTranscriptViewModel::StartTimeRole).toDouble() + 1);
    player.play();
    runTurns();
    quick.settle();

    QQuickItem* list = quick.item(u"videoSpeakerTranscript"_s);
    QQuickItem* followed = row(target);
    ASSERT_NE(followed, nullptr);
    ASSERT_NE(list, nullptr);
    // Mapping into the list's own coordinates takes the scrolling into account: in a list 360
    // high, the row's middle should be at 180, give or take 1.
    const QPointF centre = followed->mapToItem(list, QPointF(0, followed->height() / 2));
    EXPECT_NEAR(centre.y(), list->height() / 2, 1.0);
    EXPECT_GT(list->property("contentY").toDouble(), 0);
}
