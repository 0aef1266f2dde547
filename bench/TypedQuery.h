#pragma once

#include "FrameTimings.h"
#include "ui/mainwindow/HomeListViewModel.h"
#include "ui/mainwindow/MainWindowViewModel.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

// A query typed and cleared a character at a time in the main window's
// search. The search runs on the pool: a keystroke draws the field at once,
// and the list once the search ends. Each frame is timed from the work that
// asked for it (the keystroke, or the search's results reaching the list) to
// its swap; the wait for the search is told apart, as the time from the
// keystroke to its results drawn.
struct TypedQuery {
    std::vector<double> frames;
    // Each frame's own work: the GUI thread's CPU time over the keystroke's
    // frame, and over the wait for a results frame (the search itself runs
    // on the pool).
    std::vector<double> cpu;
    std::vector<double> toResults;
    int missed = 0;
    int fewestRows = 0;
};

// `beforeKeystroke` runs before each keystroke (a fake clock kept up with
// the time that went by).
inline TypedQuery typeAndClear(FrameClock& clock, MainWindowViewModel& window, QQuickItem& list, const QString& query,
                               const std::function<void()>& beforeKeystroke = {}) {
    TypedQuery typed;
    typed.fewestRows = list.property("count").toInt();
    QElapsedTimer keystroke;
    std::optional<qint64> resultsAt;
    const QMetaObject::Connection heard = QObject::connect(
        window.list(), &HomeListViewModel::searchChanged, window.list(), [&] { resultsAt = keystroke.nsecsElapsed(); });
    const auto type = [&](qsizetype length) {
        if (beforeKeystroke)
            beforeKeystroke();
        resultsAt.reset();
        keystroke.start();
        const std::optional<double> frame = clock.measure([&] { window.setSearchText(query.left(length)); });
        if (!frame) {
            ++typed.missed;
            return;
        }
        typed.frames.push_back(*frame);
        typed.cpu.push_back(clock.lastCpuMs());
        // Results that came before the first swap are in its frame.
        std::optional<qint64> drawn = resultsAt ? std::optional<qint64>(keystroke.nsecsElapsed()) : std::nullopt;
        while (!drawn) {
            const qint64 waitFrom = keystroke.nsecsElapsed();
            const double cpuFrom = threadCpuMilliseconds();
            if (!clock.waitForFrame(1000)) {
                ++typed.missed;
                return;
            }
            if (resultsAt) {
                drawn = keystroke.nsecsElapsed();
                typed.frames.push_back(double(*drawn - std::max(*resultsAt, waitFrom)) / 1e6);
                typed.cpu.push_back(threadCpuMilliseconds() - cpuFrom);
            }
        }
        typed.toResults.push_back(double(*drawn) / 1e6);
        typed.fewestRows = std::min(typed.fewestRows, list.property("count").toInt());
    };
    window.openSearch();
    clock.waitForFrame(200);
    for (qsizetype length = 1; length <= query.size(); ++length)
        type(length);
    for (qsizetype length = query.size() - 1; length >= 0; --length)
        type(length);
    window.closeSearch();
    clock.waitForFrame(200);
    QObject::disconnect(heard);
    return typed;
}

// Its lines of the report.
inline void reportTyped(const char* what, const TypedQuery& typed) {
    report(what, typed.frames);
    std::printf("    keystrokes that drew no frame: %d; fewest rows listed: %d\n", typed.missed, typed.fewestRows);
    report("  from a keystroke to its results drawn", typed.toResults);
}

} // namespace bench
