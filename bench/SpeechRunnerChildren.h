#pragma once

// The speech runners this process started and has not reaped, found in
// /proc: the runner benchmarks read a runner's own memory there.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace bench {

// The children of this process whose executable is `runnerProgram`.
inline std::vector<pid_t> heldSpeechRunners(const QString& runnerProgram) {
    const QByteArray self = QByteArray::number(::getpid());
    const QString program = QFileInfo(runnerProgram).canonicalFilePath();
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The parent is the second field after the command's closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self &&
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() == program)
            found.push_back(pid);
    }
    return found;
}

} // namespace bench
