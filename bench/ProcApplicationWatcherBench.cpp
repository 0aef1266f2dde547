// One poll of the application watcher over the machine's real /proc: the
// first (which reads the desktop entries) and then 100 more, each timed from
// its request to its result on this thread. A poll is part of the meeting
// evidence's 40 ms budget, of which the windows take half: the goal is the
// worst of the later polls within a quarter of it, 10 ms.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/Clock.h"
#include "meeting/detection/ProcApplicationWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

double pollMilliseconds(ProcApplicationWatcher& watcher) {
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(watcher.pollNow());
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    ProcApplicationWatcher watcher(QtTimerSource::shared());
    const double first = pollMilliseconds(watcher);
    std::vector<double> polls;
    for (int i = 0; i < bench::sized(100, 2); ++i)
        polls.push_back(pollMilliseconds(watcher));
    std::sort(polls.begin(), polls.end());
    const qsizetype processes =
        QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs | QDir::NoDotAndDotDot).size();
    std::printf("processes=%lld applications=%zu\n", static_cast<long long>(processes),
                watcher.runningApplications().size());
    std::printf("first poll (desktop entries read): %.2f ms\n", first);
    std::printf("poll median %.2f ms, p95 %.2f ms, worst %.2f ms\n", polls[polls.size() / 2],
                polls[polls.size() * 95 / 100], polls.back());
    const bool met = bench::reportGoal({"worst poll", 10, "ms"}, polls.back());
    return bench::timedGoalHolds(met) ? 0 : 1;
}
