/*
 * Checks what can be learned of a process from its id: whether it exists, who owns it and the name
 * of its executable. The test process itself and ids that can name no process give the plain
 * answers. A child started from a copied program then covers the changes over time: running,
 * running with its file removed, and reaped.
 */
#include "platform/process/ProcessInstances.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ProcessInstances, answersForThisProcessAndForNoProcess) {
    EXPECT_TRUE(ProcessInstances::exists(::getpid()));
    EXPECT_EQ(ProcessInstances::ownerOf(::getpid()), ::geteuid());
    ASSERT_TRUE(ProcessInstances::ownExecutableFileName().has_value());
    EXPECT_EQ(ProcessInstances::executableFileName(::getpid()), ProcessInstances::ownExecutableFileName());
    // kill(2) would read 0 and -1 as process groups: they are never signalled.
    for (const qint64 pid : {qint64(0), qint64(-1), qint64(1) << 40}) {
        // The last id is too large for a 32-bit pid_t: cut to 32 bits, 1 << 40 becomes 0, the
        // caller's own process group, which would wrongly count as existing.
        SCOPED_TRACE(pid);
        EXPECT_FALSE(ProcessInstances::exists(pid));
        EXPECT_EQ(ProcessInstances::ownerOf(pid), std::nullopt);
        EXPECT_EQ(ProcessInstances::executableFileName(pid), std::nullopt);
    }
}

// An update replaces the executable under a running copy: the kernel then
// shows the old path with " (deleted)", and the name must still be the file's.
TEST(ProcessInstances, removedExecutableKeepsItsFileName) {
    TempDir folder;
    const QString sleep = QStandardPaths::findExecutable(u"sleep"_s);
    ASSERT_FALSE(sleep.isEmpty());
    // A copy under a name of its own can be removed without touching the system's program.
    const QString copy = folder.file(u"murmur-copy"_s);
    ASSERT_TRUE(QFile::copy(sleep, copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess process;
    process.start(copy, {u"30"_s});
    ASSERT_TRUE(process.waitForStarted(10'000));
    const qint64 pid = process.processId();
    const QDeadlineTimer deadline(10'000);
    // Between fork and exec a child still shows its parent's executable, so the name is polled,
    // for at most ten seconds.
    while (ProcessInstances::executableFileName(pid) != u"murmur-copy"_s && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(ProcessInstances::executableFileName(pid), u"murmur-copy"_s);

    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_TRUE(ProcessInstances::exists(pid));
    EXPECT_EQ(ProcessInstances::executableFileName(pid), u"murmur-copy"_s);
    EXPECT_EQ(ProcessInstances::ownerOf(pid), ::geteuid());

    process.kill();
    // A killed child stays as a zombie that still holds its id until its parent waits for it.
    // Existence is therefore asked only after this wait.
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_FALSE(ProcessInstances::exists(pid)) << "a reaped child is gone";
}

} // namespace
