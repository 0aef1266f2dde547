/*
 * Checks a lock that keeps other threads and processes out while a body runs. Counted file
 * operations show what happens within one process, and a child program plays the other one: it
 * prints "waiting", then "locked", and ends once it reads "release". The tests read those lines in
 * that order to stay in step with it.
 */
#include "models/parakeet/ParakeetInstallLock.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/FileLockWaits.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray nextLine(QProcess& child) {
    // Buffered lines are tried first, because two may arrive in one read and waiting would then
    // look for output that never comes. After 30 seconds without output the result is empty, so
    // the caller's comparison fails instead of hanging.
    if (!child.canReadLine() && !child.waitForReadyRead(30000))
        return {};
    return child.readLine().trimmed();
}

} // namespace

TEST(ParakeetInstallLock, aNestedHoldRunsAtOnceAndOnlyTheOutermostReleases) {
    TempDir dir;
    FaultInjectingFileOps files;
    const QString folder = dir.file(u"Models"_s);
    const int result = withParakeetInstallLock(files, folder, [&] {
        EXPECT_TRUE(QFileInfo(folder + u"/.parakeet-install.lock"_s).isFile());
        const int inner = withParakeetInstallLock(files, dir.file(u"Elsewhere"_s), [&] {
            EXPECT_EQ(files.count(FileOps::Op::flock), 1);
            return 41;
        });
        // The inner return must neither unlock nor close, as the outer body is still running.
        EXPECT_EQ(files.count(FileOps::Op::flock), 1);
        EXPECT_EQ(files.count(FileOps::Op::close), 0);
        return inner + 1;
    });
    EXPECT_EQ(result, 42);
    // One flock call takes the lock and the second gives it up, both for the outer hold.
    EXPECT_EQ(files.count(FileOps::Op::flock), 2);
    EXPECT_EQ(files.count(FileOps::Op::close), 1);
    // A nested hold naming another folder opens no lock file of its own.
    EXPECT_FALSE(QFileInfo::exists(dir.file(u"Elsewhere/.parakeet-install.lock"_s)));
    EXPECT_TRUE(QFileInfo(folder + u"/.parakeet-install.lock"_s).isFile());
}

TEST(ParakeetInstallLock, passesTheBodysErrorOnAndReleases) {
    TempDir dir;
    FaultInjectingFileOps files;
    EXPECT_THROW(withParakeetInstallLock(files, dir.path(), [] { throw std::runtime_error("body"); }), std::runtime_error);
    EXPECT_EQ(files.count(FileOps::Op::close), 1);
    // Released: another thread gets it.
    std::atomic<bool> ran = false;
    // Needs a thread of its own: on this one, a hold that was never released would merely nest and
    // the body would run anyway.
    std::thread other([&] { withParakeetInstallLock(LinuxFileOps::shared(), dir.path(), [&] { ran = true; }); });
    other.join();
    EXPECT_TRUE(ran);
}

TEST(ParakeetInstallLock, runsTheBodyUnderTheMutexAloneWhenTheFileLockFails) {
    for (const FileOps::Op op : {FileOps::Op::open, FileOps::Op::flock}) {
        TempDir dir;
        FaultInjectingFileOps files;
        files.failNext(op, op == FileOps::Op::open ? EACCES : ENOLCK);
        bool ran = false;
        withParakeetInstallLock(files, dir.path(), [&] { ran = true; });
        EXPECT_TRUE(ran);
        // After a failed open flock is not tried, giving 0; a failed flock is itself the 1 call,
        // with no unlock after it.
        EXPECT_EQ(files.count(FileOps::Op::flock), op == FileOps::Op::flock ? 1 : 0);
    }
}

TEST(ParakeetInstallLock, anotherProcessWaitsUntilTheOutermostHoldReturns) {
    TempDir dir;
    QProcess child;
    withParakeetInstallLock(LinuxFileOps::shared(), dir.path(), [&] {
        withParakeetInstallLock(LinuxFileOps::shared(), dir.path(), [&] {
            child.start(QString::fromLocal8Bit(PARAKEET_MODEL_CHILD_PATH), {u"lock"_s, dir.path()});
            ASSERT_TRUE(child.waitForStarted());
            ASSERT_EQ(nextLine(child), "waiting");
            // The child prints "waiting" before it blocks, so the line alone does not prove that
            // it has reached the lock.
            ASSERT_TRUE(spinUntil([&] { return waitsOnFileLock(child.processId()); }));
        });
        // Still held by the outer call.
        EXPECT_TRUE(waitsOnFileLock(child.processId()));
        EXPECT_FALSE(child.canReadLine());
    });
    EXPECT_EQ(nextLine(child), "locked");
    child.write("release\n");
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ParakeetInstallLock, aWaiterGetsTheLockWhenTheHoldingProcessDies) {
    TempDir dir;
    QProcess child;
    child.start(QString::fromLocal8Bit(PARAKEET_MODEL_CHILD_PATH), {u"lock"_s, dir.path()});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_EQ(nextLine(child), "waiting");
    ASSERT_EQ(nextLine(child), "locked");

    std::atomic<bool> acquired = false;
    std::thread waiter([&] { withParakeetInstallLock(LinuxFileOps::shared(), dir.path(), [&] { acquired = true; }); });
    // Checked after the join, since destroying a thread that is still joinable ends the program.
    const bool blocked = spinUntil([] { return waitsOnFileLock(::getpid()); });
    EXPECT_FALSE(acquired);
    // SIGKILL leaves the child no chance to unlock; the kernel drops the lock as it closes the
    // dead process's descriptors.
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished());
    waiter.join();
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(acquired);
}
