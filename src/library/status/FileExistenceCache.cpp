/*
 * Answers from a stored result while it is fresh, and otherwise runs the probe and stores what it
 * found with the time. The lock covers only the work on the hash, so it is taken once for the
 * lookup and again for the insert. With optimisations off, each call goes straight to the probe
 * and the hash is neither read nor filled. Every call is reported to the benchmark once, as a hit
 * or a miss.
 */
#include "library/status/FileExistenceCache.h"

#include "core/Clock.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/status/PersistenceOptimizations.h"

#include <QFileInfo>
#include <QMutexLocker>

FileExistenceCache::FileExistenceCache(Clock& clock, PersistenceBenchmark& benchmark, bool optimizationsEnabled,
                                       Probe probe)
    : m_clock(clock), m_benchmark(benchmark), m_optimizationsEnabled(optimizationsEnabled), m_probe(std::move(probe)) {}

bool FileExistenceCache::fileExists(const QString& path) {
    if (!m_optimizationsEnabled) {
        m_benchmark.countFileExistsCheck(false);
        return m_probe(path);
    }
    {
        // The monotonic clock: a wall-clock change must not keep an answer alive.
        const double now = m_clock.monotonicSeconds();
        QMutexLocker locker(&m_lock);
        const auto found = m_entries.constFind(path);
        // The bound is exclusive: an answer stored at 5.0 is still given at 5.9, but at 6.0 the
        // path is probed again.
        if (found != m_entries.cend() && now - found->checkedAt < kFreshnessSeconds) {
            m_benchmark.countFileExistsCheck(true);
            return found->exists;
        }
    }
    const bool exists = m_probe(path);
    // Read again after the probe, so that a slow file system does not use up the answer's
    // lifetime.
    const double checkedAt = m_clock.monotonicSeconds();
    {
        QMutexLocker locker(&m_lock);
        // The test comes before the insert, so the hash can reach 20,000 entries; the next insert
        // empties it and leaves one. Stale entries stay until then, unless their path is probed
        // again or `clear` is called.
        if (m_entries.size() > kMaximumEntriesBeforeReset)
            m_entries.clear();
        m_entries.insert(path, Entry{exists, checkedAt});
    }
    m_benchmark.countFileExistsCheck(false);
    return exists;
}

void FileExistenceCache::clear() {
    QMutexLocker locker(&m_lock);
    m_entries.clear();
}

FileExistenceCache::Probe FileExistenceCache::defaultProbe() {
    return [](const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); };
}

FileExistenceCache& FileExistenceCache::shared() {
    // The switch is copied into a const member here, so `setDisabled` has no effect on this cache
    // after the first call.
    static FileExistenceCache cache(SystemClock::shared(), PersistenceBenchmark::shared(),
                                    PersistenceOptimizations::enabled());
    return cache;
}

bool cachedFileExists(const QString& path) {
    return FileExistenceCache::shared().fileExists(path);
}

void clearFileExistsCache() {
    FileExistenceCache::shared().clear();
}
