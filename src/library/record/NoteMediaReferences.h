#pragma once

#include <QUrl>

#include <functional>
#include <optional>

class Message;

// How a note's stored media references become URLs. The audio resolver is the
// note's audio URL (with its repair of older references); the video resolver
// is the note's original video URL without opening access.
struct NoteMediaReferences {
    using Resolver = std::function<std::optional<QUrl>(const Message&)>;

    Resolver audioFileURL;
    Resolver originalVideoURL;

    // Audio: the note's audio URL, repaired as the audio references do.
    // Video: the note's video access when it has one, else its stored URL
    // text.
    static NoteMediaReferences standard();
};

// The local path a media URL names: a file URL's path, else the URL's path.
QString mediaPathOf(const QUrl& url);
