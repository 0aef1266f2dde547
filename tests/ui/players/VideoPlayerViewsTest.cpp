// The video player's views offscreen: found by object name, used by the
// pointer and read as the screen reader reads them.
#include "PlayerViewRig.h"

#include "support/SpinUntil.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Showing loads the video and puts the picture at the top centre of its
// pane; the bar sits inside the picture.
TEST(VideoPlayerViews, inlinePictureSitsAtTheTopCentreWithItsBar) {
    PlayerViewRig rig(VideoPlayerDisplayMode::inline_, {1000, 1000});
    ASSERT_TRUE(rig.controller.currentURL());
    QQuickItem* area = rig.item(u"videoArea"_s);
    QQuickItem* bar = rig.item(u"videoControlBar"_s);
    ASSERT_TRUE(area && bar);
    EXPECT_EQ(area->width(), 1000);
    EXPECT_EQ(area->height(), 562.5);
    EXPECT_EQ(area->position(), QPointF(0, 0));
    EXPECT_EQ(bar->mapToItem(area, QPointF(0, bar->height())).y(), area->height());
    EXPECT_EQ(bar->width(), area->width());
    EXPECT_TRUE(rig.item(u"videoAreaShadow"_s)->isVisible());
    EXPECT_FALSE(rig.item(u"videoPlayerBackdrop"_s)->isVisible());
}

// The controls sit on the video's dark gradient in either look, so the seek
// bar's played part and thumb are drawn light in a light window too.
TEST(VideoPlayerViews, seekBarDrawsLightOnTheDarkControlsOfALightWindow) {
    PlayerViewRig rig(VideoPlayerDisplayMode::inline_, {1000, 1000});
    for (const QString& name : {u"videoProgressFill"_s, u"videoProgressThumb"_s}) {
        QQuickItem* item = rig.item(name);
        ASSERT_TRUE(item) << name.toStdString();
        EXPECT_GT(item->property("color").value<QColor>().lightnessF(), 0.7) << name.toStdString();
    }
}

// In full screen the picture is centred on black without a shadow and the
// bar spans the screen's bottom.
TEST(VideoPlayerViews, fullScreenCentresOnBlackWithoutShadow) {
    PlayerViewRig rig(VideoPlayerDisplayMode::fullScreen, {1600, 1000});
    QQuickItem* area = rig.item(u"videoArea"_s);
    QQuickItem* bar = rig.item(u"videoControlBar"_s);
    ASSERT_TRUE(area && bar);
    EXPECT_EQ(area->size(), QSizeF(1600, 900));
    EXPECT_EQ(area->position(), QPointF(0, 50));
    EXPECT_EQ(bar->width(), 1600);
    EXPECT_EQ(bar->mapToScene(QPointF(0, bar->height())).y(), 1000);
    EXPECT_FALSE(rig.item(u"videoAreaShadow"_s)->isVisible());
    EXPECT_FALSE(rig.item(u"videoAreaBorder"_s)->isVisible());
    EXPECT_TRUE(rig.item(u"videoPlayerBackdrop"_s)->isVisible());
}

// At 479 points of picture the rate menu and the length are gone and the
// row is tighter; at 480 they are back.
TEST(VideoPlayerViews, compactBarBelow480Points) {
    for (const double width : {479.0, 480.0}) {
        SCOPED_TRACE(width);
        PlayerViewRig rig(VideoPlayerDisplayMode::inline_, {width, 600});
        const bool compact = width < 480;
        EXPECT_EQ(rig.item(u"videoRateMenuButton"_s)->isVisible(), !compact);
        EXPECT_EQ(rig.item(u"videoDuration"_s)->isVisible(), !compact);
        EXPECT_EQ(rig.item(u"videoControlRow"_s)->property("spacing").toDouble(), compact ? 14 : 20);
        EXPECT_TRUE(rig.item(u"videoSubtitleMenuButton"_s)->isVisible());
        EXPECT_TRUE(rig.item(u"videoFullScreenToggle"_s)->isVisible());
    }
}

// The subtitle is plain text however it looks, centred near the bottom,
// and one element for the screen reader, read as its text.
TEST(VideoPlayerViews, subtitleIsPlainTextReadAsOneElement) {
    PlayerViewRig rig;
    rig.cueText = u"<b>Bold</b> &amp; video_subtitle_menu_show"_s;
    rig.publishTime(12);
    rig.settle();
    QQuickItem* overlay = rig.item(u"subtitleOverlay"_s);
    QQuickItem* front = rig.item(u"subtitleText"_s);
    ASSERT_TRUE(overlay && front);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(front->property("text").toString(), rig.cueText);
    EXPECT_EQ(front->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(rig.items(u"subtitleOutline"_s).size(), 8);
    for (QQuickItem* outline : rig.items(u"subtitleOutline"_s))
        EXPECT_EQ(outline->property("textFormat").toInt(), int(Qt::PlainText));

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(QAccessible::Name), rig.cueText);
    EXPECT_EQ(face->childCount(), 0) << "the text layers are not elements of their own";

    // Centred; its bottom the inline padding of 94 points above the
    // picture's bottom while the controls show.
    QQuickItem* area = rig.item(u"videoArea"_s);
    const QPointF centre = overlay->mapToItem(area, QPointF(overlay->width() / 2, overlay->height()));
    EXPECT_NEAR(centre.x(), area->width() / 2, 1);
    EXPECT_NEAR(area->height() - centre.y(), 94, 0.5);

    rig.model->setShowsSubtitles(false);
    rig.settle();
    EXPECT_FALSE(rig.item(u"subtitleSlot"_s)->isVisible());
}

// A subtitle that needs three lines shrinks to 88 % of its size and is cut
// to two lines; a short one keeps its size and its own width.
TEST(VideoPlayerViews, longSubtitleShrinksThenIsCutToTwoLines) {
    PlayerViewRig rig(VideoPlayerDisplayMode::inline_, {640, 360});
    rig.cueText = u"Hi"_s;
    rig.publishTime(12);
    rig.settle();
    QQuickItem* overlay = rig.item(u"subtitleOverlay"_s);
    QQuickItem* front = rig.item(u"subtitleText"_s);
    ASSERT_TRUE(overlay && front);
    EXPECT_EQ(overlay->property("pixelSize").toInt(), 13);
    EXPECT_LT(front->width(), 100);

    QString words;
    for (int i = 0; i < 80; ++i)
        words += u"subtitle "_s;
    rig.cueText = words.trimmed();
    rig.publishTime(13);
    rig.settle();
    EXPECT_EQ(overlay->property("pixelSize").toInt(), 11);
    EXPECT_LE(front->property("lineCount").toInt(), 2);
    EXPECT_TRUE(overlay->property("isTruncated").toBool());
    EXPECT_NEAR(front->width(), rig.model->subtitleMaximumWidth(), 1);
}

// The screen reader reads each control by its name; the rate menu's value
// is the rate as a number.
TEST(VideoPlayerViews, controlsHaveTheirSpokenNames) {
    PlayerViewRig rig;
    struct Case {
        const char* item;
        QString name;
    };
    const Case cases[] = {
        {"videoSkipBackward", u"Skip back 5 seconds"_s},
        {"videoPlayPause", u"Play"_s},
        {"videoSkipForward", u"Skip forward 15 seconds"_s},
        {"videoSubtitleMenuButton", u"Subtitles"_s},
        {"videoRateMenuButton", u"Playback speed"_s},
        {"videoFullScreenToggle", u"Enter Full Screen"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(rig.accessibleName(rig.item(QString::fromLatin1(c.item))), c.name);
    }
    QAccessibleInterface* rate = QAccessible::queryAccessibleInterface(rig.item(u"videoRateMenuButton"_s));
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->text(QAccessible::Description), u"1 times"_s);

    rig.click(rig.item(u"videoPlayPause"_s));
    EXPECT_TRUE(rig.controller.isPlaying());
    EXPECT_EQ(rig.accessibleName(rig.item(u"videoPlayPause"_s)), u"Pause"_s);
}

// An open menu holds the controls up; choosing a rate checks it and sets it.
TEST(VideoPlayerViews, rateMenuHoldsTheControlsAndSetsTheRate) {
    PlayerViewRig rig;
    rig.model->togglePlayPause();
    rig.click(rig.item(u"videoRateMenuButton"_s));
    QQuickItem* one = rig.overlayItem(u"videoRateMenu.1"_s);
    QQuickItem* oneAndAHalf = rig.overlayItem(u"videoRateMenu.3"_s);
    ASSERT_TRUE(one && oneAndAHalf);
    EXPECT_TRUE(spinUntil([&] { return oneAndAHalf->isVisible() && oneAndAHalf->height() > 0; }));
    EXPECT_TRUE(rig.model->isMenuTracking());
    EXPECT_TRUE(one->property("checked").toBool()) << "1× is checked at start";
    rig.clock.advance(10s);
    EXPECT_TRUE(rig.model->areControlsVisible());

    rig.click(oneAndAHalf);
    EXPECT_EQ(rig.controller.playbackRate(), 1.5F);
    EXPECT_TRUE(spinUntil([&] { return !rig.model->isMenuTracking(); }));
    EXPECT_EQ(rig.item(u"videoRateMenuButton"_s)->property("contentItem").value<QQuickItem*>()->property("text"),
              u"1.5×"_s);
    // The pointer on the bar holds it too; off it, over the picture, the
    // controls go 2.5 s later.
    rig.clock.advance(10s);
    EXPECT_TRUE(rig.model->areControlsVisible());
    QTest::mouseMove(rig.view.get(), QPoint(20, 20));
    rig.settle();
    EXPECT_FALSE(rig.model->isPointerOverControls());
    rig.clock.advance(2500ms);
    EXPECT_FALSE(rig.model->areControlsVisible());
}

// The subtitle menu turns subtitles off, picks a size for every player and
// offers its reset only once the subtitle was moved.
TEST(VideoPlayerViews, subtitleMenuSwitchesSizesAndResets) {
    PlayerViewRig rig;
    rig.click(rig.item(u"videoSubtitleMenuButton"_s));
    QQuickItem* reset = rig.overlayItem(u"videoSubtitleMenu.reset"_s);
    QQuickItem* show = rig.overlayItem(u"videoSubtitleMenu.show"_s);
    ASSERT_TRUE(reset && show);
    EXPECT_TRUE(spinUntil([&] { return show->isVisible() && show->height() > 0; }));
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(show->property("checked").toBool());
    rig.click(show);
    EXPECT_FALSE(rig.controller.showsSubtitles());

    rig.subtitles.setSubtitleOffset(-0.2);
    rig.click(rig.item(u"videoSubtitleMenuButton"_s));
    EXPECT_TRUE(spinUntil([&] { return reset->isVisible() && reset->isEnabled(); }));
    rig.click(reset);
    EXPECT_EQ(rig.subtitles.subtitleOffset(), 0);

    QQuickItem* large = rig.overlayItem(u"videoSubtitleMenu.size.large"_s);
    ASSERT_TRUE(large);
    rig.model->chooseSubtitleSize(u"large"_s);
    rig.settle();
    EXPECT_TRUE(large->property("checked").toBool());
    EXPECT_FALSE(rig.overlayItem(u"videoSubtitleMenu.size.medium"_s)->property("checked").toBool());
}
