#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

// Runs `work` on the calling thread and on as many threads of Qt's global pool
// as are free at once, `most` in all; each takes its share of a common job
// (blocks handed out by an atomic counter) until none is left. Only threads
// that started are waited for, so a pool busy with long work never holds the
// caller up: the caller then does every share itself.
template <typename Work>
void runOnFreePoolThreads(qsizetype most, const Work& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore finished;
    int started = 0;
    const qsizetype helpers = std::min<qsizetype>(most - 1, pool->maxThreadCount());
    for (qsizetype i = 0; i < helpers; ++i) {
        if (!pool->tryStart([&work, &finished] {
                work();
                finished.release();
            }))
            break;
        ++started;
    }
    work();
    finished.acquire(started);
}
