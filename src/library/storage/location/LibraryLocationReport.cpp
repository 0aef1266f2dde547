/*
 * Describes the library's location and free space in fixed words, and tells whether a configured
 * folder can be read. The location kind builds on LibraryAvailabilityDiagnosis::classifyLocation,
 * with the app's own places tested first and some words renamed. Capacity is measured and
 * formatted in two steps, so a failed measurement travels as an empty optional and ends as
 * "unknown".
 */
#include "library/storage/location/LibraryLocationReport.h"

#include "core/FileOps.h"
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"
#include "library/storage/location/LibraryPaths.h"

#include <QFile>

#include <algorithm>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

QString libraryLocationKind(const std::optional<QString>& currentPath, const QString& defaultPath,
                            const QString& homePath, const QString& documentsPath, const QString& containerPath) {
    if (!currentPath || currentPath->isEmpty())
        return u"none"_s;
    const QString current = standardisedPath(*currentPath);
    // Tested before the general places, so a default folder inside Documents is reported as
    // "default", not "documents".
    if (!defaultPath.isEmpty() && current == standardisedPath(defaultPath))
        return u"default"_s;
    if (isInsideLegacyContainerFolder(current, containerPath))
        return u"legacy_container"_s;
    const QString kind = LibraryAvailabilityDiagnosis::classifyLocation(current, homePath, documentsPath);
    if (kind == u"icloud_drive")
        return u"icloud"_s;
    if (kind == u"external_volume")
        return u"external"_s;
    // The remaining words, such as "desktop" and "cloud_storage", pass through unchanged.
    if (kind == u"home" || kind == u"other")
        return u"custom"_s;
    return kind;
}

QString libraryLocationLine(const QString& kind, const QString& bookmarkState, bool legacyContainerIgnored) {
    QString line = u"library_location="_s + kind + u" bookmark="_s + bookmarkState;
    if (legacyContainerIgnored)
        line += u" legacy_container_ignored=true"_s;
    return line;
}

std::optional<qint64> volumeAvailableCapacity(const QString& path) {
    struct statvfs info {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes. Both are widened before multiplying, so a 32-bit
    // product cannot overflow.
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

QString availableSpaceText(const std::optional<qint64>& bytes) {
    if (!bytes)
        return u"unknown"_s;
    // Negative counts show as "0 MB". Division truncates: 999,999,999 bytes is "999 MB" and
    // 1,999,999,999 is "1 GB".
    const qint64 count = std::max<qint64>(*bytes, 0);
    if (count < 1'000'000'000)
        return u"%1 MB"_s.arg(count / 1'000'000);
    return u"%1 GB"_s.arg(count / 1'000'000'000);
}

bool isLibraryFolderUnreachable(bool configured, const std::optional<QString>& folder, FileOps& ops) {
    if (!configured)
        return false;
    // Configured but without a folder counts as unreachable too. Write permission is not asked for
    // here.
    if (!folder || !isDirectory(*folder, ops))
        return true;
    return ops.access(QFile::encodeName(*folder).constData(), R_OK) != 0;
}
