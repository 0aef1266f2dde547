// The capture status section and the stop buttons drawn for real under a
// private X server, light and dark: a refused system track with its notice
// and link, a far-behind transcript, the finishing line and both buttons.
// Written into the build tree for a person to look at; the meters and the
// glyphs are probed.
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"
#include "ui/view/QuickViewHarness.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct StatusScene {
    const char* name;
    bool dark;
};

class MeetingCaptureStatusScreenshot : public testing::TestWithParam<StatusScene> {};

TEST_P(MeetingCaptureStatusScreenshot, drawsTheMetersNoticesAndStopButtonsInThePanelsColours) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const StatusScene scene = GetParam();
    FakeMeetingCaptureManager refused;
    refused.systemUnavailable = true;
    refused.failureKind = MeetingSystemAudioFailureKind::permissionDenied;
    refused.setLevels(0, 0.05f);
    FakeMeetingCaptureManager heard;
    heard.setLevels(0.5f, 0.02f);

    QuickViewHarness h;
    h.display.setReduceMotion(true);
    h.setDark(scene.dark);
    h.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/StatusScreenshotHost.qml")),
           {{u"refusedCapture"_s, QVariant::fromValue(static_cast<QObject*>(&refused))},
            {u"heardCapture"_s, QVariant::fromValue(static_cast<QObject*>(&heard))}});
    const QImage image = h.view->grabWindow();
    saveScreenshot(image, u"panelstatus-"_s + QString::fromLatin1(scene.name));

    const QColor accent = colorToken(ColorToken::accent).resolved(scene.dark);
    const QColor red = colorToken(ColorToken::recordingRed).resolved(scene.dark);
    QQuickItem* lagging = h.item(u"laggingSection"_s);
    ASSERT_NE(lagging, nullptr);
    auto* systemRow = lagging->findChild<QQuickItem*>(u"systemAudioLevelRow"_s);
    ASSERT_NE(systemRow, nullptr);
    auto* fullFill = systemRow->findChild<QQuickItem*>(u"meetingSourceLevelFill"_s);
    ASSERT_NE(fullFill, nullptr);
    EXPECT_LE(colorDistance(pixelAt(image, fullFill, {fullFill->width() / 2, 1.5}), accent), 12);

    QQuickItem* header = h.item(u"headerStop"_s);
    ASSERT_NE(header, nullptr);
    // The disc's edge is red, its middle the white square.
    EXPECT_LE(colorDistance(pixelAt(image, header, {11, 5}), red), 12);
    EXPECT_LE(colorDistance(pixelAt(image, header, {11, 11}), QColor(Qt::white)), 12);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MeetingCaptureStatusScreenshot,
                         testing::Values(StatusScene{"light", false}, StatusScene{"dark", true}),
                         [](const testing::TestParamInfo<StatusScene>& info) { return std::string(info.param.name); });

} // namespace
