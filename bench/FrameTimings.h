#pragma once

// The frame readings of the offscreen view benchmarks.

#include "BenchGoal.h"
#include "CpuTimes.h"
#include "EventLoopStallProbe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Before the application exists: the offscreen platform and the software
// renderer on the GUI thread, with a frame drawn as soon as it is asked for
// rather than after the platform's idle pause, so that the time measured is
// the frame's own work.
inline void useOffscreenSoftwareFrames() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

// The value below which `fraction` of the values lie (0.5 the median, 1 the worst).
inline double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * double(values.size() - 1)))];
}

// Milliseconds since `timer` started.
inline double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Prints the goal lines of frame times, their median and their 99th
// percentile each at most `goalMs`; whether both were met, never for no frames.
inline bool reportFramesGoal(const std::string& what, const std::vector<double>& frames, double goalMs) {
    if (frames.empty()) {
        std::printf("  goal: %s: no frames, NOT MET (%s)\n", what.c_str(), loadNow().c_str());
        return false;
    }
    const bool median = reportGoal({what + ", median", goalMs, "ms"}, percentile(frames, 0.5));
    const bool tail = reportGoal({what + ", 99th percentile", goalMs, "ms"}, percentile(frames, 0.99));
    return median && tail;
}

// The frames of a window. One timer for every wait, so that a wait that ended
// on its frame leaves no time-out behind to cut a later wait short.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow& window) {
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &m_loop, [this] {
            ++m_swaps;
            m_loop.quit();
        });
    }
    int swaps() const { return m_swaps; }
    // Whether a frame came within `timeoutMs`.
    bool waitForFrame(int timeoutMs = 1000) {
        const int before = m_swaps;
        m_timeout.start(timeoutMs);
        m_loop.exec();
        m_timeout.stop();
        return m_swaps != before;
    }
    // Milliseconds from the change to the frame that shows it; none when no
    // frame came within `timeoutMs`.
    std::optional<double> measure(const std::function<void()>& change, int timeoutMs = 1000) {
        QElapsedTimer timer;
        timer.start();
        // With the basic render loop a frame is made, drawn and swapped on
        // the GUI thread, so the thread's CPU time from the change to its
        // frame is the frame's own work: what a loaded machine's pauses add
        // to the wall time is not in it.
        const double cpuBefore = threadCpuMilliseconds();
        change();
        const bool framed = waitForFrame(timeoutMs);
        m_lastCpuMs = threadCpuMilliseconds() - cpuBefore;
        if (!framed)
            return std::nullopt;
        return msSince(timer);
    }
    // The GUI thread's CPU time over the last measure(), its frame's own work.
    double lastCpuMs() const { return m_lastCpuMs; }
    // Runs the event loop for `ms`, frames and all.
    void runFor(int ms) {
        if (ms <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    QEventLoop m_loop;
    QTimer m_timeout;
    int m_swaps = 0;
    double m_lastCpuMs = 0;
};

// One scroll step of `stepPixels` after another, at most `maxSteps`, until
// the list says it is at that end; each step timed to its frame, a step
// whose frame did not come within `frameWaitMs` counted as the whole wait.
// Each step's CPU time goes to `cpuMs` when given.
inline std::vector<double> scrollThrough(FrameClock& clock, QQuickItem& list, bool down, double stepPixels,
                                         int maxSteps, int frameWaitMs, std::vector<double>* cpuMs = nullptr) {
    std::vector<double> frames;
    const char* atEnd = down ? "atYEnd" : "atYBeginning";
    for (int step = 0; step < maxSteps && !list.property(atEnd).toBool(); ++step) {
        frames.push_back(clock
                             .measure(
                                 [&] {
                                     // The bounds move as lazily built rows replace the list's
                                     // estimate; the list's margins lie within them.
                                     const double origin = list.property("originY").toDouble();
                                     const double top = origin - list.property("topMargin").toDouble();
                                     const double bottom = origin + list.property("contentHeight").toDouble() +
                                                           list.property("bottomMargin").toDouble() - list.height();
                                     const double now = list.property("contentY").toDouble();
                                     const double next = down ? std::min(bottom, now + stepPixels)
                                                              : std::max(top, now - stepPixels);
                                     list.setProperty("contentY", next);
                                 },
                                 frameWaitMs)
                             .value_or(frameWaitMs));
        if (cpuMs)
            cpuMs->push_back(clock.lastCpuMs());
    }
    return frames;
}

// One line of frame times: their count, median, 99th percentile and worst.
inline void report(const char* what, const std::vector<double>& frames) {
    if (frames.empty()) {
        std::printf("  %-40s     0 frames\n", what);
        return;
    }
    std::printf("  %-40s %5zu frames: median %6.2f ms, 99th percentile %6.2f ms, worst %6.2f ms\n", what,
                frames.size(), percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));
}

// The first item of that name under `from`, breadth first; null when none.
inline QQuickItem* findItem(QQuickItem* from, const QString& name) {
    QList<QQuickItem*> pending{from};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == name)
            return next;
        pending.append(next->childItems());
    }
    return nullptr;
}

} // namespace bench
