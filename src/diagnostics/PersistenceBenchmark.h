#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

class Clock;

// Always-on counters and timings of the persistence work: every save and load
// of the note index and cheap counts of the checks the note rows make. Every
// operation takes the one lock for its whole update; any thread.
class PersistenceBenchmark {
public:
    struct SaveComponents {
        QString outcome = QStringLiteral("unknown");
        double encodeMs = 0;
        double compareMs = 0;
        double writeMs = 0;
        double fsyncMs = 0;
        qint64 bytes = 0;
        qint64 rowsReused = 0;
        qint64 rowsEncoded = 0;
        bool operator==(const SaveComponents&) const = default;
    };
    struct Sweep {
        QString name;
        double ms = 0;
        bool operator==(const Sweep&) const = default;
    };
    struct PendingLoad {
        QString label;
        double startedAt = 0;
        qint64 bytes = 0;
        qint64 rowCount = 0;
        qint64 quarantinedRows = 0;
        double readMs = 0;
        double decodeMs = 0;
        QList<Sweep> sweeps;
        bool operator==(const PendingLoad&) const = default;
    };
    struct LoadRecord {
        QString label;
        qint64 bytes = 0;
        qint64 rowCount = 0;
        qint64 quarantinedRows = 0;
        double readMs = 0;
        double decodeMs = 0;
        QList<Sweep> sweeps;
        double totalMs = 0;
        bool operator==(const LoadRecord&) const = default;
    };

    // `clock` gives the absolute times (its wall clock); `optimizationsEnabled`
    // is the process's persistence optimisations switch, read once by the
    // caller from "persistenceOptimizationsDisabled" and inverted.
    PersistenceBenchmark(const Clock& clock, bool optimizationsEnabled);
    PersistenceBenchmark(const PersistenceBenchmark&) = delete;
    PersistenceBenchmark& operator=(const PersistenceBenchmark&) = delete;

    void recordSnapshot(double snapshotMs, qint64 rows);
    void recordSaveComponents(const SaveComponents& components);
    void recordSave(const QString& label, bool blocking, bool succeeded, std::optional<double> snapshotMs,
                    std::optional<qint64> rows, double wallMs, std::optional<qint64> cachedRows);
    void beginLoad(const QString& label);
    void recordLoadRead(qint64 bytes, qint64 rows, qint64 quarantinedRows, double readMs, double decodeMs);
    void recordLoadPhase(const QString& name, double startedAt);
    void finishLoad();

    void countAudioURLEvaluation();
    void countFileExistsCheck(bool cacheHit);
    void countMeetingFolderScan(qint64 journalsDecoded);
    void countManifestHeaderPeek();
    void countManifestFullLoad();

    QStringList summaryLines() const;
    void printSummary(const QString& label) const;

    // Read-outs for tests and the diagnostics report.
    SaveComponents lastSave() const;
    std::optional<PendingLoad> pendingLoad() const;
    QList<LoadRecord> loads() const;
    qint64 saveCount() const;
    // The milliseconds every answered save spent encoding, summed.
    double encodeMsTotal() const;
    qint64 fileExistsCalls() const;
    qint64 fileExistsCacheHits() const;
    qint64 audioURLEvaluations() const;

    // The instance given to setShared; before that (and in tests that never
    // set one) a process-wide instance created on first use over the system
    // clock with optimizationsEnabledDefault(). The composition root sets its
    // own instance, built with the stored setting, before any service counts:
    // counts made on the fallback instance stay there.
    static PersistenceBenchmark& shared();
    static void setShared(PersistenceBenchmark* benchmark);
    // The switch the fallback instance reports. This layer sits below the
    // settings, so it cannot read the stored value itself: on.
    static bool optimizationsEnabledDefault();

private:
    const Clock& m_clock;
    const bool m_optimizationsEnabled;
    mutable std::mutex m_lock;
    // Guarded by m_lock.
    struct State {
        double processStart = 0;
        std::optional<PendingLoad> pendingLoad;
        QList<LoadRecord> loads;
        double lastSnapshotMs = 0;
        qint64 lastSnapshotRows = 0;
        SaveComponents lastSave;
        qint64 saveCount = 0, syncSaveCount = 0, writeCount = 0, unchangedSkipCount = 0, failedSaveCount = 0;
        double snapshotMsTotal = 0, encodeMsTotal = 0, compareMsTotal = 0, writeMsTotal = 0, fsyncMsTotal = 0;
        double saveWallMsTotal = 0, mainBlockedMsTotal = 0, mainBlockedMsMax = 0;
        double mainThreadMsTotal = 0, mainThreadMsMax = 0;
        qint64 bytesWrittenTotal = 0, rowsReusedTotal = 0, rowsEncodedTotal = 0;
        qint64 audioURLEvaluations = 0, fileExistsCalls = 0, fileExistsCacheHits = 0;
        qint64 meetingFolderScans = 0, meetingJournalDecodes = 0, manifestHeaderPeeks = 0, manifestFullLoads = 0;
    } m_state;
};
