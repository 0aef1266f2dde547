#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/hud/FloatingRecorderFrames.h"
#include "ui/hud/FloatingRecorderTexts.h"
#include "ui/hud/LiveTextLayout.h"
#include "ui/hud/FloatingRecorderWindowController.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using Kind = FloatingRecorderState::Kind;
namespace Frames = FloatingRecorderFrames;

namespace {

const HudScreen kLeftScreen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 860)};
const HudScreen kRightScreen{QRectF(1440, 0, 1920, 1080), QRectF(1440, 30, 1920, 1050)};

// The controller over a real engine and window on the offscreen platform,
// with time, timers, the screen reader and the screens on fakes.
struct HudControllerFixture {
    HudControllerFixture() {
        engine.addImportPath(u"qrc:/"_s);
        remake();
    }
    void remake() {
        controller.reset();
        HudScreens hudScreens;
        hudScreens.screens = [this] { return screens; };
        hudScreens.primary = [this]() -> std::optional<HudScreen> {
            if (screens.isEmpty())
                return std::nullopt;
            return screens.first();
        };
        hudScreens.pointer = [this] { return pointer; };
        hudScreens.screenOf = [this](const QQuickWindow& window) -> std::optional<HudScreen> {
            for (const HudScreen& screen : screens) {
                if (screen.frame.contains(QRectF(window.geometry()).center()))
                    return screen;
            }
            return std::nullopt;
        };
        FloatingRecorderWindowController::Services services{&engine, clock, clock, announcer, hudScreens, {}};
        if (contentSource)
            services.contentSource = *contentSource;
        controller = std::make_unique<FloatingRecorderWindowController>(std::move(services));
        controller->setLiveText(&liveText);
    }
    ~HudControllerFixture() {
        controller.reset();
        drain();
    }
    static void drain() {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents();
    }
    void advance(double seconds) {
        drain();
        clock.advance(seconds);
        drain();
    }
    bool visible() const { return controller->isWindowVisible(); }
    QRectF frame() const { return QRectF(controller->window()->geometry()); }

    QQmlEngine engine;
    FakeClock clock;
    FakeAnnouncer announcer;
    VoiceTypingLiveText liveText;
    QList<HudScreen> screens{kLeftScreen};
    QPoint pointer{700, 400};
    // The panel's own view when none.
    std::optional<QUrl> contentSource;
    std::unique_ptr<FloatingRecorderWindowController> controller;
};

} // namespace

// Each result state stays its least time even when hidden early, and goes
// by itself after it; other states go at once.
TEST(FloatingRecorderWindowController, resultStatesStayTheirLeastTimeAndOthersHideAtOnce) {
    struct Case {
        Kind kind;
        double least;
    };
    for (const Case c : {Case{Kind::done, 1.2}, Case{Kind::noSpeech, 1.8}, Case{Kind::pasteFailed, 2.5},
                         Case{Kind::failedAudioSaved, 2.5}, Case{Kind::recordingNotSaved, 2.5}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        HudControllerFixture f;
        f.controller->show(c.kind);
        ASSERT_TRUE(f.visible());
        f.advance(0.5);
        f.controller->hide();
        f.advance(c.least - 0.5 - 0.05);
        EXPECT_TRUE(f.visible());
        f.advance(0.1);
        EXPECT_FALSE(f.visible());
    }
    for (const Kind kind : {Kind::recording, Kind::transcribing, Kind::busy, Kind::modelLoading}) {
        HudControllerFixture f;
        f.controller->show(kind);
        f.controller->hide();
        EXPECT_FALSE(f.visible()) << static_cast<int>(kind);
    }
    // busy left alone stays.
    HudControllerFixture f;
    f.controller->show(Kind::busy);
    f.advance(10);
    EXPECT_TRUE(f.visible());
}

// A later show is never hidden by an earlier state's delayed hide.
TEST(FloatingRecorderWindowController, aLaterStateOutlivesTheEarlierStatesAutomaticHide) {
    HudControllerFixture f;
    f.controller->show(Kind::pasteFailed);
    f.advance(1);
    f.controller->show(Kind::recording);
    f.advance(3);
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.controller->currentState().kind, Kind::recording);
}

// A notice keeps the panel 3 s from its show, also one dated in the future
// by a clock set back; recording keeps it while recording and clears it
// after another state.
TEST(FloatingRecorderWindowController, aNoticeKeepsThePanelThreeSecondsAndRecordingClearsItAfterAnotherState) {
    {
        HudControllerFixture f;
        f.controller->show(Kind::recording);
        ASSERT_TRUE(f.controller->showNotice(u"Input is very quiet"_s));
        EXPECT_EQ(f.announcer.posted.size(), 1);
        f.advance(1);
        f.controller->hide();
        f.advance(1.95);
        EXPECT_TRUE(f.visible());
        f.advance(0.1);
        EXPECT_FALSE(f.visible());
    }
    {
        HudControllerFixture f;
        f.controller->show(Kind::recording);
        ASSERT_TRUE(f.controller->showNotice(u"Input is very quiet"_s));
        f.clock.setNowSeconds(f.clock.nowSeconds() - 5);
        f.controller->hide();
        f.advance(2.95);
        EXPECT_TRUE(f.visible());
        f.advance(0.1);
        EXPECT_FALSE(f.visible());
    }
    HudControllerFixture f;
    EXPECT_FALSE(f.controller->showNotice(u"hidden"_s));
    f.controller->show(Kind::recording);
    f.controller->showNotice(u"quiet"_s);
    f.controller->show(Kind::recording);
    EXPECT_EQ(f.controller->currentNoticeToast(), u"quiet"_s);
    f.controller->show(Kind::transcribing);
    EXPECT_EQ(f.controller->currentNoticeToast(), u"quiet"_s);
    f.controller->show(Kind::recording);
    EXPECT_FALSE(f.controller->currentNoticeToast());
}

// Device toasts: an older toast's expiry leaves a newer one, which goes 3 s
// (4 s prominent) after its show; none while transcribing or hidden.
TEST(FloatingRecorderWindowController, deviceToastsExpireByTheirOwnTimersAndOnlyWhileRecording) {
    for (const bool prominent : {false, true}) {
        HudControllerFixture f;
        f.controller->show(Kind::recording);
        ASSERT_TRUE(f.controller->showDeviceToast(u"AirPods"_s, false));
        f.advance(1);
        ASSERT_TRUE(f.controller->showDeviceToast(u"USB Mic"_s, prominent));
        // The first toast's 3 s are over; the second stays.
        f.advance(2.9);
        EXPECT_EQ(f.controller->currentDeviceToast(), u"USB Mic"_s);
        f.advance(prominent ? 1.2 : 0.2);
        EXPECT_FALSE(f.controller->currentDeviceToast());
        EXPECT_TRUE(f.visible());
    }
    HudControllerFixture f;
    EXPECT_FALSE(f.controller->showDeviceToast(u"hidden"_s, false));
    f.controller->show(Kind::transcribing);
    EXPECT_FALSE(f.controller->showDeviceToast(u"late"_s, false));
    EXPECT_FALSE(f.controller->currentDeviceToast());
}

// An estimate that is missing, not finite or not above 0 reads 1.4 s; the
// detail is trimmed, not redrawn when unchanged, and widens the panel.
TEST(FloatingRecorderWindowController, estimatesFallBackAndTheDetailIsTrimmedAndWidensThePanel) {
    HudControllerFixture f;
    for (const double estimate : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  0.0, -1.0}) {
        f.controller->showTranscribing(estimate);
        EXPECT_EQ(f.controller->audioLevelState().transcriptionEstimatedDuration(), 1.4) << estimate;
    }
    f.controller->showTranscribing(3.2);
    EXPECT_EQ(f.controller->audioLevelState().transcriptionEstimatedDuration(), 3.2);
    EXPECT_EQ(f.frame().width(), 112);
    f.controller->setTranscribingDetail(u"  hello there\n"_s);
    EXPECT_EQ(f.controller->audioLevelState().appleSpeechVolatilePreview(), u"hello there"_s);
    EXPECT_EQ(f.frame().width(), 360);
    const FloatingRecorderViewModel* content = f.controller->currentContent();
    f.controller->setTranscribingDetail(u"hello there "_s);
    EXPECT_EQ(f.controller->currentContent(), content) << "the same detail builds nothing";
}

// Error states are read once per appearance, at high priority.
TEST(FloatingRecorderWindowController, anErrorIsAnnouncedOncePerAppearance) {
    HudControllerFixture f;
    f.controller->show(Kind::pasteFailed);
    f.controller->show(Kind::pasteFailed);
    ASSERT_EQ(f.announcer.posted.size(), 1);
    EXPECT_EQ(f.announcer.posted[0].priority, AnnouncementPriority::high);
    EXPECT_EQ(f.announcer.posted[0].text, hudStateText(Kind::pasteFailed).value_or(QString()));
    f.controller->show(Kind::recording);
    f.controller->show(Kind::pasteFailed);
    EXPECT_EQ(f.announcer.posted.size(), 2);
    f.controller->show(Kind::done);
    f.controller->show(Kind::noSpeech);
    EXPECT_EQ(f.announcer.posted.size(), 2);
}

// The done state of a copy by key shows only on a hidden panel.
TEST(FloatingRecorderWindowController, doneIfHiddenLeavesAShownPanelAlone) {
    HudControllerFixture f;
    EXPECT_TRUE(f.controller->showDoneIfHidden());
    EXPECT_EQ(f.controller->currentState().kind, Kind::done);
    f.controller->show(Kind::recording);
    EXPECT_FALSE(f.controller->showDoneIfHidden());
    EXPECT_EQ(f.controller->currentState().kind, Kind::recording);
    f.advance(1.3);
    EXPECT_TRUE(f.visible());
}

// The content is compiled at the first show when nothing prepared it, and a
// show while the prepared load is still under way waits for that load: the
// panel shows its content either way.
TEST(FloatingRecorderWindowController, theFirstShowBuildsTheContentWhetherOrNotItsLoadWasStarted) {
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared, still loading" : "not prepared");
        HudControllerFixture f;
        if (prepared)
            f.controller->prepareContent();
        EXPECT_EQ(f.controller->currentContent(), nullptr);
        f.controller->show(Kind::recording);
        ASSERT_NE(f.controller->currentContent(), nullptr);
        EXPECT_EQ(f.controller->window()->contentItem()->childItems().size(), 1);
        EXPECT_TRUE(f.visible());
        // A second show builds its content from the same component.
        f.controller->show(Kind::transcribing);
        f.drain();
        ASSERT_NE(f.controller->currentContent(), nullptr);
        EXPECT_EQ(f.controller->currentContent()->stateKind(), FloatingRecorderViewModel::StateKind::TRANSCRIBING);
    }
}

// A view that cannot load leaves the panel without its window from the first
// show on: nothing shows, a later show is skipped with its line, and the
// failure is logged once.
TEST(FloatingRecorderWindowController, aViewThatCannotLoadLeavesThePanelWithoutItsWindow) {
    HudControllerFixture f;
    f.contentSource = QUrl(u"qrc:/Murmurscribe/Ui/hud/NoSuchView.qml"_s);
    f.remake();
    f.controller->prepareContent();
    LogCapture log;
    f.controller->show(Kind::recording);
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.controller->window(), nullptr);
    EXPECT_EQ(f.controller->currentContent(), nullptr);
    EXPECT_FALSE(f.controller->showDoneIfHidden());
    EXPECT_FALSE(f.controller->showNotice(u"Microphone changed"_s));
    EXPECT_EQ(log.countStartingWith(u"[FloatingRecorderWindow] content failed to load: "_s), 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.count(u"FloatingRecorderWindow: show skipped because the window is unavailable"_s), 2);
}

// The panel sits on the screen under the pointer, else the primary, 20
// above the work area's bottom, centred on the whole screen; without any
// screen the show is skipped with its line and changes nothing.
TEST(FloatingRecorderWindowController, thePanelSitsAtTheBottomCentreOfThePointersScreen) {
    HudControllerFixture f;
    f.screens = {kLeftScreen, kRightScreen};
    f.controller->show(Kind::recording);
    EXPECT_EQ(f.frame(), QRectF(664, 780, 112, 60));
    f.pointer = QPoint(2000, 500);
    f.controller->show(Kind::recording);
    EXPECT_EQ(f.frame(), QRectF(1440 + 960 - 56, 1080 - 20 - 60, 112, 60));
    f.pointer = QPoint(-500, -500);
    f.controller->show(Kind::recording);
    EXPECT_EQ(f.frame().x(), 664);

    f.screens.clear();
    LogCapture log;
    f.controller->show(Kind::busy);
    EXPECT_TRUE(log.contains(
        u"FloatingRecorderWindow: show skipped because no target screen is available (screens=0, mouse=(-500.0, -500.0))"_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(f.controller->currentState().kind, Kind::recording);
}

// Live text grows the recording panel to 420 × 3 lines + 84 about its
// centre and bottom edge, where the user may have dragged it; the next show
// brings it back to the bottom centre.
TEST(FloatingRecorderWindowController, liveTextGrowsThePanelAboutItsCentreAndBottom) {
    HudControllerFixture f;
    f.controller->show(Kind::recording);
    f.controller->window()->setGeometry(300, 500, 112, 60);
    f.liveText.update(u"hello"_s, QString());
    f.drain();
    const double line = liveTextLineHeight();
    EXPECT_EQ(f.frame(), QRectF(356 - 210, 560 - (3 * line + 84), 420, 3 * line + 84));
    f.liveText.clear();
    f.drain();
    EXPECT_EQ(f.frame(), QRectF(300, 500, 112, 60));
    f.controller->show(Kind::recording);
    EXPECT_EQ(f.frame(), QRectF(664, 780, 112, 60));
}

// The frame rules: each state's least width, a toast capped at 460 + 10,
// and a wrapped state text that grows the panel past 24.
TEST(FloatingRecorderFrames, eachStatesLeastWidthToastsAndWrappedTexts) {
    struct Case {
        FloatingRecorderState state;
        bool detail;
        double width;
    };
    const Case cases[] = {
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::firstOptimization}, false, 380},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::suspectedRepeatedOptimization}, false, 380},
        {{Kind::modelLoading, ModelLoadDiagnosticPhase::loading}, false, 200},
        {{Kind::recording}, false, 112},
        {{Kind::done}, false, 112},
        {{Kind::transcribing}, false, 112},
        {{Kind::transcribing}, true, 360},
        {{Kind::noSpeech}, false, 190},
        {{Kind::pasteFailed}, false, 240},
        {{Kind::appleSpeechFallback}, false, 240},
        {{Kind::busy}, false, 180},
        {{Kind::accessibilityRequired}, false, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state.kind));
        EXPECT_EQ(Frames::minimumWidth(c.state, c.detail), c.width);
        const QSizeF size = Frames::hudWindowSize({c.state, std::nullopt, std::nullopt, c.detail, false, 16});
        EXPECT_EQ(size, QSizeF(c.width, 60));
    }
    const QString longToast = QString(u"Microphone changed to "_s).repeated(12);
    const QSizeF toasted = Frames::hudWindowSize({Kind::recording, std::nullopt, longToast, false, false, 16});
    EXPECT_EQ(toasted.width(), 470);
    EXPECT_GT(toasted.height(), 86);
    const QString longText = QString(u"The recording could not be saved. "_s).repeated(8);
    const QSizeF wrapped = Frames::hudWindowSize({Kind::recordingNotSaved, longText, std::nullopt, false, false, 16});
    EXPECT_EQ(wrapped.width(), 420);
    const double textHeight = std::ceil(Frames::wrappedHeight(longText, 420 - 54));
    EXPECT_EQ(wrapped.height(), 60 + textHeight - 24);
    EXPECT_EQ(Frames::rectText(QRectF(1512, 40.5, 112, 60)), u"(1512.0, 40.5, 112.0, 60.0)"_s);
}

// Clamped into the work area, the bottom and right edges win.
TEST(FloatingRecorderFrames, aClampedFrameKeepsItsBottomAndRightInside) {
    const QRectF area(0, 0, 1000, 800);
    EXPECT_EQ(Frames::clampedHUDFrame(area, QRectF(400, 700, 112, 60), 420, 132), QRectF(246, 628, 420, 132));
    EXPECT_EQ(Frames::clampedHUDFrame(area, QRectF(950, 780, 112, 60), 420, 132), QRectF(580, 668, 420, 132));
    EXPECT_EQ(Frames::clampedHUDFrame(QRectF(0, 0, 300, 100), QRectF(0, 0, 112, 60), 420, 132),
              QRectF(-120, -32, 420, 132));
    EXPECT_EQ(Frames::clampedHUDFrame(std::nullopt, QRectF(0, 0, 112, 60), 420, 132), QRectF(-154, -72, 420, 132));
}
