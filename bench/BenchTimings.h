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

// A field in kB of a process's status ("RssAnon", "VmHWM"), in bytes; -1
// when it cannot be read.
inline qint64 statusBytes(const QString& process, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/") + process + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray label = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

// "RssAnon" of /proc/self/status, in bytes; -1 when it cannot be read.
inline qint64 residentAnonymousBytes() {
    return statusBytes(QStringLiteral("self"), "RssAnon");
}

// The peak resident memory ("VmHWM") of a process, or -1.
inline qint64 peakResidentBytes(const QString& process = QStringLiteral("self")) {
    return statusBytes(process, "VmHWM");
}

} // namespace bench
