/*
 * Passes jobs to Qt's global thread pool; the shared queue object itself holds no state.
 */
#include "state/BackgroundQueue.h"

#include <QThreadPool>

void ThreadPoolBackgroundQueue::submit(std::function<void()> job) {
    QThreadPool::globalInstance()->start(std::move(job));
}

ThreadPoolBackgroundQueue& ThreadPoolBackgroundQueue::shared() {
    static ThreadPoolBackgroundQueue queue;
    return queue;
}
