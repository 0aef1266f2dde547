#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// The processes whose parent is `parent`, zombies included (a child nobody
// reaped is as much left behind as a running one).
inline QList<pid_t> childProcessesOf(pid_t parent) {
    QList<pid_t> children;
    const QByteArray parentField = QByteArray::number(parent);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == parentField)
            children.append(pid);
    }
    return children;
}

// This test process's children.
inline QList<pid_t> childProcesses() {
    return childProcessesOf(::getpid());
}

// The descriptors this process holds open.
inline int openDescriptorCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}
