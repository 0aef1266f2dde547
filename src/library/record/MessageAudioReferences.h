#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class Clock;
class LibraryFolders;
class Message;

// Where references written by the earlier sandboxed edition are looked up:
// the user's home folder and that edition's container data folder. The
// container exists only on the earlier edition's system, so in normal use
// the container lookups find nothing; tests point both at fixtures.
struct LegacyMediaLocations {
    QString homePath;
    QString legacyContainerPath;

    bool operator==(const LegacyMediaLocations&) const = default;

    // The current user's home and the container under it.
    static LegacyMediaLocations current();
    static LegacyMediaLocations forHome(const QString& homePath);
};

// A stored media reference as a URL: a file URL, or for older rows holding a
// plain path, the path parsed as a (scheme-less) URL. Use its path(), not
// toLocalFile(). References whose file is missing are repaired when the file
// sits in the earlier edition's container or in the older library layout
// without an "Audio" folder; otherwise the reference comes back as it is.
QUrl resolveStoredMediaURL(const QString& stored, const LegacyMediaLocations& locations);
QUrl resolveStoredMediaURL(const QString& stored);

// The file URL with "." and ".." resolved, for comparing two references.
QUrl standardizedFileURL(const QUrl& url);

// Resolved afresh on every call, each counted in the persistence counters.
std::optional<QUrl> audioFileURL(const Message& message, const LegacyMediaLocations& locations);
std::optional<QUrl> audioFileURL(const Message& message);

// Replaces the audio reference and resets what was derived from the old one
// (a running duration measurement, its failure memo, the file-existence
// cache); a new file also clears the removal reason and, when asked,
// restarts the retention period. The cached duration is kept.
void setAudioFileURL(Message& message, const std::optional<QUrl>& url, bool restartsRetention, const Clock& clock);

// The thumbnail beside the audio file, or in the imported-audio folder for a
// note without audio; none unless the stored name is a bare file name.
// From the stored name, the resolved audio and the imported-audio folder
// alone, so that it can be computed away from the note.
std::optional<QUrl> videoThumbnailURL(const std::optional<QString>& thumbnailName, const std::optional<QUrl>& audio,
                                      const std::optional<QString>& importedFolder);
std::optional<QUrl> videoThumbnailURL(const Message& message, const LibraryFolders& folders,
                                      const LegacyMediaLocations& locations);
std::optional<QUrl> videoThumbnailURL(const Message& message, const LibraryFolders& folders);

// The note's audio import stopped (interrupted or failed).
bool isAudioImportInterruptedOrFailed(const Message& message);
// ...and it still owns its staged copy of the media.
bool hasRecoverableImportMedia(const Message& message);

// Meeting notes: the folder of the audio file when it holds "manifest.json".
std::optional<QUrl> meetingManifestURL(const Message& message, const LegacyMediaLocations& locations);
std::optional<QUrl> meetingManifestURL(const Message& message);
// "combined.m4a" in that folder, when it exists.
std::optional<QUrl> meetingCombinedAudioURL(const Message& message, const LegacyMediaLocations& locations);
std::optional<QUrl> meetingCombinedAudioURL(const Message& message);
