#pragma once

#include "state/ManagedAudioStorageCategory.h"
#include "library/record/MessageSourceType.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the storage overview needs of the note list to find and size the
// audio the library manages, copied on the GUI thread so that the sizing
// never touches the notes.
struct ManagedStorageSnapshot {
    struct Item {
        ManagedAudioStorageCategory category = ManagedAudioStorageCategory::recorded;
        MessageSourceType sourceType = MessageSourceType::recorded;
        // As the note keeps it.
        std::optional<QString> storedAudioURLString;
        // Only for video-extracted audio.
        std::optional<QString> thumbnailFilename;
        bool operator==(const Item&) const = default;
    };

    // One per counted note, in list order; voice-typing notes are not counted.
    QList<Item> items;
    // The folders of each source type's audio, links resolved and paths
    // standardised; a type the library names nothing for has no entry.
    QHash<MessageSourceType, QStringList> canonicalRoots;
    // The imported-audio folder, only when a video item has a thumbnail but no
    // stored audio to find it beside.
    std::optional<QString> importedAudioDirectoryFallback;
    QStringList meetingRoots;
    bool operator==(const ManagedStorageSnapshot&) const = default;
};
