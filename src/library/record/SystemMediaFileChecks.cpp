/*
 * Answers file questions with direct POSIX calls on the encoded path, each call asking the system
 * anew; an empty path is false.
 */
#include "library/record/SystemMediaFileChecks.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool SystemMediaFileChecks::exists(const QString& path) const {
    if (path.isEmpty())
        return false;
    struct stat info {};
    // stat follows symbolic links, so a dangling link counts as absent, while a directory counts
    // as existing.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool SystemMediaFileChecks::isReadable(const QString& path) const {
    if (path.isEmpty())
        return false;
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

bool SystemMediaFileChecks::opensReadOnly(const QString& path) const {
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
