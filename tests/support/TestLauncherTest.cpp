#include "support/HangBound.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QString kLauncher = QStringLiteral(TEST_LAUNCHER_PATH);

// The launcher makes namespaces as root only; elsewhere it says so and runs
// the program in the caller's process space.
bool canMakeProcessSpaces() {
    return ::geteuid() == 0;
}

// Runs `script` in sh under the launcher; its standard output, or nothing
// when it did not end in time or not with 0.
struct ScriptRun {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
    bool normalExit = false;
};
ScriptRun runScript(const QString& script, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(kLauncher, {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
    ScriptRun run;
    if (!launcher.waitForFinished(kHangBoundMs))
        launcher.kill();
    launcher.waitForFinished(kHangBoundMs);
    run.out = launcher.readAllStandardOutput();
    run.err = launcher.readAllStandardError();
    run.normalExit = launcher.exitStatus() == QProcess::NormalExit;
    run.exitCode = launcher.exitCode();
    return run;
}

// The launcher's raw wait status for `script` in sh.
int waitStatusOf(const QString& script) {
    const QByteArray launcher = QFile::encodeName(kLauncher);
    const QByteArray code = script.toUtf8();
    std::vector<char*> arguments {const_cast<char*>(launcher.constData()), const_cast<char*>("/bin/sh"),
                                  const_cast<char*>("-c"), const_cast<char*>(code.constData()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, launcher.constData(), nullptr, nullptr, arguments.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

// The processes of this process space that run `program` (by its file
// name) with exactly `arguments`.
int processesRunning(const QByteArray& program, const QList<QByteArray>& arguments) {
    QByteArray wanted;
    for (const QByteArray& argument : arguments)
        wanted += argument + '\0';
    int found = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile commandLine(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QByteArray words = commandLine.readAll();
        const qsizetype end = words.indexOf('\0');
        if (end > 0 && words.first(end).split('/').last() == program && words.sliced(end + 1) == wanted)
            ++found;
    }
    return found;
}

} // namespace

// The program sees its own process space: the launcher's init as process 1,
// itself as process 2 and nothing of the machine's, not even a process of
// the caller's that is running all along.
TEST(TestLauncher, theProgramSeesOnlyItsOwnProcessSpace) {
    if (!canMakeProcessSpaces())
        GTEST_SKIP() << "the launcher makes process spaces as root only";
    const QByteArray seconds = QByteArray::number(3000 + QRandomGenerator::global()->bounded(100000)) + ".5";
    QProcess outside;
    outside.start(QStringLiteral("sleep"), {QString::fromLatin1(seconds)});
    ASSERT_TRUE(outside.waitForStarted(kHangBoundMs));
    // QProcess reports the start when the exec closes its pipe, which the
    // kernel does before it has put the new command line in place: until
    // then /proc shows an empty one.
    QDeadlineTimer bound(kHangBoundMs);
    while (processesRunning("sleep", {seconds}) == 0 && !bound.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(processesRunning("sleep", {seconds}), 1);

    // The shell lists /proc with its own glob, so that no other process of
    // its own is about while it looks.
    const ScriptRun run = runScript(QStringLiteral("echo $$; for p in /proc/[0-9]*; do echo ${p#/proc/}; done"));
    outside.kill();
    outside.waitForFinished(kHangBoundMs);
    ASSERT_TRUE(run.normalExit && run.exitCode == 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "2\n1\n2\n") << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// None of the caller's display, sound server or buses reaches the program,
// and its runtime folder is one of its own (mode 0700, empty), gone once it
// has ended; what else the caller set comes through.
TEST(TestLauncher, theProgramGetsNoneOfTheCallersServicesAndARuntimeFolderOfItsOwn) {
    const TempDir callers;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/run/user/0/pulse/native"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/0/bus"));
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/0/at-spi/bus"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), callers.path());
    environment.insert(QStringLiteral("MURMUR_KEPT"), QStringLiteral("kept"));
    const ScriptRun run =
        runScript(QStringLiteral("for v in DISPLAY WAYLAND_DISPLAY PULSE_SERVER DBUS_SESSION_BUS_ADDRESS "
                                 "AT_SPI_BUS_ADDRESS; do eval \"test -z \\\"\\${$v+set}\\\"\" || echo \"$v\"; done; "
                                 "echo \"$MURMUR_KEPT\"; echo \"$XDG_RUNTIME_DIR\"; stat -c %a \"$XDG_RUNTIME_DIR\"; "
                                 "ls -A \"$XDG_RUNTIME_DIR\" | wc -l"),
                  environment);
    ASSERT_TRUE(run.normalExit && run.exitCode == 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], "kept");
    const QString runtime = QFile::decodeName(lines[1]);
    EXPECT_NE(runtime, callers.path());
    EXPECT_FALSE(runtime.isEmpty());
    EXPECT_EQ(lines[2], "700");
    EXPECT_EQ(lines[3], "0");
    EXPECT_FALSE(QFileInfo::exists(runtime)) << runtime.toStdString();
    EXPECT_TRUE(QFileInfo::exists(callers.path()));
}

// The launcher ends as the program did: with its exit code, or by its
// signal, as crash tests and abort() need.
TEST(TestLauncher, endsAsTheProgramEnded) {
    struct Case {
        const char* script;
        bool signalled;
        int value;
    };
    const Case cases[] = {
        {"exit 0", false, 0},
        {"exit 3", false, 3},
        {"kill -SEGV $$", true, SIGSEGV},
        {"kill -ABRT $$", true, SIGABRT},
        {"kill -KILL $$", true, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const int status = waitStatusOf(QString::fromLatin1(c.script));
        ASSERT_NE(status, -1);
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.value);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.value);
        }
    }
}

// The daemons a program leaves running end with it, and the orphans that
// end before it are reaped: the program waits until none of its space's
// processes is a zombie.
TEST(TestLauncher, orphansAreReapedAndWhatTheProgramLeftRunningEndsWithIt) {
    if (!canMakeProcessSpaces())
        GTEST_SKIP() << "the launcher makes process spaces as root only";
    const QByteArray seconds = QByteArray::number(3000 + QRandomGenerator::global()->bounded(100000)) + ".25";
    const ScriptRun run = runScript(
        QStringLiteral("sleep %1 & (sleep %1 &); for i in 1 2 3 4 5 6 7 8; do (true &); done; "
                       // A hang bound only: the init reaps them at once.
                       "n=0; while grep -q '^State:.*Z' /proc/[0-9]*/status 2>/dev/null; do "
                       "n=$((n+1)); [ $n -lt 600 ] || exit 9; sleep 0.1; done; echo reaped")
            .arg(QString::fromLatin1(seconds)));
    ASSERT_TRUE(run.normalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "reaped\n");
    EXPECT_EQ(processesRunning("sleep", {seconds}), 0);
}

// A signal that CTest sends the launcher to end a test reaches the program.
TEST(TestLauncher, passesTheSignalsThatEndATestOnToTheProgram) {
    QProcess launcher;
    launcher.start(kLauncher, {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("trap 'exit 7' TERM; echo ready; while :; do sleep 0.1; done")});
    ASSERT_TRUE(launcher.waitForStarted(kHangBoundMs));
    ASSERT_TRUE(launcher.waitForReadyRead(kHangBoundMs));
    EXPECT_EQ(launcher.readAllStandardOutput(), "ready\n");
    launcher.terminate();
    ASSERT_TRUE(launcher.waitForFinished(kHangBoundMs));
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 7);
}
