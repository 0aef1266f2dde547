#include "models/ModelDiskCapacity.h"

#include "core/FileOps.h"
#include "platform/volume/VolumeCapacity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

VolumeModelDiskCapacity::VolumeModelDiskCapacity(VolumeCapacity& volumes, FileOps& files)
    : m_volumes(volumes), m_files(files) {}

std::optional<qint64> VolumeModelDiskCapacity::availableCapacity(const QString& location) {
    QString path = QDir::cleanPath(location);
    struct stat info {};
    while (m_files.lstat(QFile::encodeName(path).constData(), &info) != 0) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            throw VolumeCapacityError(ENOENT, location);
        path = parent;
    }
    return m_volumes.availableBytes(path);
}
