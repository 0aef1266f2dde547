#include "library/storage/diagnostics/MessageIndexDiagnostics.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString orNone(const std::optional<QString>& text) {
    return text ? *text : u"none"_s;
}

} // namespace

MessageIndexDiagnostics::IndexLoad MessageIndexDiagnostics::IndexLoad::noLibrary(QString detail, QString documentsDir) {
    return IndexLoad{Kind::noLibrary, std::move(detail), std::move(documentsDir), 0};
}

MessageIndexDiagnostics::IndexLoad MessageIndexDiagnostics::IndexLoad::absent() {
    return IndexLoad{Kind::absent, {}, {}, 0};
}

MessageIndexDiagnostics::IndexLoad MessageIndexDiagnostics::IndexLoad::absentUnreachable(QString detail,
                                                                                        QString documentsDir) {
    return IndexLoad{Kind::absentUnreachable, std::move(detail), std::move(documentsDir), 0};
}

MessageIndexDiagnostics::IndexLoad MessageIndexDiagnostics::IndexLoad::failed(QString detail, QString fileState) {
    return IndexLoad{Kind::failed, std::move(detail), std::move(fileState), 0};
}

MessageIndexDiagnostics::IndexLoad MessageIndexDiagnostics::IndexLoad::salvaged(qint64 quarantinedRows) {
    return IndexLoad{Kind::salvaged, {}, {}, quarantinedRows};
}

MessageIndexDiagnostics::IndexLoad MessageIndexDiagnostics::IndexLoad::ok() {
    return IndexLoad{Kind::ok, {}, {}, 0};
}

QString MessageIndexDiagnostics::IndexLoad::summary() const {
    switch (kind) {
    case Kind::noLibrary:
        return u"indexLoad=no_library("_s + detail + u") documentsDir="_s + second;
    case Kind::absentUnreachable:
        return u"indexLoad=absent("_s + detail + u") documentsDir="_s + second;
    case Kind::salvaged:
        return u"indexLoad=salvaged(quarantined="_s + QString::number(quarantinedRows) + u')';
    case Kind::failed:
        return u"indexLoad=failed("_s + detail + u") "_s + second;
    case Kind::notLoaded:
        return u"indexLoad=not_loaded"_s;
    case Kind::absent:
        return u"indexLoad=absent"_s;
    case Kind::ok:
        return u"indexLoad=ok"_s;
    }
    return u"indexLoad=not_loaded"_s;
}

void MessageIndexDiagnostics::recordEncodeFailure(const StorageFailure& failure) {
    QString summary = storageErrorSummary(failure);
    std::lock_guard lock(m_lock);
    ++m_fields.encodeFailures;
    m_fields.lastEncodeErrorSummary = std::move(summary);
    m_fields.lastSaveFailureCause = u"encode"_s;
    m_fields.lastSaveFailureOutOfSpace = false;
}

void MessageIndexDiagnostics::recordBarrierRefusal(const QString& reason) {
    std::lock_guard lock(m_lock);
    ++m_fields.barrierRefusals;
    m_fields.lastBarrier = reason;
    m_fields.lastSaveFailureCause = u"barrier"_s;
    m_fields.lastSaveFailureOutOfSpace = false;
}

void MessageIndexDiagnostics::recordFailedWrite(const std::optional<StorageFailure>& durable,
                                                const StorageFailure& atomic) {
    std::optional<QString> durableSummary;
    if (durable)
        durableSummary = storageErrorSummary(*durable);
    QString atomicSummary = storageErrorSummary(atomic);
    const bool outOfSpace = isOutOfSpaceError(atomic) || (durable && isOutOfSpaceError(*durable));
    std::lock_guard lock(m_lock);
    ++m_fields.failedIndexWrites;
    if (durableSummary)
        m_fields.lastDurableWriteErrorSummary = std::move(durableSummary);
    m_fields.lastAtomicWriteErrorSummary = std::move(atomicSummary);
    m_fields.lastSaveFailureCause = u"write"_s;
    m_fields.lastSaveFailureOutOfSpace = outOfSpace;
}

void MessageIndexDiagnostics::recordPreserveFailure(const QString& summary) {
    std::lock_guard lock(m_lock);
    ++m_fields.refusedCorruptIndexWrites;
    m_fields.lastPreserveErrorSummary = summary;
    m_fields.lastSaveFailureCause = u"preserve"_s;
    m_fields.lastSaveFailureOutOfSpace = false;
}

void MessageIndexDiagnostics::addNonDurableFallbackWrite(const std::optional<QString>& durableErrorSummary) {
    std::lock_guard lock(m_lock);
    ++m_fields.nonDurableFallbackWrites;
    if (durableErrorSummary)
        m_fields.lastDurableWriteErrorSummary = durableErrorSummary;
}

void MessageIndexDiagnostics::setIndexLoad(IndexLoad load) {
    std::lock_guard lock(m_lock);
    m_fields.indexLoad = std::move(load);
}

void MessageIndexDiagnostics::setSnapshotCacheState(const QString& state) {
    std::lock_guard lock(m_lock);
    m_fields.snapshotCacheState = state;
}

void MessageIndexDiagnostics::addSnapshotCacheMismatches(std::uint64_t count) {
    std::lock_guard lock(m_lock);
    m_fields.snapshotCacheMismatches += count;
    m_fields.snapshotCacheState = u"off_after_mismatch"_s;
}

void MessageIndexDiagnostics::setStoredPathFallback(std::optional<QString> text) {
    std::lock_guard lock(m_lock);
    m_fields.storedPathFallback = std::move(text);
}

void MessageIndexDiagnostics::setLibraryLocation(std::optional<QString> text) {
    std::lock_guard lock(m_lock);
    m_fields.libraryLocation = std::move(text);
}

void MessageIndexDiagnostics::setLegacyContainerDecision(std::optional<QString> text) {
    std::lock_guard lock(m_lock);
    m_fields.legacyContainerDecision = std::move(text);
}

void MessageIndexDiagnostics::setContainerMigration(std::optional<QString> text) {
    std::lock_guard lock(m_lock);
    m_fields.containerMigration = std::move(text);
}

QString MessageIndexDiagnostics::writeSummary() const {
    std::lock_guard lock(m_lock);
    const Fields& f = m_fields;
    QString text = u"atomicFallbackWrites="_s + QString::number(f.nonDurableFallbackWrites) + u' ';
    text += u"failedWrites="_s + QString::number(f.failedIndexWrites) + u' ';
    text += u"lastDurableError="_s + orNone(f.lastDurableWriteErrorSummary) + u' ';
    text += f.indexLoad.summary() + u' ';
    if (f.libraryLocation)
        text += *f.libraryLocation + u' ';
    text += u"refusedWrites="_s + QString::number(f.refusedCorruptIndexWrites) + u' ';
    text += u"preserveError="_s + orNone(f.lastPreserveErrorSummary);
    for (const std::optional<QString>* optional : {&f.storedPathFallback, &f.legacyContainerDecision,
                                                   &f.containerMigration}) {
        if (*optional)
            text += u' ' + **optional;
    }
    if (f.encodeFailures > 0)
        text += u" encodeFailures="_s + QString::number(f.encodeFailures) + u" encodeError="_s +
                orNone(f.lastEncodeErrorSummary);
    if (f.barrierRefusals > 0)
        text += u" barrierRefusals="_s + QString::number(f.barrierRefusals) + u" barrier="_s + orNone(f.lastBarrier);
    if (f.lastAtomicWriteErrorSummary)
        text += u" lastAtomicError="_s + *f.lastAtomicWriteErrorSummary;
    return text;
}

QString MessageIndexDiagnostics::snapshotCacheSummary() const {
    std::lock_guard lock(m_lock);
    return u"snapshotCache="_s + m_fields.snapshotCacheState + u" snapshotCacheMismatches="_s +
           QString::number(m_fields.snapshotCacheMismatches);
}

QString MessageIndexDiagnostics::saveFailureSummary() const {
    std::lock_guard lock(m_lock);
    const Fields& f = m_fields;
    const QString cause = f.lastSaveFailureCause ? *f.lastSaveFailureCause : u"unrecorded"_s;
    const bool isBarrier = cause == u"barrier";
    QString text = cause + u' ';
    text += u"atomic_error="_s + orNone(f.lastAtomicWriteErrorSummary) + u' ';
    text += u"durable_error="_s + orNone(f.lastDurableWriteErrorSummary) + u' ';
    text += u"barrier="_s + (isBarrier ? orNone(f.lastBarrier) : u"none"_s);
    if (isBarrier)
        text += u' ' + f.indexLoad.summary();
    if (f.lastEncodeErrorSummary)
        text += u" encode_error="_s + *f.lastEncodeErrorSummary;
    if (f.lastPreserveErrorSummary)
        text += u" preserve_error="_s + *f.lastPreserveErrorSummary;
    return text;
}

MessageIndexDiagnostics::Fields MessageIndexDiagnostics::fields() const {
    std::lock_guard lock(m_lock);
    return m_fields;
}
