/*
 * Works out which media files the note list refers to, so that clean-ups can keep them, and which
 * files a single note owns, so that they can go with it. The first runs in two steps:
 * collectNoteMediaSources copies what the notes and the storage hold into a plain value, and
 * resolveReferencedMedia turns that value into paths without going back to a Message or the
 * storage. Ownership is decided apart from this, by asking the storage about each candidate path.
 */
#include "state/library/LibraryMediaReferences.h"

#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "library/storage/TranscriptStorage.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::optional<QString> audioPath(const Message& note) {
    const std::optional<QUrl> url = audioFileURL(note);
    if (!url)
        return std::nullopt;
    const QString path = mediaPathOf(*url);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> thumbnailPath(const Message& note, const TranscriptStorage& storage) {
    const std::optional<QUrl> url = videoThumbnailURL(note, storage);
    if (!url)
        return std::nullopt;
    const QString path = mediaPathOf(*url);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

ReferencedMedia collectReferencedMedia(const QList<std::shared_ptr<Message>>& messages,
                                       const TranscriptStorage& storage) {
    return resolveReferencedMedia(collectNoteMediaSources(messages, storage));
}

NoteMediaSources collectNoteMediaSources(const QList<std::shared_ptr<Message>>& messages,
                                         const TranscriptStorage& storage) {
    NoteMediaSources sources;
    sources.notes.reserve(messages.size());
    for (const std::shared_ptr<Message>& note : messages)
        sources.notes.append({note->id(), note->audioFileURLString(), note->videoThumbnailFilename()});
    sources.importedFolder = storage.storageDirectory(MessageSourceType::imported);
    sources.locations = LegacyMediaLocations::current();
    const TranscriptStorage::QuarantinedMediaReferences quarantined = storage.quarantinedMediaReferences();
    // Filled by position: the order must stay that of ReferencedMedia, paths before ids.
    sources.quarantined = {quarantined.paths, quarantined.messageIDs};
    return sources;
}

ReferencedMedia resolveReferencedMedia(const NoteMediaSources& sources) {
    ReferencedMedia referenced;
    for (const NoteMediaSources::Note& note : sources.notes) {
        referenced.messageIDs.insert(note.id);
        // Declared outside the branch because the thumbnail lookup below takes it too; it stays
        // empty for a note that stores no audio.
        std::optional<QUrl> audio;
        if (note.audioFileURLString) {
            audio = resolveStoredMediaURL(*note.audioFileURLString, sources.locations);
            // Paths go in cleaned, so "/a/b/../c.m4a" is kept as "/a/c.m4a"; a path looked up in
            // the set needs the same form to be found.
            if (const QString path = mediaPathOf(*audio); !path.isEmpty())
                referenced.paths.insert(QDir::cleanPath(path));
        }
        if (const std::optional<QUrl> thumbnail =
                videoThumbnailURL(note.videoThumbnailFilename, audio, sources.importedFolder)) {
            if (const QString path = mediaPathOf(*thumbnail); !path.isEmpty())
                referenced.paths.insert(QDir::cleanPath(path));
        }
    }
    referenced.paths.unite(sources.quarantined.paths);
    referenced.messageIDs.unite(sources.quarantined.messageIDs);
    return referenced;
}

QList<OwnedMediaFile> ownedMediaFiles(const Message& note, const TranscriptStorage& storage) {
    QList<OwnedMediaFile> owned;
    if (note.sourceType() == MessageSourceType::meeting)
        return owned;
    // Answers whether the storage counts the candidate as the library's, also when the file is
    // already listed and is not added twice.
    const auto add = [&](const QString& candidate) {
        const std::optional<OwnedMediaFile> file = storage.ownedMediaFile(candidate, note.sourceType());
        if (file && !owned.contains(*file))
            owned.append(*file);
        return file.has_value();
    };
    // The transcript beside the audio goes with it only when the audio itself
    // is the library's: beside audio linked in from elsewhere it is the user's.
    if (const std::optional<QString> audio = audioPath(note); audio && add(*audio)) {
        // "talk.final.m4a" gives "talk.final.md". A name ending in a dot has no suffix and is kept
        // whole, where completeBaseName would drop the dot: "talk." gives "talk..md".
        const QFileInfo info(*audio);
        const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        add(info.path() + u'/' + stem + QStringLiteral(".md"));
    }
    // Judged on its own, so a thumbnail can be owned even when the audio is not.
    if (const std::optional<QString> thumbnail = thumbnailPath(note, storage))
        add(*thumbnail);
    return owned;
}
