#include "platform/apps/XcbRunningApplications.h"

#include "platform/xcb/XcbConnection.h"
#include "support/HangBound.h"
#include "support/RequiredTools.h"
#include "support/PrintTo.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/SpinUntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QProcessEnvironment environmentOn(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display);
    return environment;
}

// Another application: a process of its own with one window on the display,
// named by the WM_CLASS (and desktop-file id) given.
class TestWindow {
public:
    TestWindow(const QString& display, const QStringList& wmClassAndDesktopFile) {
        m_process.setProcessEnvironment(environmentOn(display));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TEST_WINDOW_CHILD_PATH), wmClassAndDesktopFile);
        if (!m_process.waitForStarted(kHangBoundMs))
            return;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kHangBoundMs))
                return;
        }
        const QByteArray line = m_process.readLine().trimmed();
        m_ready = line.startsWith("ready ");
        if (m_ready)
            m_window = line.mid(6).toUInt();
    }
    ~TestWindow() { quit(); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool isReady() const { return m_ready; }
    qint32 pid() const { return static_cast<qint32>(m_process.processId()); }
    quint32 window() const { return m_window; }
    void quit() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kHangBoundMs))
            m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }

private:
    QProcess m_process;
    bool m_ready = false;
    quint32 m_window = 0;
};

std::optional<qint32> frontmostPid(const XcbRunningApplications& applications) {
    const std::optional<RunningApplication> front = applications.frontmostApplication();
    return front ? std::optional<qint32>(front->processID) : std::nullopt;
}

// Whether the process's window is in front at some moment before the bound.
bool becomesFrontmost(const XcbRunningApplications& applications, qint32 processID) {
    bool seen = false;
    spinUntil([&] {
        seen = seen || frontmostPid(applications) == processID;
        return seen;
    });
    return seen;
}

} // namespace

class XcbRunningApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s);
        m_server = std::make_unique<PrivateXvfb>();
    }
    QString display() const { return m_server->display(); }

    std::unique_ptr<PrivateXvfb> m_server;
};

// Under a window manager the frontmost application follows each activation,
// and names the process by its WM_CLASS and its executable's folder.
TEST_F(XcbRunningApplicationsTest, frontmostFollowsActivationUnderAWindowManager) {
    PrivateOpenbox windowManager(display());
    ASSERT_TRUE(windowManager.isReady());
    TestWindow chrome(display(), {u"google-chrome"_s, u"Google-chrome"_s});
    TestWindow terminal(display(), {u"xterm"_s, u"XTerm"_s});
    ASSERT_TRUE(chrome.isReady() && terminal.isReady());
    XcbRunningApplications applications(display());
    ASSERT_TRUE(spinUntil([&] {
        return applications.runningApplication(chrome.pid()) && applications.runningApplication(terminal.pid());
    }));
    // Openbox focuses each new window as it maps it; wait until it has
    // handled both. The active window is read at the moment it holds:
    // Openbox clears it for an instant while it moves the focus, so a second
    // read can miss a state that was there.
    ASSERT_TRUE(becomesFrontmost(applications, terminal.pid()));
    for (const TestWindow* window : {&chrome, &terminal, &chrome}) {
        EXPECT_TRUE(applications.activate(window->pid()));
        EXPECT_TRUE(becomesFrontmost(applications, window->pid()));
    }
    const std::optional<RunningApplication> front = applications.runningApplication(chrome.pid());
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, u"com.google.Chrome"_s);
    EXPECT_EQ(front->bundlePath, QFileInfo(QStringLiteral(TEST_WINDOW_CHILD_PATH)).canonicalPath());
    EXPECT_EQ(applications.runningApplication(terminal.pid())->bundleIdentifier, u"xterm"_s);
}

// Without a window manager nobody answers activation requests; the direct
// step raises and focuses the window itself.
TEST_F(XcbRunningApplicationsTest, setFrontmostRaisesAndFocusesWithoutAWindowManager) {
    TestWindow first(display(), {u"first"_s, u"First"_s});
    TestWindow second(display(), {u"second"_s, u"Second"_s});
    ASSERT_TRUE(first.isReady() && second.isReady());
    XcbRunningApplications applications(display());

    EXPECT_EQ(applications.setFrontmost(first.pid()), 0);
    EXPECT_EQ(frontmostPid(applications), first.pid());
    EXPECT_EQ(applications.setFrontmost(second.pid()), 0);
    EXPECT_EQ(frontmostPid(applications), second.pid());
    EXPECT_EQ(applications.setFrontmost(first.pid()), 0);
    EXPECT_EQ(frontmostPid(applications), first.pid());
    EXPECT_EQ(applications.frontmostApplication()->bundleIdentifier, u"first"_s);

    // The raise put the window on top of the root's children.
    XcbConnection x(display());
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    ASSERT_TRUE(tree && xcb_query_tree_children_length(tree.get()) > 0);
    const xcb_window_t top = xcb_query_tree_children(tree.get())[xcb_query_tree_children_length(tree.get()) - 1];
    EXPECT_EQ(x.cardinal(top, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL), quint32(first.pid()));
}

// The active window the window manager names is in front only while it is
// on the screen: the name lags behind the focus, and a window id of a client
// that quit is handed to the next client, whose window may not be mapped yet.
// The windows are this process's own; the property is set as a window
// manager sets it.
TEST_F(XcbRunningApplicationsTest, anActiveWindowIsFrontmostOnlyWhileItIsOnTheScreen) {
    enum class Shown { never, mapped, insideAnUnmappedFrame, destroyed };
    struct Case {
        const char* name;
        Shown shown;
        bool frontmost;
    };
    const Case cases[] = {
        {"not mapped yet", Shown::never, false},
        {"mapped", Shown::mapped, true},
        {"mapped inside a frame that is not", Shown::insideAnUnmappedFrame, false},
        {"gone", Shown::destroyed, false},
    };
    XcbConnection x(display());
    ASSERT_TRUE(x.isConnected());
    const xcb_atom_t activeWindowAtom = x.atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    const quint32 ownPid = static_cast<quint32>(QCoreApplication::applicationPid());
    XcbRunningApplications applications(display());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t frame = xcb_generate_id(x.get());
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, frame, x.root(), 0, 0, 20, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_window_t window = xcb_generate_id(x.get());
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window,
                          c.shown == Shown::insideAnUnmappedFrame ? frame : x.root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &ownPid);
        if (c.shown == Shown::mapped || c.shown == Shown::insideAnUnmappedFrame)
            xcb_map_window(x.get(), window);
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), activeWindowAtom, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        if (c.shown == Shown::destroyed)
            xcb_destroy_window(x.get(), window);
        // The server has handled all of it before the other connection asks.
        x.sync();

        EXPECT_EQ(frontmostPid(applications),
                  c.frontmost ? std::optional(static_cast<qint32>(ownPid)) : std::nullopt);
        if (c.shown != Shown::destroyed)
            xcb_destroy_window(x.get(), window);
        xcb_destroy_window(x.get(), frame);
        x.sync();
    }
}

TEST_F(XcbRunningApplicationsTest, aProcessThatQuitHasNoRunningApplication) {
    TestWindow window(display(), {u"gone"_s, u"Gone"_s});
    ASSERT_TRUE(window.isReady());
    const qint32 pid = window.pid();
    XcbRunningApplications applications(display());
    ASSERT_TRUE(applications.runningApplication(pid));

    window.quit();
    EXPECT_FALSE(applications.runningApplication(pid));
    EXPECT_FALSE(applications.activate(pid));
    EXPECT_EQ(applications.setFrontmost(pid), ESRCH);
    EXPECT_FALSE(applications.frontmostApplication());
}

// Other instances are known by the desktop-file id Qt puts on their windows.
TEST_F(XcbRunningApplicationsTest, countsTheRunningInstancesOfItsOwnIdentifier) {
    const QString own = u"org.example.OwnProgram"_s;
    XcbRunningApplications applications(display(), own);
    EXPECT_EQ(applications.runningInstancesOfOwnIdentifier(), 1);
    EXPECT_EQ(applications.currentProcessID(), QCoreApplication::applicationPid());

    TestWindow other(display(), {u"other"_s, u"Other"_s, u"org.example.Other"_s});
    TestWindow instance(display(), {u"ownprogram"_s, u"OwnProgram"_s, own + u".desktop"_s});
    ASSERT_TRUE(other.isReady() && instance.isReady());
    EXPECT_EQ(applications.runningApplication(instance.pid())->bundleIdentifier, own);
    EXPECT_EQ(applications.runningInstancesOfOwnIdentifier(), 2);
    instance.quit();
    EXPECT_EQ(applications.runningInstancesOfOwnIdentifier(), 1);
}

// A window that names no process (Tk sets no _NET_WM_PID) is an application
// of its own, known by that window: it can be in front, be brought there
// and be told apart from another such window, with a window manager and
// without one.
TEST_F(XcbRunningApplicationsTest, knowsAWindowWithoutAProcessByTheWindow) {
    for (const bool withWindowManager : {true, false}) {
        SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
        // A server of its own each time: the window manager's lists stay on
        // the root window after it has gone.
        m_server = std::make_unique<PrivateXvfb>();
        std::unique_ptr<PrivateOpenbox> windowManager;
        if (withWindowManager) {
            windowManager = std::make_unique<PrivateOpenbox>(display());
            ASSERT_TRUE(windowManager->isReady());
        }
        TestWindow wish(display(), {u"--no-pid"_s, u"wish"_s, u"Wish"_s});
        TestWindow other(display(), {u"--no-pid"_s, u"other"_s, u"Other"_s});
        TestWindow terminal(display(), {u"xterm"_s, u"XTerm"_s});
        ASSERT_TRUE(wish.isReady() && other.isReady() && terminal.isReady());
        const ApplicationTarget target = ApplicationTarget::ofWindow(wish.window());
        const ApplicationTarget otherTarget = ApplicationTarget::ofWindow(other.window());
        XcbRunningApplications applications(display());
        // A window is mapped before the window manager lists it: activating
        // one it has not taken on yet fails, and once the test has brought a
        // window to the front, Openbox keeps a window it maps later from
        // taking the focus. So all three are listed, and the terminal, mapped
        // last, has had the focus Openbox gives it, before the test moves it.
        ASSERT_TRUE(spinUntil([&] {
            return applications.runningApplication(target) && applications.runningApplication(otherTarget) &&
                   applications.runningApplication(terminal.pid());
        }));
        if (withWindowManager) {
            ASSERT_TRUE(becomesFrontmost(applications, terminal.pid()));
        }
        const std::optional<RunningApplication> listed = applications.runningApplication(target);
        EXPECT_EQ(listed->processID, 0);
        EXPECT_EQ(listed->windowID, wish.window());
        EXPECT_EQ(listed->bundleIdentifier, u"wish"_s);
        EXPECT_TRUE(listed->bundlePath.isEmpty());

        for (const ApplicationTarget& next : {target, ApplicationTarget(terminal.pid()), otherTarget, target}) {
            if (withWindowManager)
                EXPECT_TRUE(applications.activate(next));
            else
                EXPECT_EQ(applications.setFrontmost(next), 0);
            bool seen = false;
            spinUntil([&] {
                const std::optional<RunningApplication> front = applications.frontmostApplication();
                seen = seen || (front && next.matches(*front));
                return seen;
            });
            EXPECT_TRUE(seen) << next.processID << " " << next.windowID;
        }
        const std::optional<RunningApplication> front = applications.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_TRUE(target.matches(*front));
        EXPECT_FALSE(otherTarget.matches(*front));
        EXPECT_FALSE(ApplicationTarget(terminal.pid()).matches(*front));

        wish.quit();
        EXPECT_TRUE(spinUntil([&] { return !applications.runningApplication(target); }));
        EXPECT_FALSE(applications.activate(target));
        EXPECT_EQ(applications.setFrontmost(target), ESRCH);
        // A window of a process is not a target of its own.
        EXPECT_FALSE(applications.runningApplication(ApplicationTarget::ofWindow(terminal.window())));
    }
}

TEST(XcbRunningApplications, withoutADisplayNothingRunsAndNothingIsSent) {
    XcbRunningApplications applications(u":65000"_s);
    EXPECT_FALSE(applications.frontmostApplication());
    EXPECT_FALSE(applications.runningApplication(applications.currentProcessID()));
    EXPECT_FALSE(applications.activate(1));
    EXPECT_EQ(applications.setFrontmost(1), ENXIO);
    EXPECT_EQ(applications.runningInstancesOfOwnIdentifier(), 1);
}
