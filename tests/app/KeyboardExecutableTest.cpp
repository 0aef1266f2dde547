// The windows of the real program answer the keyboard: the program runs on an
// X server of the test's own and xdotool types into it through XTEST. No
// window manager runs there, so a window is focused explicitly, and only
// once the server reports the focus on it are keys sent.
#include "support/AppProcess.h"
#include "support/RequiredTools.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateXvfb.h"
#include "support/Xdotool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kFirstWindowShownPrefix = u"[AppRuntime] first window shown after_ms="_s;
const QString kTerminationFlushLine = u"[MessagePersistence] event=termination-flush succeeded=true"_s;

// Waits for `done` while reading what the program prints; false on time-out
// or when the program ended first.
bool waitUntil(AppProcess& app, const std::function<bool()>& done, std::chrono::milliseconds timeout = kHangBound) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired() || !app.running())
            return done();
        app.collectFor(50ms);
    }
    return true;
}

} // namespace

class KeyboardExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"xdotool"_s);
        m_xvfb = std::make_unique<PrivateXvfb>();
        m_x = std::make_unique<Xdotool>(m_xvfb->display());
        m_app = std::make_unique<AppProcess>(m_home.desktopEnvironment(m_xvfb->display()));
        m_app->start();
        ASSERT_TRUE(m_app->waitForLineStartingWith(kFirstWindowShownPrefix));
        // The library loads after the first frame; a quit before it would
        // rightly skip the save these tests look for.
        ASSERT_TRUE(m_app->waitForLine(u"VirevidState initialization completed"_s));
        ASSERT_TRUE(waitUntil(*m_app, [&] { return m_x->visibleWindows(u"Murmurscribe"_s).size() == 1; }));
        m_mainWindow = m_x->visibleWindows(u"Murmurscribe"_s).constFirst();
    }

    // Keys reach only the focused window.
    bool focus(const QString& window) {
        m_x->focus(window);
        return waitUntil(*m_app, [&] { return m_x->focusedWindow() == window; });
    }

    // Ctrl+, from the main window; the settings window's id once it shows.
    QString openSettings() {
        if (!focus(m_mainWindow))
            return {};
        m_x->key(u"ctrl+comma"_s);
        if (!waitUntil(*m_app, [&] { return m_x->visibleWindows(u"Settings"_s).size() == 1; }))
            return {};
        return m_x->visibleWindows(u"Settings"_s).constFirst();
    }

    void expectQuitThroughTheQuitDecision() {
        ASSERT_TRUE(m_app->waitForExit());
        EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app->exitCode(), 0);
        EXPECT_EQ(m_app->count(kTerminationFlushLine), 1);
    }

    IsolatedHome m_home;
    std::unique_ptr<PrivateXvfb> m_xvfb;
    std::unique_ptr<Xdotool> m_x;
    std::unique_ptr<AppProcess> m_app;
    QString m_mainWindow;
};

TEST_F(KeyboardExecutableTest, settingsClosesOnEscapeAndCtrlWThenCtrlQQuits) {
    for (const QString& closeKeys : {u"Escape"_s, u"ctrl+w"_s}) {
        SCOPED_TRACE(closeKeys.toStdString());
        const QString settings = openSettings();
        ASSERT_FALSE(settings.isEmpty());
        ASSERT_TRUE(focus(settings));
        m_x->key(closeKeys);
        EXPECT_TRUE(waitUntil(*m_app, [&] { return m_x->visibleWindows(u"Settings"_s).isEmpty(); }));
        EXPECT_EQ(m_x->visibleWindows(u"Murmurscribe"_s), QStringList{m_mainWindow});
    }
    ASSERT_TRUE(focus(m_mainWindow));
    m_x->key(u"ctrl+q"_s);
    expectQuitThroughTheQuitDecision();
}

TEST_F(KeyboardExecutableTest, ctrlQQuitsFromTheSettingsWindow) {
    const QString settings = openSettings();
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_TRUE(focus(settings));
    m_x->key(u"ctrl+q"_s);
    expectQuitThroughTheQuitDecision();
}

// Down past the last item stays on it, so three steps reach Quit whether or
// not the update check above it can be chosen.
TEST_F(KeyboardExecutableTest, altAloneOpensTheMenuWhoseQuitItemQuits) {
    ASSERT_TRUE(focus(m_mainWindow));
    m_x->key(u"alt"_s);
    m_x->key(u"Down Down Down Return"_s);
    expectQuitThroughTheQuitDecision();
}
