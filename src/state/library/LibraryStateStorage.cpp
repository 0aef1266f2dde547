// The app-wide state's side of the storage overview: the snapshot of the
// note list (GUI thread) and the measurement of what it owns (any thread).
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"

#include "state/ManagedStorageSnapshot.h"
#include "core/LinuxFileOps.h"
#include "core/PathParts.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "library/storage/media/MediaOwnership.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

ManagedStorageSnapshot LibraryState::managedStorageSnapshot() const {
    ManagedStorageSnapshot snapshot;
    bool videoThumbnailWithoutAudio = false;
    for (const std::shared_ptr<Message>& note : std::as_const(m_state.messages())) {
        const std::optional<ManagedAudioStorageCategory> category = managedAudioStorageCategory(*note);
        if (!category)
            continue;
        ManagedStorageSnapshot::Item item{*category, note->sourceType(), note->audioFileURLString(), std::nullopt};
        if (*category == ManagedAudioStorageCategory::videoExtractedAudio) {
            item.thumbnailFilename = note->videoThumbnailFilename();
            if (item.thumbnailFilename && !item.thumbnailFilename->isEmpty() && !item.storedAudioURLString)
                videoThumbnailWithoutAudio = true;
        }
        snapshot.items.append(std::move(item));
    }
    LibraryLifecycle& library = m_services.library;
    for (const MessageSourceType source :
         {MessageSourceType::recorded, MessageSourceType::meeting, MessageSourceType::imported}) {
        if (std::optional<QStringList> roots = library.ownedMediaRoots(source))
            snapshot.canonicalRoots.insert(source, std::move(*roots));
    }
    if (videoThumbnailWithoutAudio)
        snapshot.importedAudioDirectoryFallback = library.audioDirectory(MessageSourceType::imported);
    snapshot.meetingRoots = library.meetingMediaRoots();
    return snapshot;
}

namespace {

std::optional<QString> meetingStoragePath(const QString& audioPath, const QStringList& meetingRoots, FileOps& ops) {
    const std::optional<QString> file = resolvedMediaPath(audioPath, ops);
    if (!file)
        return std::nullopt;
    const QString folder = PathParts::parentFolder(*file);
    for (const QString& root : meetingRoots) {
        // One session's tracks count once, as their folder.
        if (folder == root)
            return *file;
        if (folder.startsWith(root + u'/'))
            return folder;
    }
    return std::nullopt;
}

} // namespace

QHash<ManagedAudioStorageCategory, QStringList> LibraryState::managedStoragePaths(
    const ManagedStorageSnapshot& snapshot) {
    FileOps& ops = LinuxFileOps::shared();
    QHash<ManagedAudioStorageCategory, QSet<QString>> found;
    for (const ManagedAudioStorageCategory category : allManagedAudioStorageCategories())
        found.insert(category, {});
    for (const ManagedStorageSnapshot::Item& item : snapshot.items) {
        std::optional<QString> audioPath;
        if (item.storedAudioURLString)
            audioPath = mediaPathOf(resolveStoredMediaURL(*item.storedAudioURLString));
        if (audioPath && audioPath->isEmpty())
            audioPath.reset();

        if (item.category == ManagedAudioStorageCategory::meeting) {
            if (audioPath) {
                if (const std::optional<QString> path = meetingStoragePath(*audioPath, snapshot.meetingRoots, ops))
                    found[item.category].insert(*path);
            }
            continue;
        }
        const auto roots = snapshot.canonicalRoots.constFind(item.sourceType);
        if (audioPath && roots != snapshot.canonicalRoots.cend() && matchOwnedMediaFile(*audioPath, *roots, ops))
            found[item.category].insert(QDir::cleanPath(*audioPath));

        if (item.category != ManagedAudioStorageCategory::videoExtractedAudio || !item.thumbnailFilename ||
            !PathParts::isBareFileName(*item.thumbnailFilename))
            continue;
        const std::optional<QString> folder =
            audioPath ? std::optional<QString>(PathParts::parentFolder(*audioPath)) : snapshot.importedAudioDirectoryFallback;
        const auto importedRoots = snapshot.canonicalRoots.constFind(MessageSourceType::imported);
        if (!folder || importedRoots == snapshot.canonicalRoots.cend())
            continue;
        const QString thumbnail = *folder + u'/' + *item.thumbnailFilename;
        if (matchOwnedMediaFile(thumbnail, *importedRoots, ops))
            found[item.category].insert(QDir::cleanPath(thumbnail));
    }
    QHash<ManagedAudioStorageCategory, QStringList> paths;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        QStringList sorted = it.value().values();
        sorted.sort();
        paths.insert(it.key(), sorted);
    }
    return paths;
}

qint64 LibraryState::directorySize(const QString& folder) {
    if (!QFileInfo::exists(folder))
        return 0;
    qint64 total = 0;
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.isFile() && !info.isSymLink())
            total += info.size();
    }
    return total;
}
