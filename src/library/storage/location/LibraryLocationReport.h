#pragma once

#include <QString>

#include <optional>

class FileOps;

// Where the library is, in the words of the "library_location=" line, and
// how much room is left there. Any thread.

// "none", "default", "legacy_container", "documents", "desktop", "downloads",
// "icloud", "cloud_storage", "external" or "custom".
QString libraryLocationKind(const std::optional<QString>& currentPath, const QString& defaultPath,
                            const QString& homePath, const QString& documentsPath, const QString& containerPath);
QString libraryLocationLine(const QString& kind, const QString& bookmarkState, bool legacyContainerIgnored);

// Bytes available to this user on the volume of the path; none when unreadable.
std::optional<qint64> volumeAvailableCapacity(const QString& path);
// "999 MB", "1 GB" (decimal units, remainder dropped) or "unknown".
QString availableSpaceText(const std::optional<qint64>& bytes);

// A folder of the user's own is configured and it is absent, not a folder
// or not readable.
bool isLibraryFolderUnreachable(bool configured, const std::optional<QString>& folder, FileOps& ops);
