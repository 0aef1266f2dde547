/*
 * Starts a private X server, makes windows that claim different process ids, switches the active
 * window among them and compares the ids the watcher reports with the expected list. The watcher
 * should report a change to another process once, and stay silent for this process, for a second
 * window of the same process and for no active window. Without a server it must come up idle and
 * log one line.
 */
#include "platform/activation/XcbActivationWatcher.h"
#include "support/HangBound.h"
#include "support/RequiredTools.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/XcbActiveWindows.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Each test gets an X server of its own; Xvfb picks a free display.
class XcbActivationWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s);
        m_server.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                   u"320x240x24"_s});
        ASSERT_TRUE(m_server.waitForStarted(kHangBoundMs));
        // The display number may arrive in pieces, so this waits for a full line; the server
        // writes it to standard output because of -displayfd 1.
        while (!m_server.canReadLine())
            ASSERT_TRUE(m_server.waitForReadyRead(kHangBoundMs)) << "Xvfb printed no display";
        m_display = u":"_s + QString::fromLatin1(m_server.readLine().trimmed());
    }
    void TearDown() override {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    QProcess m_server;
    QString m_display;
};

TEST_F(XcbActivationWatcherTest, deliversEachOtherApplicationOnceAndNeverThisOne) {
    XcbActiveWindows windows(m_display);
    // The server's own process id serves as the other application, since that process exists for
    // the whole test.
    const auto otherPid = static_cast<quint32>(m_server.processId());
    const auto ownPid = static_cast<quint32>(QCoreApplication::applicationPid());
    const xcb_window_t other = windows.create(otherPid);
    const xcb_window_t otherAgain = windows.create(otherPid);
    const xcb_window_t own = windows.create(ownPid);
    const xcb_window_t third = windows.create(1);
    const xcb_window_t nameless = windows.create(std::nullopt);
    // Active before the watcher starts: where it starts from, not an activation.
    windows.activate(other);

    XcbActivationWatcher watcher(m_display);
    ASSERT_TRUE(watcher.isWatching());
    QSignalSpy activated(&watcher, &ApplicationActivationWatcher::otherApplicationActivated);
    // Each step that must deliver nothing is followed by one that delivers
    // in any case, even when the watcher reads both changes at once; when it
    // read them one by one, a wrong delivery shows in what arrived.
    const struct {
        // The window to activate and the process id it should deliver, if any. Run in order, the
        // steps deliver 1, the server's id, 0 for the window that names no process, and 1 again.
        xcb_window_t window;
        std::optional<qint64> delivers;
    } steps[] = {
        {other, std::nullopt},          {third, 1},
        {own, std::nullopt},            {other, otherPid},
        {otherAgain, std::nullopt},     {nameless, 0},
        {XCB_WINDOW_NONE, std::nullopt}, {third, 1},
    };
    QList<qint64> expected;
    for (const auto& step : steps) {
        windows.activate(step.window);
        if (!step.delivers) {
            // Gives the watcher a chance to see this change by itself, before the next step
            // replaces it.
            QCoreApplication::processEvents();
            continue;
        }
        expected.append(*step.delivers);
        // Waits by count only; the order and the values are compared once at the end.
        ASSERT_TRUE(spinUntil([&] { return activated.count() >= expected.size(); }));
    }
    // Lets a surplus delivery after the last step still arrive, so that it shows in the
    // comparison.
    QCoreApplication::processEvents();
    QList<qint64> delivered;
    for (const QList<QVariant>& arguments : std::as_const(activated))
        delivered.append(arguments.at(0).toLongLong());
    EXPECT_EQ(delivered, expected);
}

// No server is expected on display 65000, so the connection fails and the watcher must survive
// that.
TEST(XcbActivationWatcher, withoutAnXServerWatchesNothing) {
    LogCapture log;
    XcbActivationWatcher watcher(u":65000"_s);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(log.count(u"[ApplicationActivationWatcher] cannot connect to the X server; activations of other "
                        u"applications are not watched"_s),
              1);
}
