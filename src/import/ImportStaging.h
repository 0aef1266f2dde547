#pragma once

#include "library/receipts/OwnedAudioImportReceipt.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

class Clock;
class FileOps;

// The library's own copy of an imported file, made under one import
// transaction: the source is copied into a hidden partial file (mode 0600)
// in 1 MiB chunks, hashed on the way, synchronised once, moved to its final
// name without replacing anything, and the folder synchronised. The holes of
// a sparse source stay holes in the copy. Every later step of the import
// works on this copy.

struct StagedAudioImport {
    // Absolute path of the staged file.
    QString path;
    // Name, byte count, SHA-256 and time of the copy; the rest is filled by
    // the callers.
    OwnedAudioImportReceipt receipt;

    bool operator==(const StagedAudioImport&) const = default;
};

namespace ImportStaging {

inline constexpr qint64 kChunkBytes = 1'048'576;

// The source's extension as it is spelled, or empty when it must be
// dropped: none, a scalar outside letters, marks and numbers, or more than
// 16 characters. A leading dot starts a name, not an extension.
QString keptExtension(const QByteArray& sourcePath);
// "audio-import-" + the id in lower case, then "." and the kept extension
// when there is one.
QString stagedFileName(const QUuid& transactionID, const QByteArray& sourcePath);
// ".audio-import-" + the id in lower case + ".partial".
QString partialFileName(const QUuid& transactionID);

// Copies the file at `sourcePath` (its bytes as the file system names it)
// into `destinationFolder`, creating the folder with its parents. Throws
// AudioImportError for a staged name already taken (nothing touched), a
// partial file that cannot be created, a source that is no regular file or
// an empty one; CancelledError when `stop` is requested between chunks;
// PosixError for every other file call. Once the partial file exists, every
// failure removes it. Any thread; blocks for the whole copy.
StagedAudioImport stageImportedAudio(const QByteArray& sourcePath, const QString& destinationFolder,
                                     const QUuid& transactionID, FileOps& ops, const Clock& clock,
                                     std::stop_token stop = {});

} // namespace ImportStaging

// Runs stagings on threads of their own, never the caller's: a read of a
// file that a network or FUSE mount fetches on demand may take minutes or
// never return, and must hold up neither the GUI thread nor a shared pool.
//
// Stopping a staging ends its await at once with CancelledError, even while
// its thread is blocked in a read. The thread finishes on its own later; a
// copy that still completes after its staging was stopped is removed then,
// so a deleted or reloaded note gets no late file. The file calls and the
// clock are shared with those threads, so they outlive the stager.
class ImportStager {
public:
    ImportStager(std::shared_ptr<FileOps> ops, std::shared_ptr<const Clock> clock);
    // Stops every running staging; does not wait for their threads.
    ~ImportStager();
    ImportStager(const ImportStager&) = delete;
    ImportStager& operator=(const ImportStager&) = delete;

    // The copy of ImportStaging::stageImportedAudio on a thread of its own,
    // resumed on the caller's thread (which runs a Qt event loop). `stop`
    // ends the await at once (see above).
    QCoro::Task<StagedAudioImport> stage(QByteArray sourcePath, QString destinationFolder, QUuid transactionID,
                                         std::stop_token stop);

    // Stagings whose threads have not ended yet.
    int runningCount() const;
    // Blocks until every staging thread has ended: for shutdown and tests.
    void waitUntilIdle() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
