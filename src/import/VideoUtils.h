#pragma once

#include <QMimeType>
#include <QStringList>

#include <optional>

class QUrl;

// Recognising video files, and the content types (MIME types) an open panel
// offers for videos. Stateless; any thread.
namespace VideoUtils {

// By the file's extension first, then by the file's own type, then by the
// type its extension names. Never throws.
bool isVideoFile(const QUrl& url);
// The type a local file has, as the desktop would tell it: by name, and by
// content where the name leaves it open. The file is read by its name's
// bytes, so a name that is no UTF-8 is found. None for no regular file there,
// a URL of no local file, or nothing better known than "some bytes".
std::optional<QMimeType> localFileType(const QUrl& url);
// The lower-case text after the last dot of the last part of the URL's
// path, taken apart as bytes; empty without one.
QString fileNameExtension(const QUrl& url);
// Every video type the MIME database knows, then the types of the video
// extensions; each once, first occurrence kept. A fresh list each call.
QStringList supportedVideoContentTypes();
// The 15 lower-case extensions that make a file a video by its name.
const QStringList& videoFileExtensions();
// The type or one it derives from is of the media type ("audio/", "video/"),
// and it is no text: the database files playlists (.m3u, .pls, .asx, .m4u)
// under audio and video, but they hold links, not sound.
bool conformsToMediaType(const QMimeType& type, QStringView mediaType);
// The file name patterns of a file panel that picks sound: every audio type
// the MIME database knows, each pattern once.
const QStringList& audioFileNamePatterns();
// The same for a panel that picks a video the import takes.
const QStringList& videoFileNamePatterns();

} // namespace VideoUtils
