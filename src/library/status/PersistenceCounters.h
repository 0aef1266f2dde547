#pragma once

#include <atomic>
#include <cstdint>

// Process-wide counters of the persistence work that the diagnostics summary
// reports. Relaxed atomics: the counts are statistics, nothing is ordered by
// them.
struct PersistenceCounters {
    std::atomic<std::int64_t> fileExistsCalls{0};
    std::atomic<std::int64_t> fileExistsCacheHits{0};
    // Each resolution of a note's stored audio reference.
    std::atomic<std::int64_t> audioURLEvaluations{0};

    void countFileExistsCheck(bool cacheHit);
    void countAudioURLEvaluation() { audioURLEvaluations.fetch_add(1, std::memory_order_relaxed); }

    static PersistenceCounters& shared();
};
