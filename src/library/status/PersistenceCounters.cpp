/*
 * Counts every existence check and, separately, those the cache answered; the misses are the
 * difference between the two.
 */
#include "library/status/PersistenceCounters.h"

void PersistenceCounters::countFileExistsCheck(bool cacheHit) {
    fileExistsCalls.fetch_add(1, std::memory_order_relaxed);
    if (cacheHit)
        fileExistsCacheHits.fetch_add(1, std::memory_order_relaxed);
}

PersistenceCounters& PersistenceCounters::shared() {
    static PersistenceCounters counters;
    return counters;
}
