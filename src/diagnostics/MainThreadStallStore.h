#pragma once

#include "diagnostics/MainThreadStallRecord.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

class FileOps;

// The stall file: one compact JSON array of records, oldest first, which
// outlives the run that wrote it. Any thread; the stall reporter serialises
// its own load-change-save rounds on its queue.
class MainThreadStallStore {
public:
    static constexpr int kRecordLimit = 5;
    static constexpr QStringView kFileName = u"main-thread-stalls.json";

    MainThreadStallStore(FileOps& files, QString filePath);

    // "<stateFolder>/Diagnostics/main-thread-stalls.json".
    static QString pathInStateFolder(const QString& stateFolder);

    const QString& filePath() const { return m_filePath; }

    // Empty when the file is missing, unreadable or does not decode whole.
    QList<MainThreadStallRecord> load() const;
    // Creates the folder and replaces the file atomically. False after
    // logging the failure; the file then keeps its previous content.
    bool save(const QList<MainThreadStallRecord>& records) const;

    // The stored list with `record` at its end (an older copy of the same id
    // removed), cut from the front to `limit` records.
    static QList<MainThreadStallRecord> appending(const MainThreadStallRecord& record,
                                                  QList<MainThreadStallRecord> stored, int limit);
    // The record with `id` gets the larger of its stored and the new
    // duration, and is marked recovered when `recovered` is set; the others
    // stay as they are.
    static QList<MainThreadStallRecord> updating(QList<MainThreadStallRecord> stored, const QUuid& id,
                                                 double durationSeconds, bool recovered);
    // Load, update, save. The list is saved even when no record matched, so
    // a file that did not decode is replaced by what was loaded.
    bool update(const QUuid& id, double durationSeconds, bool recovered) const;

private:
    FileOps* m_files;
    QString m_filePath;
};
