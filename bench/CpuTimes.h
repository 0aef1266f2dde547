#pragma once

// CPU time beside wall time, for a benchmark whose worst case on a loaded
// machine may be time spent waiting for a CPU rather than work: the calling
// thread's and another process's CPU clocks, and how often the thread was
// preempted.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace bench {

inline double cpuClockMilliseconds(clockid_t clock) {
    timespec now {};
    if (::clock_gettime(clock, &now) != 0)
        return 0;
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The calling thread's CPU time.
inline double threadCpuMilliseconds() {
    return cpuClockMilliseconds(CLOCK_THREAD_CPUTIME_ID);
}

inline double threadCpuSeconds() {
    return threadCpuMilliseconds() / 1e3;
}

// Another process's CPU time, all its threads; a process whose clock cannot
// be read reads 0.
class ProcessCpuClock {
public:
    explicit ProcessCpuClock(pid_t process) {
        m_valid = process > 0 && ::clock_getcpuclockid(process, &m_clock) == 0;
    }
    bool valid() const { return m_valid; }
    double milliseconds() const { return m_valid ? cpuClockMilliseconds(m_clock) : 0; }

private:
    clockid_t m_clock {};
    bool m_valid = false;
};

// The times the calling thread was preempted: the scheduler took the CPU
// for another runnable thread while this one still had work.
inline long involuntarySwitches() {
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// Waits until no other thread of this process is runnable, at most the
// bound: a library's worker threads spin for a while after they start, and
// a measurement taken then pits the measured thread against its own
// process's spinning. False when one still ran at the bound.
inline bool waitForOtherThreadsAsleep(int boundMilliseconds = 10000) {
    const QString self = QString::number(::gettid());
    const QDeadlineTimer deadline(boundMilliseconds);
    for (;;) {
        bool anyRunnable = false;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (task == self)
                continue;
            QFile stat(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "tid (name) S ...": the state follows the name's closing
            // parenthesis, and a name may hold one.
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close >= 0 && close + 2 < line.size() && line[close + 2] == 'R') {
                anyRunnable = true;
                break;
            }
        }
        if (!anyRunnable)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

} // namespace bench
