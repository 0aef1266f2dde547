#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

class FileOps;

// The modes of the folders and files the library creates: transcripts and
// recordings are for the user alone. Folders and files that already exist
// keep the mode they have.
inline constexpr mode_t kLibraryFolderMode = 0700;
inline constexpr mode_t kLibraryFileMode = 0600;

// Path rules and probes of the library folder. Paths are absolute local
// paths; "standardised" removes "." and ".." segments without resolving
// links, "resolved" goes through realpath.

QString standardisedPath(const QString& path);
// realpath of the deepest existing parent with the rest appended, standardised.
QString resolvedPath(const QString& path, FileOps& ops);
// The path equals the folder or lies below it (both standardised).
bool isPathBelow(const QString& path, const QString& folder);

// Inside the earlier edition's container, given as the container folder
// itself: equal to it or below it, after standardising both; an empty path
// never is. isInsideLegacyContainer takes the home folder
// instead.
bool isInsideLegacyContainerFolder(const QString& path, const QString& containerPath);

// Whether something is at the path (links followed), and whether it is a folder.
bool pathExists(const QString& path, FileOps& ops);
bool isDirectory(const QString& path, FileOps& ops);
// Creates the folder and every missing parent: 0, or the error number.
int createFolderWithParents(const QString& path, FileOps& ops);

// 0 when the folder's "messages.json" (or, without one, the folder itself)
// can be opened and read; else the error number.
int probeLibraryRead(const QString& folder, FileOps& ops);
// "read_refused", "write_refused", or none when the folder may be used
// (including when it does not exist).
std::optional<QString> runLibraryWriteCheck(const QString& folder, FileOps& ops);
// Writes ".murmurscribe-legacy-fallback" atomically; false (logged) on failure.
bool writeLegacyFallbackMarker(const QString& folder, FileOps& ops);
QString legacyFallbackLogLine(const std::optional<QString>& reason);

// The folders a library may never live in: the process's temporary folder
// (as given and resolved), "/tmp", "/var/tmp", "/dev/shm" and
// $XDG_RUNTIME_DIR when it is set.
QStringList temporaryDirectoryPrefixes(const QString& temporaryPath, FileOps& ops);

// Those folders seen from the user's home folder (as given and with its
// links resolved). A home that lies in a temporary folder (a live or
// throw-away system's "/tmp/alice") is where the user keeps everything, so
// for a path inside the home only the temporary folders inside the home
// itself count; a path outside the home meets them all.
struct TemporaryPrefixes {
    // A list alone is judged without a home.
    TemporaryPrefixes(QStringList prefixes, QStringList homes = {})
        : prefixes(std::move(prefixes)), homes(std::move(homes)) {}
    // The standardised path lies in a temporary folder that counts for it.
    bool holds(const QString& path) const;

    QStringList prefixes;
    QStringList homes;
};
TemporaryPrefixes temporaryPrefixesSeenFromHome(const QString& temporaryPath, const QString& homePath, FileOps& ops);
// The first failed check of a candidate library folder, or none.
std::optional<QString> verifyStoredLibraryPath(const QString& candidate, const TemporaryPrefixes& prefixes, FileOps& ops);
// "app_container", "file_system_root", "system_folder", "temporary_directory",
// "nested_library" or none.
std::optional<QString> libraryPathRefusal(const QString& path, const TemporaryPrefixes& prefixes);
// Places that never hold a library, judged by the path's text alone:
// "file_system_root" for "/", "system_folder" below "/proc", "/sys", "/dev",
// "/run" (except "/run/media", where removable disks appear), "/usr" or
// "/etc", "temporary_directory" below one of the prefixes; else none.
std::optional<QString> systemOrTemporaryFolderRefusal(const QString& path, const TemporaryPrefixes& prefixes);
// The place rules for the path as given and with its links resolved.
std::optional<QString> libraryPlaceRefusal(const QString& path, const TemporaryPrefixes& prefixes, FileOps& ops);
// Why an existing folder cannot be the library: the place rules, then
// "not_readable_writable" when this user cannot read, write and enter it.
// None when nothing is at the path, which makes the library unavailable
// rather than refused (an unplugged disk).
std::optional<QString> libraryFolderRefusal(const QString& folder, const TemporaryPrefixes& prefixes, FileOps& ops);
// The last two components both equal `name`, ignoring case.
bool isNestedLibraryFolder(const QString& path, const QString& name);
// A "messages.json" file, an "Audio" folder or a "Transcripts" folder.
bool hasLibraryContent(const QString& folder, FileOps& ops);

// The storage page's grouping of a meeting file: the file itself when it lies
// directly in a root, its folder when that lies below a root, else none.
std::optional<QString> meetingStorageItemPath(const QString& file, const QStringList& meetingRoots, FileOps& ops);
