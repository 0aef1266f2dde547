#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Whether the kernel lists `pid` as blocked waiting for a flock: its line in
// /proc/locks is marked "->". Lets a test see that a second installer
// really waits on the lock instead of guessing with a sleep.
inline bool waitsOnFileLock(qint64 pid) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = " " + QByteArray::number(pid) + " ";
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains("FLOCK") && line.contains(needle))
            return true;
    }
    return false;
}
