#pragma once

#include "library/storage/StorageFailure.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>

// What happened to the note index in this launch that was not ordinary:
// fallback and failed writes, refused overwrites, encoding failures, refused
// saves, the last error of each kind, the last load's outcome and the state
// of the snapshot cache. Nothing of it is persisted. Every field is read and
// written under the one lock; any thread.
class MessageIndexDiagnostics {
public:
    struct IndexLoad {
        enum class Kind { notLoaded, noLibrary, absent, absentUnreachable, failed, salvaged, ok };
        Kind kind = Kind::notLoaded;
        // noLibrary, absentUnreachable and failed: the detail text.
        QString detail;
        // noLibrary and absentUnreachable: the Documents probe; failed: the file state line.
        QString second;
        // salvaged
        qint64 quarantinedRows = 0;
        bool operator==(const IndexLoad&) const = default;

        static IndexLoad notLoaded() { return {}; }
        static IndexLoad noLibrary(QString detail, QString documentsDir);
        static IndexLoad absent();
        static IndexLoad absentUnreachable(QString detail, QString documentsDir);
        static IndexLoad failed(QString detail, QString fileState);
        static IndexLoad salvaged(qint64 quarantinedRows);
        static IndexLoad ok();

        // "indexLoad=…" as the write summary shows it.
        QString summary() const;
    };

    // A copy of every field, taken under the lock.
    struct Fields {
        std::uint64_t nonDurableFallbackWrites = 0;
        std::uint64_t failedIndexWrites = 0;
        std::optional<QString> lastDurableWriteErrorSummary;
        IndexLoad indexLoad;
        std::uint64_t refusedCorruptIndexWrites = 0;
        std::optional<QString> lastPreserveErrorSummary;
        QString snapshotCacheState = QStringLiteral("not_used");
        std::uint64_t snapshotCacheMismatches = 0;
        std::optional<QString> storedPathFallback;
        std::optional<QString> libraryLocation;
        std::optional<QString> legacyContainerDecision;
        std::optional<QString> containerMigration;
        std::uint64_t encodeFailures = 0;
        std::optional<QString> lastEncodeErrorSummary;
        std::uint64_t barrierRefusals = 0;
        std::optional<QString> lastBarrier;
        std::optional<QString> lastAtomicWriteErrorSummary;
        std::optional<QString> lastSaveFailureCause;
        // The last failed save failed because the disk is full (ENOSPC or
        // EDQUOT in its write).
        bool lastSaveFailureOutOfSpace = false;
    };

    void recordEncodeFailure(const StorageFailure& failure);
    // "reload_required", "no_base_directory", "index_undecodable" or "index_not_loaded".
    void recordBarrierRefusal(const QString& reason);
    void recordFailedWrite(const std::optional<StorageFailure>& durable, const StorageFailure& atomic);
    void recordPreserveFailure(const QString& summary);

    // The direct updates of the other parts of the store, each in one hold.
    void addNonDurableFallbackWrite(const std::optional<QString>& durableErrorSummary = std::nullopt);
    void setIndexLoad(IndexLoad load);
    void setSnapshotCacheState(const QString& state);
    // Adds the disagreeing rows of a failed verification and turns the
    // cache state to "off_after_mismatch" in the same hold.
    void addSnapshotCacheMismatches(std::uint64_t count);
    void setStoredPathFallback(std::optional<QString> text);
    void setLibraryLocation(std::optional<QString> text);
    void setLegacyContainerDecision(std::optional<QString> text);
    void setContainerMigration(std::optional<QString> text);

    QString writeSummary() const;
    QString snapshotCacheSummary() const;
    QString saveFailureSummary() const;
    Fields fields() const;

private:
    mutable std::mutex m_lock;
    Fields m_fields;
};
