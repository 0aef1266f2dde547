#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

class Clock;
class PersistenceBenchmark;

// A short-lived memory of file-existence checks, for list views that ask
// many times a second whether a note's media is still there. Safe from any
// thread; the file system is never asked while the lock is held, so two
// threads may check one path at once and both store their answer.
class FileExistenceCache {
public:
    using Probe = std::function<bool(const QString& path)>;

    static constexpr double kFreshnessSeconds = 1.0;
    // Above this many entries the cache is emptied rather than trimmed.
    static constexpr qsizetype kMaximumEntriesBeforeReset = 19'999;

    FileExistenceCache(Clock& clock, PersistenceBenchmark& benchmark, bool optimizationsEnabled,
                       Probe probe = defaultProbe());

    bool fileExists(const QString& path);
    void clear();

    static Probe defaultProbe();
    // On first use, with the process's clock, benchmark and optimisation switch.
    static FileExistenceCache& shared();

private:
    struct Entry {
        bool exists = false;
        double checkedAt = 0;
    };

    Clock& m_clock;
    PersistenceBenchmark& m_benchmark;
    const bool m_optimizationsEnabled;
    const Probe m_probe;
    QMutex m_lock;
    QHash<QString, Entry> m_entries;
};

bool cachedFileExists(const QString& path);
void clearFileExistsCache();
