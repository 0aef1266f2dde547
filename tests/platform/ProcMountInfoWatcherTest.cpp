/*
 * Checks the mount table parser on literal text and the watcher on a live table. The parser tests
 * need no mounts: they compare mount points and identities from parseMountInfo. The live test
 * keeps a shell in a mount namespace of its own, sends it commands through its standard input and
 * compares the volumeMounted signals with the mounts it ordered. If no such namespace can be made,
 * that test is skipped, or fails where CI is set.
 */
#include "platform/mounts/ProcMountInfoWatcher.h"
#include "support/HangBound.h"

#include "core/LinuxFileOps.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

TEST(ProcMountInfoWatcher, readsMountPointsWithTheKernelsEscapes) {
    // The doubled backslashes are C++ escapes, so the parser sees \040, three octal digits: 4 * 8
    // = 32, a space. Likewise \011 is a tab, \012 a newline and \134 a backslash. In \08 the 8 is
    // no octal digit, so the text stays as it is. The other lines are dropped without ending the
    // parse: one without the fields, one whose id is no number, one whose mount point is not
    // absolute, and an empty one.
    const QByteArray table =
        "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "36 22 98:0 /mnt1 /media/USB\\040Drive rw,noatime master:1 - ext3 /dev/sdb1 rw\n"
        "37 22 98:0 / /media/tab\\011and\\012line\\134back rw - ext3 /dev/sdb2 rw\n"
        "38 22 98:0 / /media/bad\\08escape rw - ext3 /dev/sdb3 rw\n"
        "not a mount line\n"
        "x 22 98:0 / /media/noid rw - ext3 /dev/sdb4 rw\n"
        "39 22 98:0 / relative rw - ext3 /dev/sdb5 rw\n"
        "\n";
    QStringList mountPoints;
    for (const ProcMountInfoWatcher::Mount& mount : ProcMountInfoWatcher::parseMountInfo(table))
        mountPoints.append(mount.mountPoint);
    EXPECT_EQ(mountPoints, (QStringList{u"/"_s, u"/media/USB Drive"_s, u"/media/tab\tand\nline\\back"_s,
                                        u"/media/bad\\08escape"_s}));
}

// Only what names the mount counts: a remount changes the options, and the
// kernel hands a freed mount id to the next mount.
TEST(ProcMountInfoWatcher, aMountIsKnownByMoreThanItsId) {
    const auto identity = [](const char* line) {
        return ProcMountInfoWatcher::parseMountInfo(QByteArrayView(line)).value(0).identity;
    };
    const QByteArray mounted = identity("40 22 8:17 / /media/usb rw,relatime - ext4 /dev/sdb1 rw");
    // value(0) hands out a default Mount when the line was rejected. Without this check two failed
    // parses could compare equal and the next expectation would pass for nothing.
    ASSERT_FALSE(mounted.isEmpty());
    EXPECT_EQ(identity("40 22 8:17 / /media/usb ro,relatime - ext4 /dev/sdb1 ro"), mounted);
    // Either half alone is too little: here id 40 returns with another device and mount point, and
    // below the same device returns to the same place with id 41. Both are new mounts.
    EXPECT_NE(identity("40 22 8:33 / /media/card rw,relatime - vfat /dev/sdc1 rw"), mounted);
    EXPECT_NE(identity("41 22 8:17 / /media/usb rw,relatime - ext4 /dev/sdb1 rw"), mounted);
}

TEST(ProcMountInfoWatcher, tableThatCannotBeOpenedWatchesNothing) {
    LogCapture log;
    ProcMountInfoWatcher watcher(LinuxFileOps::shared(), u"/proc/self/no-such-table"_s);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(log.count(u"[VolumeMountWatcher] cannot open the mount table errno=ENOENT; mounts are not watched"_s), 1);
}

// Real bind mounts in a mount namespace of a child shell's own, so the
// machine's table is never touched; the watcher reads that child's table.
TEST(ProcMountInfoWatcher, deliversEachNewMountOnceAndNoUnmount) {
    TempDir dir;
    const QString source = dir.file(u"source"_s);
    // The space makes the kernel write \040 in the table, so the live path needs the decoding too.
    // It is also why the commands quote their paths.
    const QString first = dir.file(u"first mount"_s);
    const QString second = dir.file(u"second"_s);
    for (const QString& folder : {source, first, second})
        ASSERT_TRUE(QDir().mkpath(folder));

    QProcess shell;
    // Private propagation keeps these mounts from spreading to the machine's namespace. The shell
    // prints "ready" only after unshare has succeeded, then answers each command line with one
    // line, done or failed.
    shell.start(u"unshare"_s, {u"-m"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                               u"echo ready; while read -r command; do eval \"$command\" && echo done || echo failed; done"_s});
    ASSERT_TRUE(shell.waitForStarted(kHangBoundMs));
    if (!shell.waitForReadyRead(kHangBoundMs) || shell.readLine().trimmed() != "ready") {
        shell.kill();
        shell.waitForFinished(5000);
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "cannot make a mount namespace (unshare -m)";
        GTEST_SKIP() << "cannot make a mount namespace (unshare -m) on this machine";
    }
    // Sends one command and waits for its whole reply line, so when it returns true the table has
    // already changed. This holds only for commands that print nothing to standard output
    // themselves, since the first line read is taken as the reply.
    const auto run = [&shell](const QString& command) {
        shell.write((command + u'\n').toUtf8());
        while (!shell.canReadLine()) {
            if (!shell.waitForReadyRead(kHangBoundMs))
                return false;
        }
        return shell.readLine().trimmed() == "done";
    };
    const auto quoted = [](const QString& path) { return u"'"_s + path + u"'"_s; };

    // unshare without a fork becomes the shell, so this process id is the one inside the new
    // namespace. The watcher has to exist before the first mount; the count of exactly 1 below
    // also shows that the mounts it found at the start were not announced.
    ProcMountInfoWatcher watcher(LinuxFileOps::shared(), u"/proc/%1/mountinfo"_s.arg(shell.processId()));
    ASSERT_TRUE(watcher.isWatching());
    QSignalSpy mounted(&watcher, &VolumeMountWatcher::volumeMounted);

    ASSERT_TRUE(run(u"mount --bind %1 %2"_s.arg(quoted(source), quoted(first))));
    ASSERT_TRUE(spinUntil([&] { return mounted.count() == 1; }));
    EXPECT_EQ(mounted.at(0).at(0).toString(), QFileInfo(first).canonicalFilePath());

    // A remount keeps the mount's id, an unmount takes one away: neither is
    // new. The next mount shows that nothing came in between.
    ASSERT_TRUE(run(u"mount -o remount,bind,ro %1"_s.arg(quoted(first))));
    ASSERT_TRUE(run(u"umount %1"_s.arg(quoted(first))));
    ASSERT_TRUE(run(u"mount --bind %1 %2"_s.arg(quoted(source), quoted(second))));
    // Waiting for at least 2 and then running the events once more lets a surplus signal arrive,
    // which the exact count then catches.
    ASSERT_TRUE(spinUntil([&] { return mounted.count() >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(mounted.count(), 2);
    EXPECT_EQ(mounted.at(1).at(0).toString(), QFileInfo(second).canonicalFilePath());

    // End of input ends the read loop, and with the shell goes its namespace and the bind mount
    // still in it.
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(kHangBoundMs));
}
