// The live panel's lists drawn for real under a private X server, light and
// dark: the transcript list with two speakers, a chip row and the listening
// row; the preview list with its open tail; the empty list's hint. Written
// into the build tree for a person to look at; a few pixels are probed. The
// lists draw no background of their own (the panel's root view does), so
// the window's colour stands in for it.
#include "LiveListFixtures.h"

#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "ui/view/QuickViewHarness.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name ends up both in the picture's file name and in the test's name, so it has to be unique
// and made of characters that GoogleTest accepts there.
struct ListScene {
    const char* name;
    bool dark;
};

class MeetingLiveListScreenshot : public testing::TestWithParam<ListScene> {};

TEST_P(MeetingLiveListScreenshot, drawsTheListsOnThePanelsBackground) {
    // Without the X server there is nothing to draw on, so the test is skipped and not failed.
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const ListScene scene = GetParam();
    const QString variant = QString::fromLatin1(scene.name);
    // Serves twice: as the window's colour and as the colour the probes expect.
    const QColor background = colorToken(ColorToken::appBackground).resolved(scene.dark);
    {
        LiveListFixture f;
        // Filled in before the view is loaded, so no publish is needed. The rows cover two lines
        // in a row by one speaker, a text long enough to wrap, markup that must appear as typed,
        // the silence placeholder and a time beyond one hour.
        f.meeting->segments = {
            LiveListFixture::segment(SpeakerLabel::remote(u"Ana Lima"_s), 3, u"Good morning, everyone."_s),
            LiveListFixture::segment(SpeakerLabel::remote(u"Ana Lima"_s), 7,
                                     u"Let us start with the release plan for Thursday and the open questions."_s),
            LiveListFixture::segment(SpeakerLabel::me(), 15, u"Sounds good. I have the <b>notes</b> ready."_s),
            LiveListFixture::segment(SpeakerLabel::remote(), 22, u"(silence)"_s),
            LiveListFixture::segment(SpeakerLabel::remote(u"Ana Lima"_s), 3725.9, u"Then we ship it."_s),
        };
        QuickViewHarness h;
        // Motion is reduced before loading, so the picture is not taken halfway through an
        // animation.
        h.display.setReduceMotion(true);
        h.setDark(scene.dark);
        h.loadUi(u"meetingpanel/MeetingLiveTranscriptList.qml"_s,
                 {{u"transcript"_s, QVariant::fromValue<QObject*>(&f.live)},
                  {u"services"_s, QVariant::fromValue(&f.services)}},
                 QSize(400, 380));
        h.view->setColor(background);
        h.settle();
        const QImage image = h.view->grabWindow();
        saveScreenshot(image, u"panellists-transcript-"_s + variant);
        // Probes a point 4 pixels in from the lower right corner. A list that painted its own
        // background would differ there from the window's colour by more than the small tolerance.
        EXPECT_LE(colorDistance(image.pixelColor(image.width() - 4, image.height() - 4), background), 6);
        // The view goes first, while the transcript and services its QML was given still exist.
        // The other two scenes end in the same way.
        h.view.reset();
    }
    {
        LiveListFixture f;
        // Feed and tail are declared before the harness, so they outlive the view that holds
        // pointers to them.
        MeetingLivePreviewFeed feed;
        MeetingLivePreviewTail tail;
        feed.setRows({{1, QUuid::createUuid(), MeetingAudioStream::system, 4, u"Are we ready for the demo?"_s,
                       MeetingLivePreviewBoard::Origin::preview, true},
                      {2, QUuid::createUuid(), MeetingAudioStream::microphone, 9, u"Almost, one more build."_s,
                       MeetingLivePreviewBoard::Origin::preview, true}});
        tail.setLines({{MeetingAudioStream::system, 14, u"then we should"_s, u"ship it today"_s, true}});
        QuickViewHarness h;
        h.display.setReduceMotion(true);
        h.setDark(scene.dark);
        h.loadUi(u"meetingpanel/MeetingLivePreviewList.qml"_s,
                 {{u"feed"_s, QVariant::fromValue<QObject*>(&feed)},
                  {u"tail"_s, QVariant::fromValue<QObject*>(&tail)},
                  {u"services"_s, QVariant::fromValue(&f.services)}},
                 QSize(400, 300));
        h.view->setColor(background);
        h.settle();
        // No pixel is checked in this scene; the picture is for looking at.
        saveScreenshot(h.view->grabWindow(), u"panellists-preview-"_s + variant);
        h.view.reset();
    }
    {
        // A fixture with no segments, still in its initial phase, is what brings up the hint.
        LiveListFixture f;
        QuickViewHarness h;
        h.display.setReduceMotion(true);
        h.setDark(scene.dark);
        h.loadUi(u"meetingpanel/MeetingLiveTranscriptList.qml"_s,
                 {{u"transcript"_s, QVariant::fromValue<QObject*>(&f.live)},
                  {u"services"_s, QVariant::fromValue(&f.services)}},
                 QSize(400, 160));
        h.view->setColor(background);
        h.settle();
        const QImage image = h.view->grabWindow();
        saveScreenshot(image, u"panellists-empty-"_s + variant);
        // Halfway across and 4 pixels above the lower edge, where the hint must leave the
        // background bare.
        EXPECT_LE(colorDistance(image.pixelColor(image.width() / 2, image.height() - 4), background), 6);
        h.view.reset();
    }
}

// Turns each scene's name into the test's suffix, so a failure names the light or the dark run and
// not a number.
INSTANTIATE_TEST_SUITE_P(LightAndDark, MeetingLiveListScreenshot,
                         testing::Values(ListScene{"light", false}, ListScene{"dark", true}),
                         [](const testing::TestParamInfo<ListScene>& info) { return std::string(info.param.name); });

} // namespace
