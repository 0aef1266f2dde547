// The page's small views in real windows on the test's own X server under
// Openbox: the pointer, moved by another client, shows the hand over the
// notice's settings link and the arrow again once it leaves or the link
// goes; the link and the restart button are reached by Tab and pressed with
// Space, their focus showing; and every form drawn light and dark for a
// person to look at.
#include "ProgressViewsHarness.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyTaps.h"
#include "ui/detail/SpeakerProgressText.h"
#include "ui/qml/detail/MeetingMissingOtherSideAudioNoticeView.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The pointer's picture as the server shows it, read through XFixes.
struct CursorPicture {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    QList<quint32> pixels;
    bool operator==(const CursorPicture&) const = default;
};

class ServerCursor {
public:
    explicit ServerCursor(const QString& display) {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        std::free(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
    }
    ~ServerCursor() { xcb_disconnect(m_connection); }
    ServerCursor(const ServerCursor&) = delete;
    ServerCursor& operator=(const ServerCursor&) = delete;

    CursorPicture current() const {
        CursorPicture picture;
        xcb_xfixes_get_cursor_image_reply_t* reply =
            xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr);
        if (!reply)
            return picture;
        picture.width = reply->width;
        picture.height = reply->height;
        picture.hotX = reply->xhot;
        picture.hotY = reply->yhot;
        const quint32* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
        const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
        picture.pixels = QList<quint32>(pixels, pixels + count);
        std::free(reply);
        return picture;
    }

private:
    xcb_connection_t* m_connection = nullptr;
};

// The pointer where a user's mouse would put it, by another client.
bool movePointerTo(QPoint global) {
    return QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(global.x()), QString::number(global.y())}) ==
           0;
}

class ProgressViewsOnXvfb : public ::testing::Test, public ProgressViewHarness {
protected:
    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        REQUIRE_TOOLS(u"openbox"_s, u"xdotool"_s);
        display = qEnvironmentVariable("DISPLAY");
        windowManager = std::make_unique<PrivateOpenbox>(display);
        ASSERT_TRUE(windowManager->isReady());
        cursor = std::make_unique<ServerCursor>(display);
        keyboard = std::make_unique<XTestKeyboard>(display);
    }
    void TearDown() override {
        if (view)
            view->removeEventFilter(&releases);
        view.reset();
    }

    void showNotice(const QVariantMap& properties = {}) {
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/NoticeHost.qml")), properties);
        view->installEventFilter(&releases);
        view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kHangBoundMs));
        settle();
    }
    // The picture the server shows for a shape over a window of our own.
    CursorPicture referenceCursor(Qt::CursorShape shape) {
        QRasterWindow window;
        window.setCursor(shape);
        window.resize(60, 60);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kHangBoundMs));
        const QPoint inside = window.mapToGlobal(QPoint(30, 30));
        EXPECT_TRUE(movePointerTo(inside));
        CursorPicture seen;
        // Openbox draws its own cursor over the frame; inside the window the
        // window's cursor shows once the server has the pointer there.
        EXPECT_TRUE(spinUntil([&] {
            seen = cursor->current();
            return QCursor::pos() == inside && !seen.pixels.isEmpty();
        }));
        settle();
        seen = cursor->current();
        return seen;
    }
    QPoint globalCentreOf(const QQuickItem* item) const { return view->mapToGlobal(centreOf(item)); }
    bool pointerShows(const CursorPicture& expected) {
        return spinUntil([&] { return cursor->current() == expected; });
    }
    QQuickItem* focused() const { return view->activeFocusItem(); }
    bool focusRingShows(const QQuickItem* control) const {
        for (QQuickItem* child : control->childItems()) {
            if (child->objectName() == u"focusRing"_s)
                return child->isVisible();
        }
        return false;
    }
    // A key as the user's keyboard sends it. Returns once the window has had
    // its release, so that what the key did (or did not do) can be read at
    // once, however late a loaded machine delivers it.
    void tap(quint8 key) {
        EXPECT_TRUE(tapKeyAndAwaitReleases(*keyboard, [this] { return releases.count; }, key))
            << "the window never had the key";
        settle();
    }
    KeyReleaseCounter releases;

    QString display;
    std::unique_ptr<PrivateOpenbox> windowManager;
    std::unique_ptr<ServerCursor> cursor;
    std::unique_ptr<XTestKeyboard> keyboard;
};

} // namespace

TEST_F(ProgressViewsOnXvfb, theLinkShowsTheHandAndTheArrowReturnsWhenThePointerLeaves) {
    const CursorPicture hand = referenceCursor(Qt::PointingHandCursor);
    const CursorPicture arrow = referenceCursor(Qt::ArrowCursor);
    ASSERT_NE(hand, arrow);
    showNotice();
    QQuickItem* link = item(u"meetingOtherSideAudioPermissionHint"_s);
    ASSERT_TRUE(link);
    const QPoint offLink = view->mapToGlobal(QPoint(view->width() - 10, view->height() - 10));

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(movePointerTo(offLink));
        EXPECT_TRUE(pointerShows(arrow));
        ASSERT_TRUE(movePointerTo(globalCentreOf(link)));
        EXPECT_TRUE(pointerShows(hand));
    }
    ASSERT_TRUE(movePointerTo(offLink));
    EXPECT_TRUE(pointerShows(arrow));
    EXPECT_EQ(root()->property("openSettingsCount").toInt(), 0) << "hovering opens nothing";
}

TEST_F(ProgressViewsOnXvfb, removingTheNoticeUnderThePointerLeavesTheArrow) {
    const CursorPicture hand = referenceCursor(Qt::PointingHandCursor);
    const CursorPicture arrow = referenceCursor(Qt::ArrowCursor);
    showNotice();
    QQuickItem* link = item(u"meetingOtherSideAudioPermissionHint"_s);
    ASSERT_TRUE(link);
    ASSERT_TRUE(movePointerTo(globalCentreOf(link)));
    ASSERT_TRUE(pointerShows(hand));
    setRootProperty("shown", false);
    EXPECT_TRUE(pointerShows(arrow)) << "the pointer did not move, yet the hand is gone";

    // The link going away in a notice that stays does the same.
    setRootProperty("shown", true);
    link = item(u"meetingOtherSideAudioPermissionHint"_s);
    ASSERT_TRUE(link);
    ASSERT_TRUE(movePointerTo(globalCentreOf(link) + QPoint(1, 0)));
    ASSERT_TRUE(pointerShows(hand));
    setRootProperty("needsRestart", true);
    EXPECT_TRUE(pointerShows(arrow));
}

TEST_F(ProgressViewsOnXvfb, tabReachesTheLinkAndTheRestartButtonAndSpacePressesThem) {
    showNotice();
    tap(X11Key::tab);
    ASSERT_TRUE(spinUntil([&] {
        return focused() && focused()->objectName() == u"meetingOtherSideAudioPermissionHint"_s;
    }));
    EXPECT_TRUE(focusRingShows(focused()));
    tap(X11Key::space);
    EXPECT_TRUE(spinUntil([&] { return root()->property("openSettingsCount").toInt() == 1; }));
    EXPECT_EQ(root()->property("restartCount").toInt(), 0);

    setRootProperty("needsRestart", true);
    tap(X11Key::tab);
    ASSERT_TRUE(spinUntil([&] {
        return focused() && focused()->objectName() == u"meetingOtherSideAudioRestartButton"_s;
    }));
    EXPECT_TRUE(focusRingShows(focused()));
    tap(X11Key::space);
    EXPECT_TRUE(spinUntil([&] { return root()->property("restartCount").toInt() == 1; }));
    EXPECT_EQ(root()->property("openSettingsCount").toInt(), 1);

    // Only the permission's forms take the keyboard.
    setRootProperty("status", static_cast<int>(MeetingMissingOtherSideAudioNoticeView::Unavailable));
    tap(X11Key::tab);
    EXPECT_TRUE(!focused() || !focused()->objectName().startsWith(u"meetingOtherSideAudio"_s));
}

struct Look {
    const char* name;
    bool dark;
};

class ProgressViewsScreenshots : public ProgressViewsOnXvfb, public ::testing::WithParamInterface<Look> {};

TEST_P(ProgressViewsScreenshots, drawsEveryFormOfTheNoticeRingLabelAndNameTag) {
    const Look look = GetParam();
    load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ProgressGalleryHost.qml")),
         {{u"downloadPhase"_s, SpeakerProgressText::toVariant(SpeakerProgressText::downloading(12, 480))},
          {u"identifyPhase"_s, SpeakerProgressText::toVariant(SpeakerProgressText::detecting())}});
    setDark(look.dark);
    ASSERT_TRUE(shows(u"galleryLabelWithPhrase"_s));
    EXPECT_TRUE(item(u"galleryLabelWithPhrase"_s)->property("phraseShown").toBool());
    EXPECT_TRUE(item(u"galleryLabelStartsRevealed"_s)->property("phraseShown").toBool());
    EXPECT_FALSE(item(u"galleryLabelWithoutPhrase"_s)->property("phraseShown").toBool());
    QObject* spin = partOf(item(u"galleryRingSpinning"_s), u"diarizationRingSpin"_s);
    ASSERT_TRUE(spin);
    EXPECT_TRUE(spin->property("running").toBool());

    const QImage image = view->grabWindow();
    saveScreenshot(image, u"detail-progress-views-"_s + QString::fromLatin1(look.name));
    // The full ring is drawn: its arc's ink at the ring's top and bottom.
    QQuickItem* full = item(u"galleryRingFull"_s);
    ASSERT_TRUE(full);
    const QColor ground = pixelAt(image, full, QPointF(-6, 7));
    EXPECT_GT(colorDistance(pixelAt(image, full, QPointF(7, 1)), ground), 100);
    EXPECT_GT(colorDistance(pixelAt(image, full, QPointF(7, 13)), ground), 100);
}

INSTANTIATE_TEST_SUITE_P(Looks, ProgressViewsScreenshots, ::testing::Values(Look{"light", false}, Look{"dark", true}),
                         [](const ::testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });
