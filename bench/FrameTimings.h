#pragma once

// The frame readings of the offscreen view benchmarks.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <functional>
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

// The frames of a window, each from a change to its swap.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow& window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &m_loop, &QEventLoop::quit);
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    }
    // Waits for the next frame, or `timeoutMs` when nothing changed on screen.
    // One timer, restarted each time, so that no earlier wait's time-out can
    // cut a later wait short.
    void waitForFrame(int timeoutMs = 1000) {
        m_timeout.start(timeoutMs);
        m_loop.exec();
        m_timeout.stop();
    }
    // Milliseconds from the change to the frame that shows it.
    double measure(const std::function<void()>& change) {
        QElapsedTimer timer;
        timer.start();
        change();
        waitForFrame();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

private:
    QEventLoop m_loop;
    QTimer m_timeout;
};

} // namespace bench
