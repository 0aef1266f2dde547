// One instance per library, the termination signals and mounts, with the
// real program: the processes of a test share one private home.
#include "platform/instance/LocalSocketSingleInstance.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/TempDir.h"
#include "support/PrivateDBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kInitializedLine = u"Completing deferred VirevidState initialization"_s;
const QString kHandOverPrefix = u"[AppRuntime] another instance is running; handed over "_s;
const QString kOpenedMemoLine = u"[AppDelegate] open urls: [\"memo.wav\"]"_s;
const QString kTerminationFlushPrefix = u"[MessagePersistence] event=termination-flush "_s;

QString makeFile(const IsolatedHome& home, const QString& name) {
    const QString path = home.home.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot create a file to open");
    return path;
}

QString socketPath(const IsolatedHome& home) {
    return LocalSocketSingleInstance::socketPathFor(home.runtimeDir(), home.home.file(u"state/Murmurscribe"_s));
}

// The whole output of a launch that handed over: its one line, and nothing
// of the settings or the library.
QStringList handOverOnly(const QString& outcome) {
    return {kHandOverPrefix + outcome};
}

void terminate(AppProcess& app) {
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

bool runs(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(kHangBoundMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TEST(InstanceExecutable, secondLaunchWithoutABusHandsItsFileOverTheLocalSocket) {
    IsolatedHome home;
    AppProcess first(home.environment());
    first.start();
    ASSERT_TRUE(first.waitForLine(kInitializedLine));

    AppProcess second(home.environment());
    second.start({makeFile(home, u"memo.wav"_s)});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.lines(), handOverOnly(u"files=1 delivered=true"_s));
    EXPECT_TRUE(first.waitForLine(kOpenedMemoLine));

    // Without files the launch is a reopen, answered all the same.
    AppProcess third(home.environment());
    third.start();
    ASSERT_TRUE(third.waitForExit());
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(third.lines(), handOverOnly(u"files=0 delivered=true"_s));
    terminate(first);
}

TEST(InstanceExecutable, launchThatCannotReachThePrimaryFailsWithoutLoadingTheLibrary) {
    IsolatedHome home;
    AppProcess first(home.environment());
    first.setOwnProcessGroup();
    first.start();
    ASSERT_TRUE(first.waitForLine(kInitializedLine));
    const QString memo = makeFile(home, u"memo.wav"_s);

    // A primary that cannot answer: the launch gives up after its time-out.
    first.sendSignal(SIGSTOP);
    AppProcess stopped(home.environment());
    stopped.start({memo});
    ASSERT_TRUE(stopped.waitForExit());
    EXPECT_EQ(stopped.exitCode(), 1);
    EXPECT_EQ(stopped.lines(),
              handOverOnly(u"files=1 delivered=false session_bus=no_session_bus local_socket=no_answer"_s));
    // Once it runs again, the primary does not act on what the launch gave up on.
    first.sendSignal(SIGCONT);
    ASSERT_TRUE(first.waitForLine(u"[SingleInstance] dropped a request whose sender stopped waiting"_s));
    EXPECT_EQ(first.count(kOpenedMemoLine), 0);

    ASSERT_TRUE(QFile::remove(socketPath(home)));
    AppProcess unserved(home.environment());
    unserved.start({memo});
    ASSERT_TRUE(unserved.waitForExit());
    EXPECT_EQ(unserved.exitCode(), 1);
    EXPECT_EQ(unserved.lines(),
              handOverOnly(u"files=1 delivered=false session_bus=no_session_bus local_socket=not_served"_s));
    terminate(first);
}

TEST(InstanceExecutable, launchAfterThePrimaryWasKilledStartsNormally) {
    IsolatedHome home;
    {
        AppProcess killed(home.environment());
        killed.start();
        ASSERT_TRUE(killed.waitForLine(kInitializedLine));
        killed.sendSignal(SIGKILL);
        ASSERT_TRUE(killed.waitForExit());
    }
    // The lock went with the process; the socket file stayed behind.
    ASSERT_TRUE(QFileInfo::exists(socketPath(home)));

    AppProcess next(home.environment());
    next.start();
    ASSERT_TRUE(next.waitForLine(kInitializedLine));
    AppProcess later(home.environment());
    later.start({makeFile(home, u"memo.wav"_s)});
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(later.lines(), handOverOnly(u"files=1 delivered=true"_s));
    EXPECT_TRUE(next.waitForLine(kOpenedMemoLine));
    terminate(next);
}

// Two sessions on one home, each with its own bus (ssh -X beside the
// desktop): the bus name is free for the second, the lock is not.
TEST(InstanceExecutable, launchOnAnotherSessionBusHandsOverAndLoadsNothing) {
    PrivateDBus desktop;
    PrivateDBus remote;
    IsolatedHome home;
    AppProcess first(home.environment(desktop.address()));
    first.start();
    ASSERT_TRUE(first.waitForLine(kInitializedLine));

    AppProcess second(home.environment(remote.address()));
    second.start({makeFile(home, u"memo.wav"_s)});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.lines(), handOverOnly(u"files=1 delivered=true"_s));
    EXPECT_TRUE(first.waitForLine(kOpenedMemoLine));
    terminate(first);
}

// Two libraries in one session: another state folder, the same runtime
// folder. Each primary keeps its own socket, so a file handed over for the
// first library reaches the first program, also after the second one quit.
// The ordered exit ends the process without running destructors: each
// primary takes its own socket away first and leaves the other's alone.
TEST(InstanceExecutable, primariesOfTwoStateFoldersInOneRuntimeFolderKeepTheirOwnSockets) {
    IsolatedHome home;
    IsolatedHome otherState;
    QProcessEnvironment otherEnvironment = otherState.environment();
    otherEnvironment.insert(u"XDG_RUNTIME_DIR"_s, home.runtimeDir());
    const QString otherSocket =
        LocalSocketSingleInstance::socketPathFor(home.runtimeDir(), otherState.home.file(u"state/Murmurscribe"_s));
    AppProcess first(home.environment());
    first.start();
    ASSERT_TRUE(first.waitForLine(kInitializedLine));
    AppProcess second(otherEnvironment);
    second.start();
    ASSERT_TRUE(second.waitForLine(kInitializedLine));
    EXPECT_TRUE(QFileInfo::exists(socketPath(home)));
    EXPECT_TRUE(QFileInfo::exists(otherSocket));

    const QString memo = makeFile(home, u"memo.wav"_s);
    AppProcess forFirst(home.environment());
    forFirst.start({memo});
    ASSERT_TRUE(forFirst.waitForExit());
    EXPECT_EQ(forFirst.lines(), handOverOnly(u"files=1 delivered=true"_s));
    EXPECT_TRUE(first.waitForLine(kOpenedMemoLine));

    terminate(second);
    EXPECT_EQ(second.count(kOpenedMemoLine), 0);
    EXPECT_FALSE(QFileInfo::exists(otherSocket));
    EXPECT_TRUE(QFileInfo::exists(socketPath(home)));
    AppProcess afterwards(home.environment());
    afterwards.start({memo});
    ASSERT_TRUE(afterwards.waitForExit());
    EXPECT_EQ(afterwards.lines(), handOverOnly(u"files=1 delivered=true"_s));
    EXPECT_TRUE(first.waitForLineCount(kOpenedMemoLine, 2));
    terminate(first);
    EXPECT_FALSE(QFileInfo::exists(socketPath(home)));
}

// The bus name says nothing about another home's library.
TEST(InstanceExecutable, primaryOfAnotherHomeOnTheSameBusDoesNotStopAStart) {
    PrivateDBus bus;
    IsolatedHome homeA;
    IsolatedHome homeB;
    AppProcess first(homeA.environment(bus.address()));
    first.start();
    ASSERT_TRUE(first.waitForLine(kInitializedLine));

    AppProcess second(homeB.environment(bus.address()));
    second.start();
    ASSERT_TRUE(second.waitForLine(kInitializedLine));
    EXPECT_EQ(second.count(u"[SingleInstance] the bus name belongs to another process; this instance is reached over "
                           u"the local socket only"_s),
              1);
    terminate(second);
    terminate(first);
}

// A signal that comes before main cannot be caught, so the launch blocks it
// (the mask survives exec) and the program finds it pending when it installs
// its handlers: the same as a signal in the first moments of main.
TEST(InstanceExecutable, sigtermAtOnceEndsThroughTheOrderedExit) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.setChildProcessModifier([] {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    });
    app.start();
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.countStartingWith(kTerminationFlushPrefix), 1);
    EXPECT_FALSE(app.standardError().contains(u"Forcing exit"_s));
}

// The first line comes long before the windows and the quit controller
// exist; a signal then must not end the process unordered either.
TEST(InstanceExecutable, sigtermDuringStartUpEndsThroughTheOrderedExit) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(u"[SingleInstance] no session bus; running as the only instance"_s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.countStartingWith(kTerminationFlushPrefix), 1);
}

TEST(InstanceExecutable, sighupEndsThroughTheOrderedExit) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(kInitializedLine));
    app.sendSignal(SIGHUP);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.lines().contains(kTerminationFlushPrefix + u"succeeded=true"_s));
    EXPECT_FALSE(app.standardError().contains(u"Forcing exit"_s));
}

// The program runs in a mount namespace of its own, where the test mounts
// the drive, so the machine's mounts are never touched.
TEST(InstanceExecutable, libraryOnADriveMountedLaterIsReloaded) {
    if (!runs(u"unshare"_s, {u"-m"_s, u"--propagation"_s, u"private"_s, u"true"_s})) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "cannot make a mount namespace (unshare -m)";
        GTEST_SKIP() << "cannot make a mount namespace (unshare -m) on this machine";
    }
    IsolatedHome home;
    // In the program's home, where a folder is the user's own wherever the
    // home lies (one in a temporary folder is never taken as a library).
    const TempDir mounts(home.home.file(u"mounts"_s));
    const QString drive = mounts.file(u"drive"_s);
    const QString prepared = mounts.file(u"prepared"_s);
    ASSERT_TRUE(QDir().mkpath(drive));
    ASSERT_TRUE(QDir().mkpath(prepared + u"/Library"_s));
    {
        QFile index(prepared + u"/Library/messages.json"_s);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[]");
    }
    home.writeSettings("[General]\ntranscriptBaseDirectoryPath=" + QFile::encodeName(drive) + "/Library\n");

    AppProcess app(home.environment());
    app.setLauncher({u"unshare"_s, u"-m"_s, u"--propagation"_s, u"private"_s});
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s));
    EXPECT_EQ(app.countStartingWith(u"TranscriptStorage: no library — reason=custom_path_missing"_s), 1);
    // The program's own activation, which follows its first window, finds the
    // drive still missing; a mount before it would be found by the activation
    // rather than by the mount watcher.
    ASSERT_TRUE(app.waitForLineStartingWith(u"[AppRuntime] first window shown"_s));
    app.collectFor(1000ms);
    const QString reloading = u"[Storage] library reachable again after an unavailable load — reloading messages"_s;
    ASSERT_EQ(app.count(reloading), 0);

    ASSERT_TRUE(runs(u"nsenter"_s, {u"-t"_s, QString::number(app.pid()), u"-m"_s, u"mount"_s, u"--bind"_s, prepared,
                                    drive}));
    ASSERT_TRUE(app.waitForLine(reloading));
    const QStringList lines = app.lines();
    EXPECT_LT(lines.indexOf(u"[VolumeMountWatcher] mount table changed added=1 removed=0"_s), lines.indexOf(reloading));
    // Reloaded, the library is not reloaded again by the next mount. A mount
    // while the reload still runs gets a load of its own (the running one may
    // not have seen it), so the next mount waits for the reload's end.
    ASSERT_TRUE(app.waitForLineStartingWith(u"VirevidState: Reloaded "_s));
    const QString second = mounts.file(u"second"_s);
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_TRUE(runs(u"nsenter"_s, {u"-t"_s, QString::number(app.pid()), u"-m"_s, u"mount"_s, u"--bind"_s, prepared,
                                    second}));
    ASSERT_TRUE(app.waitForLineCount(u"[VolumeMountWatcher] mount table changed added=1 removed=0"_s, 2));
    app.collectFor(500ms);
    EXPECT_EQ(app.count(reloading), 1);
    terminate(app);
}
