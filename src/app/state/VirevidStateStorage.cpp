// The app-wide state's side of the storage overview: the snapshot of the
// note list it sizes. GUI thread only.
#include "app/state/VirevidState.h"

#include "app/state/ManagedStorageSnapshot.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"

ManagedStorageSnapshot VirevidState::managedStorageSnapshot() const {
    ManagedStorageSnapshot snapshot;
    bool videoThumbnailWithoutAudio = false;
    for (const std::shared_ptr<Message>& note : std::as_const(m_messages)) {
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
