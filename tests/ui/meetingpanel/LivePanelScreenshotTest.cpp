// The breathing dot and the section rule drawn for real under a private X
// server, light and dark, still under reduce motion so that the image is
// the dot at rest. Written into the build tree for a person to look at; the
// dot's middle and the rule are probed.
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"
#include "ui/view/QuickViewHarness.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Scene {
    const char* name;
    bool dark;
};

// A colour drawn at an opacity over an opaque one.
QColor over(const QColor& top, double opacity, const QColor& below) {
    const auto mixed = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mixed(top.red(), below.red()), mixed(top.green(), below.green()), mixed(top.blue(), below.blue()));
}

class LivePanelScreenshot : public testing::TestWithParam<Scene> {};

TEST_P(LivePanelScreenshot, drawsTheDotInTheAccentAndTheRuleFaintlyAcrossThePanel) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const Scene scene = GetParam();
    QuickViewHarness h;
    h.display.setReduceMotion(true);
    h.setDark(scene.dark);
    h.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ScreenshotHost.qml")));
    const QImage image = h.view->grabWindow();
    saveScreenshot(image, u"panelrules-dot-hairline-"_s + QString::fromLatin1(scene.name));

    QQuickItem* large = h.item(u"largeDot"_s);
    QQuickItem* hairline = h.item(u"hairline"_s);
    ASSERT_TRUE(large && hairline);
    const QColor accent = colorToken(ColorToken::accent).resolved(scene.dark);
    const QColor background = colorToken(ColorToken::appBackground).resolved(scene.dark);
    EXPECT_LE(colorDistance(pixelAt(image, large, {16, 16}), accent), 6);
    // Just outside the circle's round edge, inside its square: the panel.
    EXPECT_LE(colorDistance(pixelAt(image, large, {1, 1}), background), 6);
    const QColor rule = over(colorToken(ColorToken::secondaryText).resolved(scene.dark), 0.16, background);
    EXPECT_LE(colorDistance(pixelAt(image, hairline, {200, 0.25}), rule), 6);
    EXPECT_LE(colorDistance(pixelAt(image, hairline, {200, 2}), background), 6);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, LivePanelScreenshot,
                         testing::Values(Scene{"light", false}, Scene{"dark", true}),
                         [](const testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

} // namespace
