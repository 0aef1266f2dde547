/*
 * Keeps the recent stalls in one JSON file that is read and rewritten whole. load() gives all
 * records or an empty list, and save() reports failure by its result after logging it. appending()
 * and updating() are pure list changes without file access, and update() joins load(), updating()
 * and save() into one round. There is no lock around such a round, so overlapping rounds have to
 * be serialised by the caller.
 */
#include "diagnostics/MainThreadStallStore.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "diagnostics/StallWatchdogSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <fcntl.h>

using namespace Qt::Literals::StringLiterals;

namespace {


// Errors are named as on the system that reported them: the POSIX domain
// and the error number.
void logPersistFailure(int errorNumber) {
    // The line holds the error number alone, without the file's path.
    logLine(kStallWatchdogTag, u"Failed to persist stall record (POSIX#%1)"_s.arg(errorNumber));
}

} // namespace

// The FileOps is borrowed, not owned, and must outlive the store.
MainThreadStallStore::MainThreadStallStore(FileOps& files, QString filePath)
    : m_files(&files), m_filePath(std::move(filePath)) {}

QString MainThreadStallStore::pathInStateFolder(const QString& stateFolder) {
    return stateFolder + u"/Diagnostics/"_s + kFileName.toString();
}

QList<MainThreadStallRecord> MainThreadStallStore::load() const {
    const int fd = m_files->open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return {};
    const FileOpsDescriptor file(*m_files, fd);
    QByteArray bytes;
    if (readToEnd(*m_files, file.fd, bytes) != 0)
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<MainThreadStallRecord> records;
    try {
        for (const QJsonValue& value : document.array()) {
            // An element that is no object discards the records already read, just as a failed
            // decode does below.
            if (!value.isObject())
                return {};
            records.append(MainThreadStallRecord::fromJson(value.toObject()));
        }
    } catch (const StoredJsonError&) {
        // One bad record makes the whole file unreadable.
        return {};
    }
    return records;
}

bool MainThreadStallStore::save(const QList<MainThreadStallRecord>& records) const {
    // The folder must exist before the file can be written in it; mode 0700 gives access to the
    // owner alone.
    const int folderError = createFolderWithParents(*m_files, QFileInfo(m_filePath).path(), 0700);
    if (folderError != 0) {
        logPersistFailure(folderError);
        return false;
    }
    QJsonArray array;
    for (const MainThreadStallRecord& record : records)
        array.append(record.toJson());
    try {
        writeFileDurably(m_filePath, QJsonDocument(array).toJson(QJsonDocument::Compact), *m_files);
    } catch (const DurableWriteError& error) {
        logPersistFailure(error.errorNumber());
        return false;
    }
    return true;
}

QList<MainThreadStallRecord> MainThreadStallStore::appending(const MainThreadStallRecord& record,
                                                             QList<MainThreadStallRecord> stored, int limit) {
    // Removing the old copy before appending keeps ids unique and moves a record that is stored
    // again to the newest place.
    stored.removeIf([&](const MainThreadStallRecord& old) { return old.id == record.id; });
    stored.append(record);
    // Five stored records plus a new one at limit 5 give an excess of 1, so the oldest goes. A
    // negative limit counts as 0 and empties the list.
    const qsizetype excess = stored.size() - std::max(limit, 0);
    if (excess > 0)
        stored.remove(0, excess);
    return stored;
}

QList<MainThreadStallRecord> MainThreadStallStore::updating(QList<MainThreadStallRecord> stored, const QUuid& id,
                                                            double durationSeconds, bool recovered) {
    for (MainThreadStallRecord& record : stored) {
        if (record.id != id)
            continue;
        // A late, smaller report cannot shorten a stall: 20 stored and 12 reported stays 20. The
        // recovered mark likewise is set here but not cleared.
        record.durationSeconds = std::max(record.durationSeconds, durationSeconds);
        if (recovered)
            record.recovered = true;
    }
    return stored;
}

bool MainThreadStallStore::update(const QUuid& id, double durationSeconds, bool recovered) const {
    return save(updating(load(), id, durationSeconds, recovered));
}
