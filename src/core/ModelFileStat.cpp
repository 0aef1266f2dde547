/*
 * Turns one stat call made through FileOps into a ModelFileStat, which stays untouched when the
 * call fails.
 */
#include "core/ModelFileStat.h"

#include "core/FileOps.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

int fileStatAtPath(FileOps& files, const QString& path, ModelFileStat& result) {
    struct stat info {};
    if (files.stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno;
    result.isRegularFile = S_ISREG(info.st_mode);
    result.size = static_cast<qint64>(info.st_size);
    result.device = static_cast<qint64>(info.st_dev);
    result.inode = static_cast<quint64>(info.st_ino);
    // Joins both parts into one integer: 5 s and 20 ns give 5000000020.
    result.mtimeNanoseconds =
        static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000LL + static_cast<qint64>(info.st_mtim.tv_nsec);
    return 0;
}
