#pragma once

// Timing and memory readings the engine benchmarks share.

#include "BenchSmoke.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <functional>

namespace bench {

inline double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The best of five (of one in a smoke run), so that a stray pause on a shared
// machine does not count.
inline double bestOf(const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds(5); ++i)
        best = std::min(best, secondsOf(work));
    return best;
}

// "RssAnon" of /proc/self/status, in bytes; -1 when it cannot be read.
inline qint64 residentAnonymousBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

} // namespace bench
