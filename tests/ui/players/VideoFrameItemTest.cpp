// The video's picture painted by the frame item under the software renderer:
// frames set on its sink fitted at their ratio with black bars, nothing for
// an empty frame, no conversion while hidden or for a repaint without a new
// frame; and the video player showing the controller's frames through it.
#include "ui/qml/players/VideoFrameItem.h"

#include "PlayerViewRig.h"
#include "ScreenshotProbes.h"
#include "VideoTestCard.h"
#include "support/PrintTo.h"
#include "ui/view/QuickViewHarness.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kGround(Qt::white);
const QColor kBar(Qt::black);

struct FrameItemRig : QuickViewHarness {
    FrameItemRig() {
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR) + u"/VideoFrameItemHost.qml"_s));
        frames = item<VideoFrameItem>(u"frames"_s);
    }
    void show(const QVideoFrame& frame) {
        frames->videoSink()->setVideoFrame(frame);
        settle();
    }
    // What the window shows; the grab syncs the scene, so the item paints
    // what it was given first.
    QImage shot() const { return view->grabWindow(); }

    VideoFrameItem* frames = nullptr;
};

// The card's four quarters, probed at their middles inside `picture` (in
// the item's points), and the colour just outside each edge of it that lies
// inside the item: a bar where the picture leaves room, else nothing.
void expectCardIn(const QImage& shot, QQuickItem* item, const QRectF& picture) {
    const struct {
        double x, y;
        QColor color;
    } quarters[] = {
        {0.25, 0.25, kCardTopLeft},
        {0.75, 0.25, kCardTopRight},
        {0.25, 0.75, kCardBottomLeft},
        {0.75, 0.75, kCardBottomRight},
    };
    for (const auto& quarter : quarters) {
        const QPointF at(picture.x() + picture.width() * quarter.x, picture.y() + picture.height() * quarter.y);
        EXPECT_LT(colorDistance(pixelAt(shot, item, at), quarter.color), 12)
            << "quarter at " << quarter.x << ", " << quarter.y;
    }
    const QPointF centre = picture.center();
    const QPointF outside[] = {
        {picture.left() - 3, centre.y()},
        {picture.right() + 3, centre.y()},
        {centre.x(), picture.top() - 3},
        {centre.x(), picture.bottom() + 3},
    };
    for (const QPointF& at : outside) {
        if (!item->boundingRect().contains(at))
            continue;
        EXPECT_EQ(colorDistance(pixelAt(shot, item, at), kBar), 0) << "bar at " << at.x() << ", " << at.y();
    }
}

} // namespace

TEST(VideoFrameItem, fitsAPictureAtItsRatioInTheMiddle) {
    struct Case {
        QSizeF picture;
        QRectF bounds;
        QRectF expected;
    };
    const Case cases[] = {
        {{40, 40}, {0, 0, 160, 80}, {40, 0, 80, 80}},
        {{80, 20}, {0, 0, 160, 80}, {0, 20, 160, 40}},
        {{1280, 720}, {10, 5, 320, 180}, {10, 5, 320, 180}},
        {{9, 16}, {0, 0, 90, 90}, {19.6875, 0, 50.625, 90}},
        {{0, 40}, {0, 0, 160, 80}, {}},
        {{40, 40}, {0, 0, 0, 80}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        EXPECT_EQ(VideoFrameItem::fittedRect(c.picture, c.bounds), c.expected);
    }
}

// Each new frame replaces the picture: square, wide and exactly fitting,
// with bars at the sides, above and below, or none.
TEST(VideoFrameItem, paintsEachFrameFittedWithBlackBars) {
    FrameItemRig rig;
    ASSERT_TRUE(rig.frames);
    ASSERT_EQ(rig.view->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    struct Case {
        QSize card;
        QRectF picture;
    };
    const Case cases[] = {
        {{40, 40}, {40, 0, 80, 80}},
        {{80, 20}, {0, 20, 160, 40}},
        {{320, 160}, {0, 0, 160, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.card.width() << "x" << c.card.height());
        rig.show(testCard(c.card));
        const QImage shot = rig.shot();
        EXPECT_EQ(rig.frames->picture().size(), c.card);
        expectCardIn(shot, rig.frames, c.picture);
        // The item paints inside its bounds only.
        EXPECT_EQ(colorDistance(pixelAt(shot, rig.frames, {-3, 40}), kGround), 0);
        EXPECT_EQ(colorDistance(pixelAt(shot, rig.frames, {80, 83}), kGround), 0);
    }
}

// Before the first frame and after an empty one (the player stopped) the
// item leaves what lies beneath it showing.
TEST(VideoFrameItem, paintsNothingWithoutAFrame) {
    FrameItemRig rig;
    ASSERT_TRUE(rig.frames);
    EXPECT_EQ(colorDistance(pixelAt(rig.shot(), rig.frames, {80, 40}), kGround), 0);
    rig.show(testCard({40, 40}));
    EXPECT_EQ(colorDistance(pixelAt(rig.shot(), rig.frames, {60, 20}), kCardTopLeft), 0);
    rig.show(QVideoFrame());
    const QImage shot = rig.shot();
    EXPECT_TRUE(rig.frames->picture().isNull());
    EXPECT_EQ(colorDistance(pixelAt(shot, rig.frames, {60, 20}), kGround), 0);
    EXPECT_EQ(colorDistance(pixelAt(shot, rig.frames, {10, 40}), kGround), 0) << "no bar either";
}

// Frames that arrive while the item is hidden are held, not converted; on
// showing again it draws the newest of them.
TEST(VideoFrameItem, convertsNoFrameWhileHiddenAndShowsTheNewestAgain) {
    FrameItemRig rig;
    ASSERT_TRUE(rig.frames);
    rig.show(testCard({40, 40}));
    rig.shot();
    ASSERT_EQ(rig.frames->picture().size(), QSize(40, 40));

    rig.frames->setVisible(false);
    rig.show(testCard({80, 20}));
    rig.show(testCard({320, 160}));
    EXPECT_EQ(colorDistance(pixelAt(rig.shot(), rig.frames, {80, 40}), kGround), 0);
    EXPECT_EQ(rig.frames->picture().size(), QSize(40, 40));
    // A new size repaints the hidden item; it still converts nothing.
    for (const double width : {150, 160}) {
        rig.frames->setWidth(width);
        rig.settle();
        rig.shot();
        EXPECT_EQ(rig.frames->picture().size(), QSize(40, 40));
    }

    rig.frames->setVisible(true);
    rig.settle();
    const QImage shot = rig.shot();
    EXPECT_EQ(rig.frames->picture().size(), QSize(320, 160));
    expectCardIn(shot, rig.frames, {0, 0, 160, 80});
}

// A repaint without a new frame (here a resize) draws the picture it has,
// fitted to the new bounds, without converting the frame again.
TEST(VideoFrameItem, refitsThePictureItHasWhenResized) {
    FrameItemRig rig;
    ASSERT_TRUE(rig.frames);
    rig.show(testCard({40, 40}));
    rig.shot();
    const qint64 converted = rig.frames->picture().cacheKey();
    rig.frames->setHeight(60);
    rig.settle();
    const QImage shot = rig.shot();
    EXPECT_EQ(rig.frames->picture().cacheKey(), converted);
    expectCardIn(shot, rig.frames, {50, 0, 60, 60});
}

// The top quarters of the card shown in the picture's area: the bottom ones
// lie under the control bar's gradient.
void expectCardTopIn(const QImage& shot, QQuickItem* area) {
    const QSizeF size = area->size();
    EXPECT_LT(colorDistance(pixelAt(shot, area, {size.width() / 4, size.height() / 4}), kCardTopLeft), 30);
    EXPECT_LT(colorDistance(pixelAt(shot, area, {size.width() * 3 / 4, size.height() / 4}), kCardTopRight), 30);
}

// Under the software renderer the player's surface makes no VideoOutput,
// which would stay black there, and the controller's frames show through
// the painted item, fitted into the picture's area; a player opened later
// (the full-screen one) shows the paused picture at once.
TEST(VideoPlayerSurface, showsTheControllersFramesThroughThePaintedItem) {
    PlayerViewRig rig;
    ASSERT_EQ(rig.view->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    EXPECT_TRUE(rig.items(u"videoOutput"_s).isEmpty());
    auto* frames = qobject_cast<VideoFrameItem*>(rig.shown(u"videoFrameItem"_s));
    ASSERT_TRUE(frames);
    QQuickItem* area = rig.item(u"videoArea"_s);
    ASSERT_TRUE(area);
    EXPECT_EQ(frames->mapRectToItem(area, frames->boundingRect()), area->boundingRect());

    rig.controller.videoSink()->setVideoFrame(testCard({1280, 720}));
    rig.settle();
    const QImage shot = rig.view->grabWindow();
    EXPECT_EQ(frames->picture().size(), QSize(1280, 720));
    expectCardTopIn(shot, area);

    const std::unique_ptr<VideoPlayerViewModel> later = rig.player(VideoPlayerDisplayMode::fullScreen);
    QuickViewHarness second;
    second.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR) + u"/VideoPlayerHost.qml"_s),
                {{u"viewModel"_s, QVariant::fromValue(later.get())}});
    auto* laterFrames = qobject_cast<VideoFrameItem*>(second.shown(u"videoFrameItem"_s));
    ASSERT_TRUE(laterFrames);
    ASSERT_NE(laterFrames, frames);
    const QImage laterShot = second.view->grabWindow();
    EXPECT_EQ(laterFrames->picture().size(), QSize(1280, 720));
    expectCardTopIn(laterShot, second.item(u"videoArea"_s));
}
