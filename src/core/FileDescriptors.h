#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>

class FileOps;

// A descriptor opened through a FileOps, closed on every way out unless
// released; a close whose result matters is made explicitly on the released
// descriptor.
struct FileOpsDescriptor {
    FileOps& files;
    int fd;

    FileOpsDescriptor(FileOps& files, int fd) : files(files), fd(fd) {}
    ~FileOpsDescriptor();
    FileOpsDescriptor(const FileOpsDescriptor&) = delete;
    FileOpsDescriptor& operator=(const FileOpsDescriptor&) = delete;
    int release() { return std::exchange(fd, -1); }
};

// Writes all `size` bytes, again after a short write or EINTR; throws
// PosixError ("write", `path`) on any other failure.
void writeFully(FileOps& files, int fd, const char* data, qint64 size, const QString& path);
