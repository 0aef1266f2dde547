/*
 * Writes and reads the journal and manifest files of a meeting folder, and keeps the generation
 * counters that decide whether a queued write may still happen. A write encodes the record first,
 * then makes sure the folder exists and replaces the file durably; a read opens the file, checks
 * its kind and size, and decodes the bytes. Encoding, decoding and file failures are turned into
 * MeetingStoreError, whose kind tells callers which step failed. The counters live in one
 * process-wide map behind a single lock.
 */
#include "meeting/store/MeetingStoreFiles.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscriptData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString kindCode(MeetingStoreError::Kind kind) {
    switch (kind) {
    case MeetingStoreError::Kind::encodingFailed:
        return QStringLiteral("meeting_store_encoding_failed");
    case MeetingStoreError::Kind::folderUnavailable:
        return QStringLiteral("meeting_store_folder_unavailable");
    case MeetingStoreError::Kind::writeFailed:
        return QStringLiteral("meeting_store_write_failed");
    case MeetingStoreError::Kind::readFailed:
        return QStringLiteral("meeting_store_read_failed");
    case MeetingStoreError::Kind::decodingFailed:
        return QStringLiteral("meeting_store_decoding_failed");
    case MeetingStoreError::Kind::sessionMismatch:
        return QStringLiteral("meeting_store_session_mismatch");
    case MeetingStoreError::Kind::permanentlyDeleted:
        return QStringLiteral("meeting_store_permanently_deleted");
    }
    return {};
}

// Log codes are separate for each kind, but the user sees fewer texts. The default covers
// encodingFailed, folderUnavailable and writeFailed, and a kind added later would also read as a
// failed save.
QString kindUserText(MeetingStoreError::Kind kind) {
    switch (kind) {
    case MeetingStoreError::Kind::sessionMismatch:
        return QStringLiteral("Meeting manifest session does not match its message");
    case MeetingStoreError::Kind::permanentlyDeleted:
        return QStringLiteral("Meeting was permanently deleted");
    case MeetingStoreError::Kind::readFailed:
    case MeetingStoreError::Kind::decodingFailed:
        return QStringLiteral("The meeting files could not be read");
    default:
        return QStringLiteral("The meeting files could not be saved");
    }
}

// The error number travels with the exception, so isOutOfSpace also works when the disk was too
// full to create the folder.
void ensureFolder(const QString& folder, FileOps& ops) {
    if (const int error = createMeetingFolderWithParents(folder, ops); error != 0)
        throw MeetingStoreError(MeetingStoreError::Kind::folderUnavailable, u"create folder: "_s + errnoName(error),
                                error);
}

// Shared by the journal and the manifest. The folder is ensured on each write, so callers need not
// create it first.
void writeWhole(const QString& folder, const QString& name, const QByteArray& bytes, FileOps& ops) {
    ensureFolder(folder, ops);
    try {
        writeFileDurably(QDir(folder).filePath(name), bytes, ops);
    } catch (const DurableWriteError& error) {
        // The new file already replaced the old one: a caller that took this
        // for a failure would undo what is on disk.
        if (error.kind() == DurableWriteError::Kind::syncFolder) {
            logLine(u"MeetingStorage", u"Folder sync failed after writing "_s + name + u": "_s + error.logDetail());
            return;
        }
        throw MeetingStoreError(MeetingStoreError::Kind::writeFailed, name + QStringLiteral(": ") + error.logDetail(),
                                error.errorNumber());
    }
}

} // namespace

MeetingStoreError::MeetingStoreError(Kind kind, const QString& logDetail, int errorNumber)
    : Error(kindCode(kind), kindUserText(kind), logDetail), m_kind(kind), m_errorNumber(errorNumber) {
    setKindIndex(int(kind));
}

// EDQUOT counts as well, since a user's quota can run out while the disk itself still has room.
bool MeetingStoreError::isOutOfSpace() const {
    return m_errorNumber == ENOSPC || m_errorNumber == EDQUOT;
}

// A function-local static is built once, on first use, even when several threads arrive together.
MeetingPathGenerations& MeetingPathGenerations::shared() {
    static MeetingPathGenerations generations;
    return generations;
}

// Gives different spellings of a path one key: "/m/a/../b/" and "/m/b" both become "/m/b". This
// works on the text alone, so a symbolic link and its target count as two folders.
QString MeetingPathGenerations::standardisedFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

namespace {
std::string standardisedKey(const QString& folder) {
    return MeetingPathGenerations::standardisedFolder(folder).toStdString();
}
} // namespace

std::int64_t MeetingPathGenerations::next(const QString& folder) {
    const std::string key = standardisedKey(folder);
    std::lock_guard lock(m_lock);
    // A folder not seen before starts at 0 in the map, so its first generation is 1 and the next
    // one 2.
    return ++m_newest[key];
}

// Checks and writes under one hold of the lock, so no newer generation can be taken in between. If
// next has returned 1 and then 2, a write carrying 1 gets false and one carrying 2 runs. The lock
// covers all folders, so a slow write holds up the others.
bool MeetingPathGenerations::performIfCurrent(const QString& folder, std::int64_t generation,
                                              const std::function<void()>& write) {
    const std::string key = standardisedKey(folder);
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_newest.find(key);
        // A folder that never had a generation is treated like a stale one, and the write is not
        // called.
        if (found == m_newest.end() || found->second != generation)
            return false;
        try {
            write();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Thrown again once the block above has released the lock. False thus means only that the
    // generation was out of date, while a failed write reaches the caller as its own exception.
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void MeetingPathGenerations::performAsNewest(const QString& folder, const std::function<void()>& write) {
    const std::string key = standardisedKey(folder);
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_lock);
        // Raised under the same lock as the write: if the newest was 4 it becomes 5, and a
        // checkpoint still holding 4 is then refused by performIfCurrent. The number stays raised
        // even when the write throws.
        ++m_newest[key];
        try {
            write();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void writeMeetingSessionJournal(const MeetingSessionJournal& journal, const QString& folder, FileOps& ops) {
    QByteArray bytes;
    try {
        // Encoding comes before any file work, so a journal that cannot be encoded leaves the
        // folder and the existing session.json untouched.
        bytes = journal.encoded();
    } catch (const StoredJsonError& error) {
        throw MeetingStoreError(MeetingStoreError::Kind::encodingFailed,
                                QString::fromUtf16(kMeetingJournalFileName) + QStringLiteral(": ") + error.logDetail());
    }
    writeWhole(folder, QString::fromUtf16(kMeetingJournalFileName), bytes, ops);
}

QByteArray encodedMeetingManifest(const MeetingTranscriptData& manifest) {
    try {
        return manifest.encoded();
    } catch (const StoredJsonError& error) {
        throw MeetingStoreError(MeetingStoreError::Kind::encodingFailed, error.logDetail());
    }
}

// The manifest is encoded as an argument, before writeWhole starts, so an encoding failure reaches
// the caller with nothing changed on disk.
void writeMeetingManifest(const MeetingTranscriptData& manifest, const QString& folder, FileOps& ops) {
    writeWhole(folder, QString::fromUtf16(kMeetingManifestFileName), encodedMeetingManifest(manifest), ops);
}

QByteArray readBoundedMeetingFile(const QString& path, qint64 limit, FileOps& ops) {
    // Error details carry the file name without its folder: "/m/s/session.json" gives
    // "session.json". Without a slash lastIndexOf returns -1, and the whole text is kept.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps the open of
    // a pipe without a writer from hanging, so the fstat check below gets to reject it.
    const int fd = ops.open(QFile::encodeName(path).constData(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0)
        throw MeetingStoreError(MeetingStoreError::Kind::readFailed,
                                name + u": open errno="_s + QString::number(errno));
    struct stat info {};
    if (ops.fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int failure = errno;
        ops.close(fd);
        throw MeetingStoreError(MeetingStoreError::Kind::readFailed,
                                name + u": fstat errno="_s + QString::number(failure));
    }
    if (!S_ISREG(info.st_mode) || info.st_size > limit) {
        ops.close(fd);
        throw MeetingStoreError(MeetingStoreError::Kind::readFailed,
                                name + (S_ISREG(info.st_mode) ? u": larger than the read limit"_s
                                                               : u": not a regular file"_s));
    }
    QByteArray bytes;
    // One byte past the limit shows a file that grew since fstat.
    const int failure = readUpTo(ops, fd, limit + 1, bytes);
    // Closed before either result is examined, so the failed and the oversized read need no close
    // of their own.
    ops.close(fd);
    if (failure != 0)
        throw MeetingStoreError(MeetingStoreError::Kind::readFailed,
                                name + u": read errno="_s + QString::number(failure));
    // With a limit of 16777216 bytes, a file of exactly that size is accepted, and a read that
    // returns 16777217 bytes is refused.
    if (bytes.size() > limit)
        throw MeetingStoreError(MeetingStoreError::Kind::readFailed, name + u": larger than the read limit"_s);
    return bytes;
}

namespace {

// A journal is a few kilobytes; anything this large is not one, and reading
// it whole would only cost memory.
constexpr qint64 kJournalReadBound = 16 * 1024 * 1024;

// One meeting file read within its bound and decoded by `decode`; a record
// that does not decode is decodingFailed.
template <typename Record>
Record decodedMeetingFile(const QString& path, qint64 limit, FileOps& ops, Record (*decode)(const QByteArray&)) {
    // Kept outside the try: a file that cannot be read stays readFailed, and decodingFailed is
    // left for bytes that arrived but make no valid record.
    const QByteArray bytes = readBoundedMeetingFile(path, limit, ops);
    try {
        return decode(bytes);
    } catch (const StoredJsonError& error) {
        throw MeetingStoreError(MeetingStoreError::Kind::decodingFailed,
                                path.mid(path.lastIndexOf(u'/') + 1) + u": "_s + error.logDetail());
    }
}

QString meetingFilePath(const QString& folder, const char16_t* name) {
    return QDir(folder).filePath(QString::fromUtf16(name));
}

} // namespace

MeetingSessionJournal readMeetingSessionJournal(const QString& folder, FileOps& ops) {
    return decodedMeetingFile(meetingFilePath(folder, kMeetingJournalFileName), kJournalReadBound, ops,
                              &MeetingSessionJournal::decoded);
}

MeetingTranscriptData readMeetingManifest(const QString& folder, FileOps& ops) {
    return decodedMeetingFile(meetingFilePath(folder, kMeetingManifestFileName), kMeetingManifestReadLimit, ops,
                              &MeetingTranscriptData::decoded);
}

// Reads the same file under the same limit as readMeetingManifest; just the decoder differs, so
// the whole file is still loaded.
MeetingManifestHeader readMeetingManifestHeader(const QString& folder, FileOps& ops) {
    return decodedMeetingFile(meetingFilePath(folder, kMeetingManifestFileName), kMeetingManifestReadLimit, ops,
                              &MeetingManifestHeader::decoded);
}

// Takes the path of the file and not its folder, so a transcript record under another name can be
// read with the manifest's decoder and limit.
MeetingTranscriptData readMeetingTranscriptRecordFile(const QString& path, FileOps& ops) {
    return decodedMeetingFile(path, kMeetingManifestReadLimit, ops, &MeetingTranscriptData::decoded);
}
