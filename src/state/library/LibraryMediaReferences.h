#pragma once

#include "library/record/MessageAudioReferences.h"
#include "library/storage/OwnedMediaFile.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Message;
class TranscriptStorage;

// The media the note list refers to: every note's audio and thumbnail path
// (standardised, links not resolved) and id, together with what the
// quarantined rows of the index protect. Clean-ups keep anything in here.
struct ReferencedMedia {
    QSet<QString> paths;
    QSet<QUuid> messageIDs;
};

ReferencedMedia collectReferencedMedia(const QList<std::shared_ptr<Message>>& messages,
                                       const TranscriptStorage& storage);

// The same in two halves: what the notes store, copied on the GUI thread
// (cheap), and its resolution, which asks the file system for every note
// and therefore runs where a large library cannot block the GUI thread.
struct NoteMediaSources {
    struct Note {
        QUuid id;
        std::optional<QString> audioFileURLString;
        std::optional<QString> videoThumbnailFilename;
    };
    QList<Note> notes;
    std::optional<QString> importedFolder;
    LegacyMediaLocations locations;
    ReferencedMedia quarantined;
};
NoteMediaSources collectNoteMediaSources(const QList<std::shared_ptr<Message>>& messages,
                                         const TranscriptStorage& storage);
// Any thread.
ReferencedMedia resolveReferencedMedia(const NoteMediaSources& sources);

// A note's own media that the library may delete: its audio, the Markdown
// transcript beside it and its thumbnail, each only when it lies directly in
// one of the library's media folders for the note's source type. None for
// meeting notes, whose files belong to their session folder.
QList<OwnedMediaFile> ownedMediaFiles(const Message& note, const TranscriptStorage& storage);
