#pragma once

#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <utility>

// The test program that stands in for apertium where the real one never
// misbehaves (tests/translation/ApertiumStandInMain.cpp), linked
// into a folder of its own under the name that picks its behaviour: echo,
// reverse, drop, garbage, exit1, die or hang. A test target that uses it
// defines APERTIUM_STAND_IN_PATH and depends on apertium_stand_in.
class ApertiumStandIn {
public:
    // The program acting as `behaviour`.
    QString program(const QString& behaviour) {
        const QString path = m_folder.file(behaviour);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::link(QStringLiteral(APERTIUM_STAND_IN_PATH), path));
        }
        return path;
    }

    // The ids hanging stand-ins wrote, once `count` of them have started:
    // each one's own (its group's) and its grandchild's.
    QList<std::pair<pid_t, pid_t>> hangingGroups(qsizetype count) {
        QList<std::pair<pid_t, pid_t>> groups;
        const bool started = spinUntil([&] {
            groups.clear();
            for (const QString& name : QDir(m_folder.path()).entryList({QStringLiteral("*.pids")}, QDir::Files)) {
                QFile file(m_folder.file(name));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
                if (ids.size() == 2)
                    groups.append({static_cast<pid_t>(ids[0].toInt()), static_cast<pid_t>(ids[1].toInt())});
            }
            return groups.size() >= count;
        });
        EXPECT_TRUE(started);
        return groups;
    }

    // Orphans of a killed group come to this process, so that it can reap
    // them: the machine's init may not, and a zombie keeps its group alive.
    static void adoptOrphans() { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    // True once the grandchild was killed and reaped, and with it the whole
    // group is gone; a grandchild left alive never gets there. The stand-in
    // itself is reaped by its QProcess from the event loop: until then it is
    // a zombie still in the group, and its grandchild is not yet ours.
    static bool groupGone(std::pair<pid_t, pid_t> group) {
        const bool leaderReaped = spinUntil([&] { return ::kill(group.first, 0) == -1 && errno == ESRCH; });
        const bool reaped = leaderReaped && spinUntil([&] {
            const pid_t waited = ::waitpid(group.second, nullptr, WNOHANG);
            return waited == group.second || (waited < 0 && errno == ECHILD);
        });
        return reaped && ::kill(-group.first, 0) == -1 && errno == ESRCH;
    }

private:
    TempDir m_folder;
};
