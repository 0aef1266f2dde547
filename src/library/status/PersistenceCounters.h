#pragma once

#include <atomic>
#include <cstdint>

// Process-wide counters of the persistence work that the diagnostics summary
// reports. Relaxed atomics: the counts are statistics, nothing is ordered by
// them.
struct PersistenceCounters {
    std::atomic<std::int64_t> fileExistsCalls{0};
    std::atomic<std::int64_t> fileExistsCacheHits{0};

    void countFileExistsCheck(bool cacheHit);

    static PersistenceCounters& shared();
};
