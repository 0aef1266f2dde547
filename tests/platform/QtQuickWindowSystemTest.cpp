/*
 * Opens, raises, moves and closes real Quick windows through QtQuickWindowSystem, which finds them
 * by the identifier in their WindowSpec. Before each test the fixture writes three small QML files
 * to a temporary directory, and spec() describes a window made from one of them, so the path from
 * file to visible window is run in full. Results are read from the system's own queries and from
 * the QQuickWindow itself, while signal spies count windowShown and menuKeyTapped. A spy has to
 * exist before the action it counts, since it records only what is emitted after it connects.
 */
#include "platform/windows/QtQuickWindowSystem.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

class QtQuickWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The required label can only come from initialProperties, and binding objectName to it
        // lets a test see from outside that the value arrived.
        write(u"Tiny.qml"_s,
              "import QtQuick\n"
              "Window {\n"
              "    required property string label\n"
              "    objectName: label\n"
              "}\n");
        // Loads without an error, but its root is an Item, so the failure has to be noticed after
        // loading.
        write(u"NotAWindow.qml"_s, "import QtQuick\nItem {}\n");
        // Has two items to move the focus between inside one window; the first holds it at the
        // start.
        write(u"TwoFields.qml"_s,
              "import QtQuick\n"
              "Window {\n"
              "    required property string label\n"
              "    Item { objectName: \"first\"; focus: true }\n"
              "    Item { objectName: \"second\" }\n"
              "}\n");
    }

    // A failed ASSERT leaves only this method, which must return void for that; GoogleTest then
    // skips the test body because SetUp recorded a fatal failure. The file is flushed and closed
    // as it goes out of scope, before a window loads it.
    void write(const QString& name, const QByteArray& qml) {
        QFile file(m_dir.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(qml);
    }

    // The label follows from the identifier: "MainWindow" gives "MainWindow-view", which Tiny.qml
    // makes the object name. The file need not exist; a name that was never written gives a source
    // that fails to load.
    WindowSpec spec(const QString& identifier, const QString& file = u"Tiny.qml"_s) const {
        WindowSpec s;
        s.identifier = identifier;
        s.title = u"Murmurscribe"_s;
        s.source = QUrl::fromLocalFile(m_dir.file(file));
        s.initialProperties = {{u"label"_s, identifier + u"-view"_s}};
        s.defaultSize = QSize(320, 200);
        return s;
    }

    // Declared before m_windows and so destroyed after it: the QML files stay until the window
    // system is gone.
    TempDir m_dir;
    QtQuickWindowSystem m_windows;
};

TEST_F(QtQuickWindowSystemTest, openCreatesTheWindowFromItsSpec) {
    QSignalSpy shown(&m_windows, &WindowSystem::windowShown);
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));

    QQuickWindow* window = m_windows.window(u"MainWindow"_s);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(m_windows.hasWindow(u"MainWindow"_s));
    EXPECT_TRUE(m_windows.isVisible(u"MainWindow"_s));
    EXPECT_EQ(window->objectName(), u"MainWindow-view"_s);
    EXPECT_EQ(window->title(), u"Murmurscribe"_s);
    EXPECT_EQ(window->size(), QSize(320, 200));
    // Asserted and not just expected, because the next line reads the first emission and needs it
    // to exist.
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), u"MainWindow"_s);
    EXPECT_FALSE(m_windows.hasWindow(u"SettingsWindow"_s));
}

// Opening a window whose source is still loading on the engine's thread
// waits for that load instead of failing as asynchronous.
TEST_F(QtQuickWindowSystemTest, aPreloadedSourceOpensAsItsWindowWhileStillLoading) {
    const WindowSpec main = spec(u"MainWindow"_s);
    m_windows.preloadSource(main.source);
    ASSERT_TRUE(m_windows.openWindow(main));
    QQuickWindow* window = m_windows.window(u"MainWindow"_s);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), u"MainWindow-view"_s);
    EXPECT_TRUE(window->isVisible());

    // A preloaded source that makes no window still fails as it would have.
    const WindowSpec broken = spec(u"Broken"_s, u"NotAWindow.qml"_s);
    m_windows.preloadSource(broken.source);
    // The failure has to surface here, whatever became of the preloading, and must leave no window
    // behind under the identifier.
    EXPECT_FALSE(m_windows.openWindow(broken));
    EXPECT_FALSE(m_windows.hasWindow(u"Broken"_s));
}

TEST_F(QtQuickWindowSystemTest, reopeningReusesTheWindowAndShowsItAgain) {
    QSignalSpy shown(&m_windows, &WindowSystem::windowShown);
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));
    // A QPointer turns null when its window is destroyed, so the comparisons below show that the
    // same object is still alive and not a new one at the same address.
    const QPointer<QQuickWindow> first = m_windows.window(u"MainWindow"_s);
    // The user's size: the platform reports it back through the event loop.
    first->resize(500, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(first->size(), QSize(500, 400));

    // The window is still visible, so this opening changes nothing and announces nothing: the
    // count stays at 1.
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));
    EXPECT_EQ(m_windows.window(u"MainWindow"_s), first.data());
    EXPECT_EQ(shown.count(), 1);

    // Closing the window itself only hides it, and the system keeps it. The next opening therefore
    // shows it at the user's 500 by 400, not at the 320 by 200 of its spec, and windowShown comes
    // a second time.
    first->close();
    ASSERT_FALSE(m_windows.isVisible(u"MainWindow"_s));
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));
    EXPECT_EQ(m_windows.window(u"MainWindow"_s), first.data());
    EXPECT_TRUE(m_windows.isVisible(u"MainWindow"_s));
    EXPECT_EQ(first->size(), QSize(500, 400));
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(QtQuickWindowSystemTest, centredWindowSitsInTheMiddleOfThePrimaryScreen) {
    WindowSpec centred = spec(u"SettingsWindow"_s);
    centred.centerOnScreen = true;
    ASSERT_TRUE(m_windows.openWindow(centred));
    const std::optional<QRect> screen = m_windows.primaryScreenAvailableGeometry();
    const std::optional<QRect> frame = m_windows.windowGeometry(u"SettingsWindow"_s);
    ASSERT_TRUE(screen && frame);
    // QRect::center() works in whole pixels, so a window whose size differs in parity from the
    // screen's cannot sit exactly in the middle. manhattanLength adds the distances in x and y,
    // which together may be 1.
    EXPECT_LE((frame->center() - screen->center()).manhattanLength(), 1);
    EXPECT_EQ(m_windows.availableGeometryOfWindowScreen(u"SettingsWindow"_s), screen);
}

TEST_F(QtQuickWindowSystemTest, raiseRestoresAMinimisedWindow) {
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));
    QQuickWindow* window = m_windows.window(u"MainWindow"_s);
    // Done on the window directly, as a user would do it, so the system has to find the state out
    // for itself when it raises the window.
    window->showMinimized();
    ASSERT_TRUE(window->windowStates() & Qt::WindowMinimized);

    EXPECT_TRUE(m_windows.raiseWindow(u"MainWindow"_s));
    EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());

    window->hide();
    // Made after hide(), so the one emission counted is that of raiseWindow showing the window
    // again.
    QSignalSpy shown(&m_windows, &WindowSystem::windowShown);
    EXPECT_TRUE(m_windows.raiseWindow(u"MainWindow"_s));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shown.count(), 1);

    // An identifier without a window gives false; raising never creates one.
    EXPECT_FALSE(m_windows.raiseWindow(u"SettingsWindow"_s));
}

TEST_F(QtQuickWindowSystemTest, moveAndCloseActOnTheNamedWindow) {
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));
    m_windows.moveWindow(u"MainWindow"_s, QPoint(40, 30));
    EXPECT_EQ(m_windows.windowGeometry(u"MainWindow"_s)->topLeft(), QPoint(40, 30));

    // closeWindow destroys the window, unlike the window's own close(). The QPointer is read right
    // after the call with no events processed in between, so the destruction may not be put off to
    // the event loop.
    const QPointer<QQuickWindow> window = m_windows.window(u"MainWindow"_s);
    m_windows.closeWindow(u"MainWindow"_s);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(m_windows.hasWindow(u"MainWindow"_s));
    EXPECT_EQ(m_windows.windowGeometry(u"MainWindow"_s), std::nullopt);
    // Closing an identifier that no longer has a window must simply do nothing.
    m_windows.closeWindow(u"MainWindow"_s);
}

TEST_F(QtQuickWindowSystemTest, sourcesThatMakeNoWindowFail) {
    LogCapture log;
    EXPECT_FALSE(m_windows.openWindow(spec(u"A"_s, u"NotAWindow.qml"_s)));
    EXPECT_FALSE(m_windows.openWindow(spec(u"B"_s, u"Missing.qml"_s)));
    // The file is a good one here, but its required property gets no value, and that alone makes
    // the creation fail.
    WindowSpec withoutLabel = spec(u"C"_s);
    withoutLabel.initialProperties.clear();
    EXPECT_FALSE(m_windows.openWindow(withoutLabel));
    for (const QString& id : {u"A"_s, u"B"_s, u"C"_s})
        EXPECT_FALSE(m_windows.hasWindow(id));
    // One line for each failed opening, so three failures give three.
    EXPECT_EQ(log.countStartingWith(u"[Windows] "_s), 3);
}

TEST_F(QtQuickWindowSystemTest, skipTaskbarOffX11IsLoggedOnce) {
    if (QGuiApplication::platformName() == u"xcb"_s)
        GTEST_SKIP() << "runs on the offscreen platform; X11 supports skipping the taskbar";
    LogCapture log;
    // Set once before there is a window and switched twice with one open. The whole log is
    // compared, so these calls and the opening may leave a single line between them.
    m_windows.setSkipTaskbar(true);
    ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s)));
    m_windows.setSkipTaskbar(false);
    m_windows.setSkipTaskbar(true);
    EXPECT_EQ(log.lines(), QStringList{u"[Windows] skip-taskbar not supported on this platform"_s});
}

// Only Alt pressed and released with nothing in between opens the menu:
// Alt as a modifier, with another modifier, around a click or across a focus
// change (an open menu closes on the press) is no tap.
TEST_F(QtQuickWindowSystemTest, reportsOnlyALoneAltTap) {
    using Step = std::function<void(QQuickWindow&)>;
    const Step pressAlt = [](QQuickWindow& w) { QTest::keyPress(&w, Qt::Key_Alt, Qt::AltModifier); };
    const Step releaseAlt = [](QQuickWindow& w) { QTest::keyRelease(&w, Qt::Key_Alt); };
    struct Case {
        const char* name;
        // Functions rather than key codes, so that a case can mix keys, clicks and changes of
        // focus.
        QList<Step> steps;
        int taps;
    };
    // With Ctrl held, nothing comes between the press and the release of Alt; the modifier that is
    // already down is what makes it no tap. In the other cases without a tap, something happens
    // while Alt is down.
    const Case cases[] = {
        {"alone", {pressAlt, releaseAlt}, 1},
        {"twice", {pressAlt, releaseAlt, pressAlt, releaseAlt}, 2},
        {"as a modifier",
         {pressAlt, [](QQuickWindow& w) { QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier); }, releaseAlt},
         0},
        {"with Ctrl held",
         {[](QQuickWindow& w) { QTest::keyPress(&w, Qt::Key_Control, Qt::ControlModifier); },
          [](QQuickWindow& w) { QTest::keyPress(&w, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier); },
          [](QQuickWindow& w) { QTest::keyRelease(&w, Qt::Key_Alt, Qt::ControlModifier); },
          [](QQuickWindow& w) { QTest::keyRelease(&w, Qt::Key_Control); }},
         0},
        {"around a click",
         {pressAlt, [](QQuickWindow& w) { QTest::mouseClick(&w, Qt::LeftButton, Qt::AltModifier, QPoint(10, 10)); },
          releaseAlt},
         0},
        {"across a focus change",
         {pressAlt, [](QQuickWindow& w) { w.findChild<QQuickItem*>(u"second"_s)->forceActiveFocus(); }, releaseAlt},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new window, closed at the end of the round, so that keys pressed in
        // one case leave nothing behind for the next.
        ASSERT_TRUE(m_windows.openWindow(spec(u"MainWindow"_s, u"TwoFields.qml"_s)));
        QQuickWindow* window = m_windows.window(u"MainWindow"_s);
        // The focus arrives through the event loop. The steps wait for it, so that moving the
        // active focus to the second item is a real change.
        ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == window; }));
        // Made anew for each case, after the window has gained the focus, so the count starts at
        // zero and holds only what the steps cause.
        QSignalSpy taps(&m_windows, &WindowSystem::menuKeyTapped);
        for (const Step& step : c.steps)
            step(*window);
        EXPECT_EQ(taps.count(), c.taps);
        for (const QList<QVariant>& tap : taps)
            EXPECT_EQ(tap.at(0).toString(), u"MainWindow"_s);
        m_windows.closeWindow(u"MainWindow"_s);
    }
}
