/*
 * Collects the note ids and media paths named in the quarantined-rows files beside the index,
 * which the orphan clean-up has to spare. The scan runs at the end of a load and replaces the
 * earlier result whole; readers get a copy under the same lock.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Log.h"
#include "library/storage/StorageError.h"
#include "library/storage/load/MessageIndexLoad.h"
#include "library/storage/load/TranscriptStorageIndexLoadState.h"
#include "library/storage/location/LibraryPaths.h"

#include <QDir>
#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

// Builds the result in a local and stores it at the end, so the lock is not held during file reads
// and no reader sees a half-filled set.
void TranscriptStorage::refreshQuarantinedMediaReferences() {
    QuarantinedMediaReferences references;
    if (const std::optional<QString> base = baseDirectoryURL()) {
        const QString folder = standardisedPath(*base);
        // Has to match the names quarantinedRowsFileName gives, or the files would not be found.
        const QString prefix = QStringView(messagesFileName).toString() + u".quarantined-rows-"_s;
        // Hidden entries are left out of the listing; an unreadable folder
        // lists nothing.
        const QStringList names = QDir(folder).entryList({prefix + u"*.json"_s}, QDir::Files | QDir::CaseSensitive, QDir::Name);
        // The outer optional says whether the folder was asked for, the inner one whether there is
        // one.
        std::optional<std::optional<QString>> importedFolder;
        for (const QString& name : names) {
            std::variant<QByteArray, StorageFailure> read = readWholeFile(folder + u'/' + name, m_environment.fileOps);
            const QByteArray* data = std::get_if<QByteArray>(&read);
            // A file that cannot be read is passed over; the others still count.
            if (!data)
                continue;
            const std::optional<QJsonArray> elements = quarantinedRowElements(*data);
            if (!elements)
                continue;
            // Asked only once a file needs it, since asking creates the folder.
            if (!importedFolder) {
                try {
                    importedFolder = std::optional<QString>(audioDirectory(MessageSourceType::imported));
                } catch (const StorageError&) {
                    // Remembers the failure, so the next file does not ask again.
                    importedFolder = std::optional<QString>();
                }
            }
            const QuarantinedMediaReferences found = collectQuarantinedMediaReferences(*elements, *importedFolder);
            // Sets, so an id found in two files counts once.
            references.messageIDs.unite(found.messageIDs);
            references.paths.unite(found.paths);
        }
    }
    if (!references.messageIDs.isEmpty() || !references.paths.isEmpty())
        logLine(u"TranscriptStorage: %1 quarantined row(s) keep %2 media path(s) protected from orphan cleanup"_s
                    .arg(references.messageIDs.size())
                    .arg(references.paths.size()));
    std::lock_guard lock(m_indexLoad->quarantineLock);
    m_indexLoad->quarantinedMediaReferences = std::move(references);
}

TranscriptStorage::QuarantinedMediaReferences TranscriptStorage::quarantinedMediaReferences() const {
    // The copy is made before the lock is released.
    std::lock_guard lock(m_indexLoad->quarantineLock);
    return m_indexLoad->quarantinedMediaReferences;
}
