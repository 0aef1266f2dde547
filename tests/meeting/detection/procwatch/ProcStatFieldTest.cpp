// The fields of a /proc/<pid>/stat line after the process's own name, which
// the watcher reads a process's start time from.

#include "meeting/detection/ProcParentProcess.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace proc_stat_field_test {

// The name stands between "(" and the LAST ")" and may hold anything, so a
// name shaped like fields must not move them.
TEST(ProcStatField, readsFieldsAfterTheLastClosingParenthesis) {
    struct Case {
        const char* stat;
        int index;
        std::optional<QByteArray> field;
    };
    const Case cases[] = {
        {"42 (bash) S 40 42 42 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 9876 0\n", 0, QByteArray("S")},
        {"42 (bash) S 40 42 42 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 9876 0\n", 1, QByteArray("40")},
        {"42 (bash) S 40 42 42 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 9876 0\n", 19, QByteArray("9876")},
        {"42 (a) S 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 5) S 40 42 42 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 9876 0\n",
         19, QByteArray("9876")},
        {"42 (bash) S 40 42 42 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 9876\n", 19, QByteArray("9876")},
        {"42 (bash) S 40 42\n", 19, std::nullopt},
        {"42 (bash) S  40\n", 1, QByteArray()},
        {"42 (bash)S 40\n", 0, std::nullopt},
        {"42 (bash", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"42 (bash) S 40\n", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stat);
        SCOPED_TRACE(c.index);
        const std::optional<QByteArrayView> field = procStatFieldAfterName(QByteArrayView(c.stat), c.index);
        ASSERT_EQ(field.has_value(), c.field.has_value());
        if (field) {
            EXPECT_EQ(field->toByteArray(), *c.field);
        }
    }
}

// A live process: its own line has a start time, and its parent is the
// test; an entry that is gone reads as nothing.
TEST(ProcStatField, readsALiveProcessLine) {
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(child.waitForStarted()) << "the sleep tool is needed";
    const auto pid = static_cast<qint32>(child.processId());
    const QByteArray line = procStatLine(pid);
    EXPECT_TRUE(line.startsWith(QByteArray::number(pid) + " (sleep) "));
    const std::optional<QByteArrayView> start = procStatFieldAfterName(line, 19);
    ASSERT_TRUE(start.has_value());
    bool ok = false;
    EXPECT_GT(start->toULongLong(&ok), 0U);
    EXPECT_TRUE(ok);
    EXPECT_EQ(parentProcessIDFromStat(line, pid), static_cast<qint32>(::getpid()));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_TRUE(procStatLine(pid).isEmpty());
    EXPECT_TRUE(procStatLine(0).isEmpty());
}

} // namespace proc_stat_field_test
