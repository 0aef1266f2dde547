// The video player and its full-screen window for real, on the test's own X
// server under Openbox with Mesa's GL: the picture drawn, the subtitle
// dragged, dropped and double-clicked back by another client's pointer, its
// place kept in the user's settings file over a restart; the window in full
// screen as the window manager has it, driven by the keyboard and left with
// Escape; Tab through the controls with their focus showing; and the
// screenshots, light and dark, for a person to look at.
#include "PlayerViewRig.h"
#include "VideoTestCard.h"
#include "VideoViewsOnXvfb.h"

#include "platform/settings/QSettingsStore.h"
#include "support/PrintTo.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/XTestKeyTaps.h"
#include "ui/qml/players/VideoFullScreenPresenter.h"
#include "../screenshots/ScreenshotProbes.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QStyleHints>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

bool movePointerTo(QPoint global) {
    return xdotool({u"mousemove"_s, QString::number(global.x()), QString::number(global.y())});
}

QPoint globalCentreOf(const QQuickItem* item) {
    const QPointF scene = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return item->window()->mapToGlobal(scene.toPoint());
}

// The window manager's states of a window, as another client reads them.
QString windowManagerStates(const QWindow* window) {
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, QString::number(window->winId()), u"_NET_WM_STATE"_s});
    if (!xprop.waitForFinished(kHangBoundMs))
        return {};
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

// A private window manager on the run's server, and the tools a user's
// hands stand for.
class OnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!videoViewsXServer())
            GTEST_SKIP() << "no X server of the tests' own: Xvfb is not installed or did not start";
        REQUIRE_TOOLS(u"openbox"_s, u"xdotool"_s, u"xprop"_s);
        display = qEnvironmentVariable("DISPLAY");
        windowManager = std::make_unique<PrivateOpenbox>(display);
        ASSERT_TRUE(windowManager->isReady());
        keyboard = std::make_unique<XTestKeyboard>(display);
    }
    // A key as the user's keyboard sends it; returns once the window has
    // had its release.
    void tap(quint8 key, std::initializer_list<quint8> held = {}) {
        EXPECT_TRUE(tapKeyAndAwaitReleases(*keyboard, [this] { return releases.count; }, key, held))
            << "the window never had the key";
        QCoreApplication::sendPostedEvents();
    }
    // A key that closes the window as it goes down; what it did is then
    // waited for.
    void tapClosing(quint8 key) {
        EXPECT_TRUE(tapKeyAndAwaitPress(*keyboard, [this] { return releases.presses; }, key))
            << "the window never had the key";
    }

    QString display;
    std::unique_ptr<PrivateOpenbox> windowManager;
    std::unique_ptr<XTestKeyboard> keyboard;
    KeyReleaseCounter releases;
};

// The inline player in a window of its own, with the card on its picture
// and a cue from 10 to 20 s.
class VideoPlayerOnXvfb : public OnXvfb {
protected:
    void show(QSizeF size = {800, 450}, SettingsStore* store = nullptr) {
        rig = std::make_unique<PlayerViewRig>(VideoPlayerDisplayMode::inline_, size, store, &OverrideCursorStack::shared());
        rig->controller.videoSink()->setVideoFrame(testCard({1280, 720}));
        rig->publishTime(12);
        rig->view->installEventFilter(&releases);
        rig->view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(rig->view.get(), kHangBoundMs));
        rig->settle();
    }
    // Over the picture's top corner, away from the subtitle and the bar.
    bool movePointerAway() { return movePointerTo(rig->view->mapToGlobal(QPoint(20, 20))); }
    void TearDown() override {
        rig.reset();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_doubleClickInterval);
    }
    QQuickItem* overlay() const { return rig->item(u"subtitleOverlay"_s); }
    // Presses on the subtitle, moves by `dy` in steps and lets go.
    void dragSubtitle(int dy) {
        const QPoint from = globalCentreOf(overlay());
        ASSERT_TRUE(movePointerAway());
        ASSERT_TRUE(spinUntil([&] { return !rig->model->pushedSubtitleCursor(); }));
        ASSERT_TRUE(movePointerTo(from));
        ASSERT_TRUE(spinUntil([&] { return rig->model->pushedSubtitleCursor() == Qt::OpenHandCursor; }));
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
        ASSERT_TRUE(xdotool({u"mousedown"_s, u"1"_s}));
        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE(movePointerTo(from + QPoint(0, dy * step / 4)));
        ASSERT_TRUE(spinUntil([&] { return rig->model->subtitleDragTranslation() == dy; }));
        EXPECT_TRUE(rig->model->isDraggingSubtitle());
        EXPECT_EQ(rig->model->pushedSubtitleCursor(), Qt::ClosedHandCursor);
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        ASSERT_TRUE(xdotool({u"mouseup"_s, u"1"_s}));
        ASSERT_TRUE(spinUntil([&] { return !rig->model->isDraggingSubtitle(); }));
        rig->settle();
    }
    // The subtitle's bottom above the picture's bottom, in points.
    double subtitleRaise() const {
        QQuickItem* area = rig->item(u"videoArea"_s);
        return area->height() - overlay()->mapToItem(area, QPointF(0, overlay()->height())).y();
    }

    std::unique_ptr<PlayerViewRig> rig;
    const int m_doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
};

} // namespace

// The controller's one sink shows its picture on the player's output,
// fitted without cutting: each quarter of the card where it belongs.
TEST_F(VideoPlayerOnXvfb, showsThePictureOfTheSharedSink) {
    show();
    QQuickItem* area = rig->item(u"videoArea"_s);
    const QImage shot = rig->view->grabWindow();
    EXPECT_LT(colorDistance(pixelAt(shot, area, {200, 110}), kCardTopLeft), 30);
    EXPECT_LT(colorDistance(pixelAt(shot, area, {600, 110}), kCardTopRight), 30);
    EXPECT_LT(colorDistance(pixelAt(shot, area, {200, 300}), kCardBottomLeft), 40) << "under the bar's gradient";
}

// The subtitle goes where it is dropped and stays there as a share of the
// picture's height; a drop near its place snaps back; a double click puts
// it back; the hand shows over it and closes while it is held.
TEST_F(VideoPlayerOnXvfb, subtitleIsDraggedDroppedAndDoubleClickedBack) {
    show();
    ASSERT_TRUE(overlay() && overlay()->isVisible());
    EXPECT_NEAR(subtitleRaise(), 94, 0.5);

    dragSubtitle(-120);
    EXPECT_NEAR(rig->subtitles.subtitleOffset(), -120.0 / 450, 1e-9);
    EXPECT_TRUE(spinUntil([&] { return std::abs(subtitleRaise() - 214) < 0.5; })) << subtitleRaise();
    // Let go over the subtitle, the hand opens again as the pointer moves on.
    ASSERT_TRUE(movePointerTo(globalCentreOf(overlay()) + QPoint(2, 0)));
    EXPECT_TRUE(spinUntil([&] { return rig->model->pushedSubtitleCursor() == Qt::OpenHandCursor; }));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);

    dragSubtitle(110);
    EXPECT_EQ(rig->subtitles.subtitleOffset(), 0) << "10 points from its place";

    dragSubtitle(-100);
    ASSERT_NE(rig->subtitles.subtitleOffset(), 0);
    // However slow the machine, the two clicks make one double click.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60'000);
    ASSERT_TRUE(movePointerAway());
    ASSERT_TRUE(movePointerTo(globalCentreOf(overlay())));
    ASSERT_TRUE(spinUntil([&] { return rig->model->pushedSubtitleCursor() == Qt::OpenHandCursor; }));
    ASSERT_TRUE(xdotool({u"click"_s, u"--repeat"_s, u"2"_s, u"1"_s}));
    EXPECT_TRUE(spinUntil([&] { return rig->subtitles.subtitleOffset() == 0; }));
    EXPECT_TRUE(spinUntil([&] { return std::abs(subtitleRaise() - 94) < 0.5; })) << subtitleRaise();

    ASSERT_TRUE(movePointerAway());
    EXPECT_TRUE(spinUntil([&] { return !rig->model->pushedSubtitleCursor(); }));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// The place a drop stores is in the user's settings file: the next start
// shows the subtitle there, in a player of another size at the same share.
TEST_F(VideoPlayerOnXvfb, droppedPlaceSurvivesARestart) {
    const TempDir home;
    const QString file = home.file(u"murmurscribe.ini"_s);
    {
        QSettingsStore store(file);
        show({800, 450}, &store);
        dragSubtitle(-90);
        ASSERT_NEAR(rig->subtitles.subtitleOffset(), -0.2, 1e-9);
        rig.reset();
        ASSERT_TRUE(store.sync());
    }
    QSettingsStore store(file);
    show({1000, 562.5}, &store);
    EXPECT_NEAR(rig->subtitles.subtitleOffset(), -0.2, 1e-9);
    EXPECT_TRUE(spinUntil([&] { return std::abs(subtitleRaise() - (94 + 112.5)) < 0.5; })) << subtitleRaise();
    rig.reset();
}

// The player light and dark, compact, at each subtitle size and with each
// menu open, for a person to look at.
TEST_F(VideoPlayerOnXvfb, screenshots) {
    for (const bool dark : {false, true}) {
        const QString look = dark ? u"dark"_s : u"light"_s;
        SCOPED_TRACE(look.toStdString());
        show();
        rig->cueText = u"The quick brown fox jumps over the lazy dog"_s;
        rig->publishTime(13);
        rig->setDark(dark);
        saveScreenshot(rig->view->grabWindow(), u"video-player-"_s + look);
        for (const QString& size : {u"small"_s, u"medium"_s, u"large"_s}) {
            rig->model->chooseSubtitleSize(size);
            rig->settle();
            saveScreenshot(rig->view->grabWindow(), u"video-player-subtitle-"_s + size + u'-' + look);
        }
        rig->model->chooseSubtitleSize(u"medium"_s);
        rig->click(rig->item(u"videoSubtitleMenuButton"_s));
        QQuickItem* sizes = rig->overlayItem(u"videoSubtitleMenu.show"_s);
        ASSERT_TRUE(sizes);
        ASSERT_TRUE(spinUntil([&] { return sizes->isVisible() && sizes->height() > 0; }));
        saveScreenshot(rig->view->grabWindow(), u"video-player-subtitle-menu-"_s + look);
        tap(X11Key::escape);
        rig->click(rig->item(u"videoRateMenuButton"_s));
        QQuickItem* rate = rig->overlayItem(u"videoRateMenu.1"_s);
        ASSERT_TRUE(rate);
        ASSERT_TRUE(spinUntil([&] { return rate->isVisible() && rate->height() > 0; }));
        saveScreenshot(rig->view->grabWindow(), u"video-player-rate-menu-"_s + look);
        rig.reset();

        show({479, 320});
        rig->setDark(dark);
        saveScreenshot(rig->view->grabWindow(), u"video-player-compact-479-"_s + look);
        rig.reset();
    }
}

namespace {

// The full-screen window as the video page opens it: its presenter over an
// engine of the page's, its content over the rig's controller, its exit
// through the presenter.
class FullScreenVideoOnXvfb : public OnXvfb {
protected:
    void SetUp() override {
        OnXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine.addImportPath(u"qrc:/"_s);
        presenter = std::make_unique<VideoFullScreenPresenter>(engine, display);
        rig.controller.load(QUrl::fromLocalFile(u"/videos/clip.mp4"_s));
        rig.controller.videoSink()->setVideoFrame(testCard({1280, 720}));
    }
    void TearDown() override {
        presenter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<FullScreenVideoPlayerViewModel> content() {
        return std::make_unique<FullScreenVideoPlayerViewModel>(
            rig.services(), rig.inputs(),
            [presenter = QPointer<VideoFullScreenPresenter>(presenter.get())] { exitFullScreenVideo(presenter); });
    }
    // Presents and waits until the window manager has it in full screen.
    void presentFullScreen() {
        presenter->present(content(), u"clip.mp4"_s);
        ASSERT_TRUE(presenter->isPresented());
        ASSERT_TRUE(presenter->window());
        window = presenter->window();
        window->installEventFilter(&releases);
        ASSERT_TRUE(spinUntil([&] {
            return windowManagerStates(window).contains(u"_NET_WM_STATE_FULLSCREEN"_s) &&
                   window->visibility() == QWindow::FullScreen && QGuiApplication::focusWindow() == window;
        })) << "window manager states: " << windowManagerStates(window).toStdString()
            << "; visibility: " << (window ? int(window->visibility()) : -1) << "; focus window is this one: "
            << (QGuiApplication::focusWindow() == window);
        QQuickTest::qWaitForPolish(window.data());
    }
    QQuickItem* item(const QString& name) const { return window->findChild<QQuickItem*>(name); }

    VideoPlayerRig rig;
    QQmlEngine engine;
    FakeAccessibilityDisplaySettings display;
    std::unique_ptr<VideoFullScreenPresenter> presenter;
    QPointer<QQuickWindow> window;
};

// Whether a focus ring shows on the item or around it (a control drawn by
// its parent has its ring there): visible, and not faded out by anything
// above it.
bool focusRingShows(const QQuickItem* focused) {
    for (const QQuickItem* holder : {focused, static_cast<const QQuickItem*>(focused->parentItem())}) {
        if (!holder)
            continue;
        for (const QQuickItem* ring : holder->findChildren<QQuickItem*>(u"focusRing"_s)) {
            double opacity = 1;
            for (const QQuickItem* up = ring; up; up = up->parentItem())
                opacity *= up->opacity();
            if (ring->isVisible() && opacity > 0)
                return true;
        }
    }
    return false;
}

// Which items a key press went to, in order: an item that does not take a
// key hands it to its parent.
struct KeyPressReceivers final : QObject {
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && qobject_cast<QQuickItem*>(receiver))
            receivers.append(receiver);
        return false;
    }
    QList<QObject*> receivers;
};

} // namespace

// The window fills the screen in the window manager's full screen, shows
// the same picture on black, and its title is the one given.
TEST_F(FullScreenVideoOnXvfb, opensInFullScreenWithTheSharedPicture) {
    presentFullScreen();
    EXPECT_EQ(window->title(), u"clip.mp4"_s);
    EXPECT_EQ(window->geometry(), window->screen()->geometry());
    QQuickItem* area = item(u"videoArea"_s);
    ASSERT_TRUE(area);
    const QImage shot = window->grabWindow();
    EXPECT_LT(colorDistance(pixelAt(shot, area, {area->width() / 4, area->height() / 4}), kCardTopLeft), 30);
    EXPECT_FALSE(item(u"videoAreaShadow"_s)->isVisible());
    saveScreenshot(shot, u"video-full-screen"_s);
}

// Space plays and pauses, the arrows skip (farther with Shift) within the
// video, Ctrl with an arrow goes on to the window unhandled.
TEST_F(FullScreenVideoOnXvfb, keysDriveThePlayer) {
    presentFullScreen();
    rig.publishTime(20);
    tap(X11Key::space);
    EXPECT_TRUE(rig.controller.isPlaying());
    EXPECT_FALSE(rig.controller.isPaused());
    tap(X11Key::space);
    EXPECT_TRUE(rig.controller.isPaused());

    struct Case {
        quint8 key;
        std::initializer_list<quint8> held;
        QString seek;
    };
    const Case cases[] = {
        {X11Key::right, {X11Key::shiftL}, u"seek 50"_s},
        {X11Key::left, {X11Key::shiftL}, u"seek 35"_s},
        {X11Key::right, {}, u"seek 50"_s},
        {X11Key::left, {}, u"seek 45"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek.toStdString());
        tap(c.key, c.held);
        EXPECT_EQ(rig.playback().calls.last(), c.seek);
        rig.completeSeek();
    }

    KeyPressReceivers presses;
    qApp->installEventFilter(&presses);
    const qsizetype calls = rig.playback().calls.size();
    tap(X11Key::right, {X11Key::controlL});
    qApp->removeEventFilter(&presses);
    EXPECT_EQ(rig.playback().calls.size(), calls) << "Ctrl+Right is not the player's";
    EXPECT_TRUE(presses.receivers.contains(window->contentItem())) << "it went on past the player";
}

// Escape leaves full screen, and leaving full screen closes the window; the
// bar's toggle does the same. Playback goes on in the page's controller.
TEST_F(FullScreenVideoOnXvfb, escapeAndTheToggleLeaveAndClose) {
    presentFullScreen();
    rig.controller.play();
    tapClosing(X11Key::escape);
    EXPECT_TRUE(spinUntil([&] { return !presenter->isPresented() && !presenter->window(); }));
    EXPECT_TRUE(spinUntil([&] { return window.isNull(); })) << "the window is dropped with its content";
    EXPECT_TRUE(rig.controller.isPlaying());

    presentFullScreen();
    QQuickItem* toggle = item(u"videoFullScreenToggle"_s);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->property("help").toString(), u"Exit Full Screen"_s);
    ASSERT_TRUE(movePointerTo(globalCentreOf(toggle)));
    ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
    EXPECT_TRUE(spinUntil([&] { return !presenter->isPresented() && window.isNull(); }));
}

// A second present while the window is up brings it forward over another
// window and keeps its content.
TEST_F(FullScreenVideoOnXvfb, secondPresentRaisesTheOpenWindow) {
    presentFullScreen();
    QObject* shown = window->property("viewModel").value<QObject*>();
    QRasterWindow other;
    other.resize(400, 300);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == &other; }));

    auto second = content();
    QPointer<FullScreenVideoPlayerViewModel> secondContent(second.get());
    presenter->present(std::move(second), u"other.mp4"_s);
    EXPECT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == window; }));
    EXPECT_EQ(presenter->window(), window.data());
    EXPECT_EQ(window->property("viewModel").value<QObject*>(), shown);
    EXPECT_EQ(window->title(), u"clip.mp4"_s);
    EXPECT_TRUE(secondContent.isNull());
}

// Tab goes through the seek bar and the bar's controls in their order, each showing its
// focus ring as it has the focus.
TEST_F(FullScreenVideoOnXvfb, tabGoesThroughTheControlsWithVisibleFocus) {
    presentFullScreen();
    const QStringList expected{u"videoProgressScrubber"_s, u"videoSkipBackward"_s,       u"videoPlayPause"_s,
                               u"videoSkipForward"_s,      u"videoSubtitleMenuButton"_s, u"videoRateMenuButton"_s,
                               u"videoFullScreenToggle"_s};
    QStringList reached;
    for (qsizetype step = 0; step < expected.size(); ++step) {
        tap(X11Key::tab);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_TRUE(focused);
        reached.append(focused->objectName());
        EXPECT_TRUE(focusRingShows(focused)) << focused->objectName().toStdString();
    }
    EXPECT_EQ(reached, expected);
    saveScreenshot(window->grabWindow(), u"video-full-screen-focus"_s);
}

// Closing the window before its full-screen turn has come leaves nothing
// to do for that turn.
TEST_F(FullScreenVideoOnXvfb, closedBeforeItsFullScreenTurn) {
    presenter->present(content(), u"clip.mp4"_s);
    QPointer<QQuickWindow> early = presenter->window();
    ASSERT_TRUE(early);
    presenter->dismiss();
    EXPECT_FALSE(presenter->isPresented());
    EXPECT_FALSE(presenter->window());
    EXPECT_TRUE(spinUntil([&] { return early.isNull(); }));
}
