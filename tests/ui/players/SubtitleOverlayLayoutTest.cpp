/*
 * Checks the subtitle overlay's sizing arithmetic and the stored size setting that feeds it. The
 * layout functions are called directly with a picture size, a display mode and a scale, so no
 * window or player is involved. The size setting supplies that scale, either from the enum or from
 * its raw text.
 */
#include "ui/players/SubtitleOverlayLayout.h"
#include "ui/players/VideoSubtitleSize.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kInline = SubtitleOverlayDisplayMode::inline_;
constexpr auto kFullScreen = SubtitleOverlayDisplayMode::fullScreen;

} // namespace

// The font, the outline and the width limit over the picture sizes people
// watch at, each size factor, and the bounds.
TEST(SubtitleOverlayLayout, fontOutlineAndWidthFollowThePicture) {
    struct Case {
        QSizeF video;
        SubtitleOverlayDisplayMode mode;
        VideoSubtitleSize size;
        double font;
        double outline;
        double width;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The font is a share of the picture's height, held to the mode's bounds and only then scaled.
    // Inline, 360 × 0.035 = 12.6, and small gives 12.6 × 0.85 = 10.71, below the unscaled minimum
    // of 12; 720 would give 25.2, is held to 20, and large makes it 25. Full screen takes 0.037 of
    // the height between 20 and 42. Its outline is 0.052 of the scaled font, held between 1.35 and
    // 2.2: 39.96 gives 2.07792, while 49.95 would give 2.5974 and stops at 2.2. The width limit is
    // 0.86 of the picture's width inline and 0.84 full screen, at least 120. Zero and NaN sizes
    // land on the lower bounds.
    const Case cases[] = {
        {{640, 360}, kInline, VideoSubtitleSize::medium, 12.6, 1, 550.4},
        {{640, 360}, kInline, VideoSubtitleSize::small, 10.71, 1, 550.4},
        {{640, 360}, kInline, VideoSubtitleSize::large, 15.75, 1, 550.4},
        {{1280, 720}, kInline, VideoSubtitleSize::medium, 20, 1, 1100.8},
        {{1280, 720}, kInline, VideoSubtitleSize::small, 17, 1, 1100.8},
        {{1280, 720}, kInline, VideoSubtitleSize::large, 25, 1, 1100.8},
        {{100, 56}, kInline, VideoSubtitleSize::medium, 12, 1, 120},
        {{1920, 1080}, kFullScreen, VideoSubtitleSize::medium, 39.96, 2.07792, 1612.8},
        {{1920, 1080}, kFullScreen, VideoSubtitleSize::large, 49.95, 2.2, 1612.8},
        {{1920, 1080}, kFullScreen, VideoSubtitleSize::small, 33.966, 1.766232, 1612.8},
        {{3840, 2160}, kFullScreen, VideoSubtitleSize::medium, 42, 2.184, 3225.6},
        {{1440, 900}, kFullScreen, VideoSubtitleSize::small, 28.305, 1.47186, 1209.6},
        {{200, 120}, kFullScreen, VideoSubtitleSize::small, 17, 1.35, 168},
        {{0, 0}, kInline, VideoSubtitleSize::large, 15, 1, 120},
        {{0, 0}, kFullScreen, VideoSubtitleSize::small, 17, 1.35, 120},
        {{nan, nan}, kInline, VideoSubtitleSize::medium, 12, 1, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.video.width() << "x" << c.video.height() << " "
                                        << (c.mode == kInline ? "inline " : "full screen ")
                                        << videoSubtitleSizeRawText(c.size).toStdString());
        const double scale = videoSubtitleSizeScale(c.size);
        EXPECT_NEAR(SubtitleOverlayLayout::fontSize(c.video, c.mode, scale), c.font, 1e-9);
        EXPECT_NEAR(SubtitleOverlayLayout::outlineWidth(c.video, c.mode, scale), c.outline, 1e-9);
        EXPECT_NEAR(SubtitleOverlayLayout::maximumWidth(c.video, c.mode), c.width, 1e-9);
    }
    EXPECT_EQ(SubtitleOverlayLayout::lineSpacing(kInline), 2);
    EXPECT_EQ(SubtitleOverlayLayout::lineSpacing(kFullScreen), 3);
}

// The four straight copies come first, then the four diagonal ones, whose offsets are 0.72 of the
// width on each axis: 2 × 0.72 = 1.44.
TEST(SubtitleOverlayLayout, outlineCopiesSurroundTheTextInOrder) {
    const QList<QPointF> offsets = SubtitleOverlayLayout::outlineOffsets(2);
    const QList<QPointF> expected{{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1.44, -1.44}, {1.44, -1.44}, {-1.44, 1.44},
                                  {1.44, 1.44}};
    // Fatal, since the loop below indexes the expected list by the size of the actual one.
    ASSERT_EQ(offsets.size(), SubtitleOverlayLayout::kOutlineCopies);
    for (int i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(offsets[i].x(), expected[i].x(), 1e-12);
        EXPECT_NEAR(offsets[i].y(), expected[i].y(), 1e-12);
    }
}

TEST(SubtitleOverlayLayout, measuredHeightsCombineToTheLarger) {
    EXPECT_EQ(SubtitleOverlayLayout::combinedHeight(40, 52), 52);
    EXPECT_EQ(SubtitleOverlayLayout::combinedHeight(52, 40), 52);
    EXPECT_EQ(SubtitleOverlayLayout::combinedHeight(0, 0), 0);
}

// Stored sizes decode only from their exact raw texts; anything else shows
// at the medium factor.
TEST(VideoSubtitleSize, decodesOnlyExactRawTextsAndScalesOthersAsMedium) {
    struct Case {
        QString raw;
        std::optional<VideoSubtitleSize> size;
        double scale;
    };
    // Case and trailing spaces count: "Medium" and "large " decode to nothing, and the text
    // overload then falls back to 1.0.
    const Case cases[] = {
        {u"small"_s, VideoSubtitleSize::small, 0.85},
        {u"medium"_s, VideoSubtitleSize::medium, 1.0},
        {u"large"_s, VideoSubtitleSize::large, 1.25},
        {u"Medium"_s, std::nullopt, 1.0},
        {u"large "_s, std::nullopt, 1.0},
        {u"huge"_s, std::nullopt, 1.0},
        {u""_s, std::nullopt, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(videoSubtitleSizeFromRaw(c.raw), c.size);
        EXPECT_EQ(videoSubtitleSizeScale(c.raw), c.scale);
    }
    // Pins the order of the size list as well as the names.
    QStringList labels;
    for (const VideoSubtitleSize size : kAllVideoSubtitleSizes)
        labels.append(videoSubtitleSizeDisplayName(size));
    EXPECT_EQ(labels, (QStringList{u"Small"_s, u"Medium"_s, u"Large"_s}));
}
