#pragma once

#include <QStringList>

class QMimeType;
class QUrl;

// Recognising video files, and the content types (MIME types) an open panel
// offers for videos. Stateless; any thread.
namespace VideoUtils {

// By the file's extension first, then by the file's own type, then by the
// type its extension names. Never throws.
bool isVideoFile(const QUrl& url);
// Every video type the MIME database knows, then the types of the video
// extensions; each once, first occurrence kept. A fresh list each call.
QStringList supportedVideoContentTypes();
// The 15 lower-case extensions that make a file a video by its name.
const QStringList& videoFileExtensions();
// The type or one it derives from is of the media type ("audio/", "video/"),
// and it is no text: the database files playlists (.m3u, .pls, .asx, .m4u)
// under audio and video, but they hold links, not sound.
bool conformsToMediaType(const QMimeType& type, QStringView mediaType);

} // namespace VideoUtils
