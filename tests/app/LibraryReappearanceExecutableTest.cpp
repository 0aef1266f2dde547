// A library that waited for access at start reloads when another application
// is activated, with the real program on an X server of the test's own. The
// program runs in a user namespace of its own, where a folder's mode binds
// even a test run as root, so the test can refuse the library and then
// grant it.
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateXvfb.h"
#include "support/TestFiles.h"
#include "support/XcbActiveWindows.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kReloadLine = u"[Storage] library reachable again after an unavailable load — reloading messages"_s;

bool userNamespacesWork() {
    QProcess probe;
    probe.start(u"unshare"_s, {u"-U"_s, u"true"_s});
    return probe.waitForFinished(kHangBoundMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

TEST(LibraryReappearanceExecutable, anotherApplicationsActivationReloadsALibraryThatWaitedForAccessOnce) {
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || !userNamespacesWork()) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "needs Xvfb and a user namespace (unshare -U)";
        GTEST_SKIP() << "needs Xvfb and a user namespace (unshare -U)";
    }
    PrivateXvfb server;
    XcbActiveWindows windows(server.display());
    // No window has the focus until the program takes it.
    windows.focusNothing();
    IsolatedHome home;
    writeFileBytes(home.indexFile(), "[]");
    const auto allAccess = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(home.libraryFolder(), {}));

    QProcessEnvironment environment = home.environment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, server.display());
    AppProcess app(environment);
    app.setLauncher({u"unshare"_s, u"-U"_s});
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s, 30s));
    ASSERT_EQ(app.countStartingWith(u"TranscriptStorage: messages.json not reachable — errno=13"_s), 1);
    // The program takes the focus as its windows appear, which makes it
    // active itself (a reload check of its own) while the library is still
    // refused; access is granted only after that.
    for (int round = 0; round < 100 && windows.focusedWindow() == XCB_NONE; ++round)
        app.collectFor(100ms);
    ASSERT_NE(windows.focusedWindow(), xcb_window_t(XCB_NONE)) << "the program never took the focus";
    app.collectFor(1000ms);
    ASSERT_TRUE(QFile::setPermissions(home.libraryFolder(), allAccess));

    // A window of this process itself: no other application was activated.
    windows.activate(windows.create(static_cast<quint32>(app.pid())));
    app.collectFor(1500ms);
    EXPECT_EQ(app.count(kReloadLine), 0) << app.lines().join(u'\n').toStdString();

    // The X server's own process stands for another application.
    const xcb_window_t other = windows.create(static_cast<quint32>(server.processId()));
    windows.activate(other);
    EXPECT_TRUE(app.waitForLine(kReloadLine));
    // Once reloaded, further activations have nothing to do.
    windows.activate(windows.create(1));
    app.collectFor(1000ms);
    EXPECT_EQ(app.count(kReloadLine), 1);

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitCode(), 0);
}
