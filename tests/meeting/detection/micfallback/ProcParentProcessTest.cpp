// The parent pid read from /proc: real processes, one of them named to look
// like a stat line of its own.

#include "meeting/detection/ProcParentProcess.h"

#include "meeting/detection/MicProcessListing.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace proc_parent_process_test {

// The parent as /proc/<pid>/status states it, a second reading that does
// not go through the stat line.
std::optional<qint32> statusParent(qint32 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value follows the five characters of "PPid:" and a tab, which trimmed() removes
        // before the number is read.
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toInt();
    }
    return std::nullopt;
}

// Applies to a known parent the rule these tests expect of the reader: a parent below 2, or one
// equal to the pid itself, counts as none. So a test started directly by pid 1 expects nullopt,
// while a parent of 4200 is kept.
std::optional<qint32> expectedParent(qint32 pid, std::optional<qint32> parent) {
    if (!parent || *parent < 2 || *parent == pid)
        return std::nullopt;
    return parent;
}

// Pids stay below pid_max, so one more than it cannot belong to a process. The fallback of
// 4'194'305 is likewise one above 4'194'304 (2^22), the highest limit Linux accepts.
qint32 unusedPid() {
    QFile maximum(u"/proc/sys/kernel/pid_max"_s);
    if (!maximum.open(QIODevice::ReadOnly))
        return 4'194'305;
    return maximum.readAll().trimmed().toInt() + 1;
}

} // namespace proc_parent_process_test

using namespace proc_parent_process_test;

TEST(ProcParentProcess, readsTheParentsOfThisProcessAndItsParent) {
    const qint32 self = static_cast<qint32>(::getpid());
    const qint32 parent = static_cast<qint32>(::getppid());
    EXPECT_EQ(procParentProcessID(self), expectedParent(self, parent));
    // In a container the parent can be pid 1, or 0 when it lies outside the pid namespace; neither
    // gives a further step to compare.
    if (parent >= 2) {
        EXPECT_EQ(procParentProcessID(parent), expectedParent(parent, statusParent(parent)));
    }
}

TEST(ProcParentProcess, answersNothingForPidsWithoutAParentToWalkTo) {
    for (const qint32 pid : {-1, 0, 1, unusedPid()}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(procParentProcessID(pid), std::nullopt);
    }
}

// A process picks its own name; one shaped like the fields that follow the
// name must not change the parent read for it.
TEST(ProcParentProcess, aProcessCannotForgeItsParentByItsName) {
    const QString sleepPath = QStandardPaths::findExecutable(u"sleep"_s);
    ASSERT_FALSE(sleepPath.isEmpty()) << "the sleep tool is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint32 self = static_cast<qint32>(::getpid());
    // Each name closes the parenthesis early and continues with text shaped like a state and a
    // parent. With the first, the line reads "<pid> (a) 1 1 (b) S <parent> ...", so stopping at
    // the first ")" would give parent 1; with the second it would give this test's own parent. All
    // fit the kernel's 15-byte limit on names.
    const QString names[] = {
        u"a) 1 1 (b"_s,
        u"y) S %1 "_s.arg(::getppid()),
        u"z) R 1 (1) "_s,
    };
    MicProcessResolvers resolvers;
    resolvers.parentProcessID = procParentProcessID;
    // The two candidate parents get different applications and the child gets none, so the result
    // shows which way the walk went: Chrome through this test, Teams through the test's parent.
    resolvers.bundleIdentifierForPID = [self](qint32 pid) -> std::optional<QString> {
        if (pid == self)
            return u"com.google.Chrome"_s;
        if (pid == static_cast<qint32>(::getppid()))
            return u"com.microsoft.teams2"_s;
        return std::nullopt;
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(sleepPath, copy));
        ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
        QProcess child;
        child.start(copy, {u"600"_s});
        // Only once the copy has been executed does the stat line carry its name; before that the
        // child still has the test's.
        ASSERT_TRUE(child.waitForStarted());
        const qint32 pid = static_cast<qint32>(child.processId());

        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        ASSERT_TRUE(stat.readAll().startsWith(QByteArray::number(pid) + " (" + name.toUtf8() + ") "))
            << "the copy runs under its name";
        EXPECT_EQ(procParentProcessID(pid), self);
        // Traced through the real parents, the child belongs to this test's
        // application, not to the one its name points at.
        EXPECT_EQ(MicProcessListing::hostBundleID({pid, std::nullopt, true},
                                                  {u"com.google.Chrome"_s, u"com.microsoft.teams2"_s}, -1,
                                                  std::nullopt, resolvers),
                  u"com.google.Chrome"_s);

        child.kill();
        child.waitForFinished();
    }
}

TEST(ProcParentProcess, readsTheFieldAfterTheLastParenthesis) {
    struct Case {
        const char* stat;
        qint32 pid;
        std::optional<qint32> expected;
    };
    // In the third row the last ")" follows y, so the parent is 4200 and not 7. A number may end
    // the text, but 42x and 99999999999, which exceeds qint32, are refused whole, as is a state
    // not separated from the parenthesis by a space. Parents 1, 0, -5 and the pid itself give
    // nothing.
    const Case cases[] = {
        {"4242 (bash) S 4200 4242 4242 0 -1\n", 4242, 4200},
        {"4242 (a) 1 1 (b) S 4200 4242\n", 4242, 4200},
        {"4242 (x) S 7 (y) R 4200 1 1\n", 4242, 4200},
        {"4242 (bash) S 4200", 4242, 4200},
        {"4242 (bash) S 1 4242\n", 4242, std::nullopt},
        {"4242 (bash) S 0 0\n", 4242, std::nullopt},
        {"4242 (bash) S 4242 1\n", 4242, std::nullopt},
        {"4242 (bash) S -5 1\n", 4242, std::nullopt},
        {"4242 (bash) S 42x 1\n", 4242, std::nullopt},
        {"4242 (bash) S 99999999999 1\n", 4242, std::nullopt},
        {"4242 (bash)S 4200 1\n", 4242, std::nullopt},
        {"4242 (bash) S\n", 4242, std::nullopt},
        {"4242 (bash) S \n", 4242, std::nullopt},
        {"4242 (bash", 4242, std::nullopt},
        {"", 4242, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stat);
        EXPECT_EQ(parentProcessIDFromStat(QByteArrayView(c.stat), c.pid), c.expected);
    }
}
