/*
 * Asks the system with statvfs how much an unprivileged user may still write on a folder's volume,
 * and turns the answer into bytes. A caller meets three outcomes: a number, nothing when the
 * volume reports no block size, or a VolumeCapacityError carrying the errno.
 */
#include "platform/volume/StatvfsVolumeCapacity.h"

#include "core/ErrnoName.h"
#include "core/Redaction.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

using namespace Qt::Literals::StringLiterals;

// The folder reaches only the log detail, and only through redactedPath; the user's text names
// neither the path nor the errno.
VolumeCapacityError::VolumeCapacityError(int errorNumber, const QString& folder)
    : Error(u"posix#"_s + errnoName(errorNumber),
            QCoreApplication::translate("VolumeCapacityError", "The free disk space could not be determined."),
            u"op=statvfs errno=%1 path=%2"_s.arg(errnoName(errorNumber), redactedPath(folder))),
      m_errorNumber(errorNumber) {}

std::optional<qint64> StatvfsVolumeCapacity::availableBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        throw VolumeCapacityError(errno, folder);
    // f_bavail counts in units of f_frsize; the block size stands in where that is 0.
    const unsigned long long fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
    // A file system that reports no sizes at all (some virtual ones) says nothing.
    if (fragment == 0)
        return std::nullopt;
    const unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    // Dividing first avoids an overflow in the product. With fragments of 4096 bytes, any count
    // above 2251799813685247 blocks is reported as the largest qint64.
    if (info.f_bavail > limit / fragment)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(info.f_bavail * fragment);
}

StatvfsVolumeCapacity& StatvfsVolumeCapacity::shared() {
    static StatvfsVolumeCapacity capacity;
    return capacity;
}
