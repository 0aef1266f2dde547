/*
 * Checks that an InstanceLock on a state folder admits one holder at a time, comes free when the
 * holder is released or killed, and tells an unusable folder from a lock held by someone else. The
 * rival holder is a second object in this process or a forked child that locks instance.lock
 * itself. What acquire() returns decides each test, and failureDetail() gives the reason when the
 * lock is unavailable. Conditions that are hard to set up on a real disk come from
 * FaultInjectingFileOps.
 */
#include "platform/instance/InstanceLock.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// lstat reports a link itself and not its target. The mask keeps the setuid, setgid and sticky
// bits, so 0700 matches only when none of them is set; a failed call gives 0, which no test
// expects.
mode_t lockModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

// Two objects are two open file descriptions: they exclude each other as two
// processes would.
TEST(InstanceLock, oneHolderAtATimeAndTheNextOnceItIsReleased) {
    TempDir dir;
    const QString folder = dir.file(u"state/Murmurscribe"_s);
    auto first = std::make_unique<InstanceLock>(LinuxFileOps::shared(), folder);
    ASSERT_EQ(first->acquire(), InstanceLock::State::acquired);
    // Asking again while holding the lock is no conflict with oneself.
    EXPECT_EQ(first->acquire(), InstanceLock::State::acquired);
    EXPECT_EQ(lockModeOf(folder), 0700u);
    EXPECT_EQ(lockModeOf(folder + u"/instance.lock"_s), 0600u);

    InstanceLock second(LinuxFileOps::shared(), folder);
    EXPECT_EQ(second.acquire(), InstanceLock::State::heldElsewhere);
    EXPECT_EQ(second.state(), InstanceLock::State::heldElsewhere);
    first.reset();
    // The same object that was turned away may try again; heldElsewhere is not final.
    EXPECT_EQ(second.acquire(), InstanceLock::State::acquired);
    // The file stays: removing it would let two processes lock two files.
    EXPECT_TRUE(QFile::exists(folder + u"/instance.lock"_s));
}

TEST(InstanceLock, lockOfAProcessThatDiedDoesNotBlock) {
    TempDir dir;
    const QString folder = dir.file(u"state"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray path = QFile::encodeName(folder + u"/instance.lock"_s);
    int ready[2];
    // The child reports through this pipe that it holds the lock. Without that wait, acquire()
    // below could come first and win.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes a plain flock on the file, so the test also pins down which file
        // InstanceLock locks and that the two locks exclude each other.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &locked, 1);
        // Keeps the descriptor open, and the lock with it, until the kill.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that died early makes the read return 0 instead
    // of blocking for good.
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(locked, 1);

    InstanceLock lock(LinuxFileOps::shared(), folder);
    EXPECT_EQ(lock.acquire(), InstanceLock::State::heldElsewhere);
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, the kernel has closed its descriptors and dropped the lock. An
    // acquire() before that could still find it held.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(lock.acquire(), InstanceLock::State::acquired);
}

// A folder of ours that a umask or another program left open is narrowed.
TEST(InstanceLock, narrowsAStateFolderOthersCouldEnter) {
    TempDir dir;
    const QString folder = dir.file(u"state"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    InstanceLock lock(LinuxFileOps::shared(), folder);
    ASSERT_EQ(lock.acquire(), InstanceLock::State::acquired);
    EXPECT_EQ(lockModeOf(folder), 0700u);
}

TEST(InstanceLock, unusableFolderOrFileIsReportedNotTakenForAnotherHolder) {
    TempDir dir;
    struct Case {
        const char* name;
        // False when the machine cannot set the case up.
        std::function<bool(FaultInjectingFileOps& files, const QString& folder)> arrange;
        QString detailStart;
    };
    const Case cases[] = {
        {"folder cannot be made",
         [](FaultInjectingFileOps& files, const QString&) {
             files.failNext(FileOps::Op::mkdir, EACCES);
             return true;
         },
         u"errno=EACCES"_s},
        {"read-only disk",
         [](FaultInjectingFileOps& files, const QString& folder) {
             // The folder is really made and only opening the lock file fails, so this case gets
             // past the step that the first one stops at.
             files.failPath(FileOps::Op::open, folder + u"/instance.lock"_s, EROFS);
             return QDir().mkpath(folder);
         },
         u"errno=EROFS"_s},
        {"link in the file's place",
         [&dir](FaultInjectingFileOps&, const QString& folder) {
             // The link's target does not exist. Following the link would create a file outside
             // the state folder; ELOOP is how open() refuses a link under O_NOFOLLOW.
             return QDir().mkpath(folder) && QFile::link(dir.file(u"elsewhere"_s), folder + u"/instance.lock"_s);
         },
         u"errno=ELOOP"_s},
        {"folder in the file's place",
         [](FaultInjectingFileOps&, const QString& folder) { return QDir().mkpath(folder + u"/instance.lock"_s); },
         u"errno=EISDIR"_s},
        {"another user's folder",
         [](FaultInjectingFileOps&, const QString& folder) {
             // Giving a folder to another user takes privileges; without them chown fails and the
             // case is skipped below.
             return QDir().mkpath(folder) && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         },
         u"errno=EPERM"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, such as read-only-disk, so nothing left by one
        // reaches the next.
        const QString folder = dir.file(QString::fromLatin1(c.name).replace(u' ', u'-'));
        FaultInjectingFileOps files;
        if (!c.arrange(files, folder)) {
            // Only the case that needs chown may be skipped; any other that cannot be arranged
            // fails here.
            ASSERT_STREQ(c.name, "another user's folder") << "cannot set the case up";
            continue;
        }
        InstanceLock lock(files, folder);
        EXPECT_EQ(lock.acquire(), InstanceLock::State::unavailable);
        EXPECT_TRUE(lock.failureDetail().startsWith(c.detailStart + u" path="_s)) << lock.failureDetail().toStdString();
        EXPECT_FALSE(lock.failureDetail().contains(dir.path()));
    }
}
