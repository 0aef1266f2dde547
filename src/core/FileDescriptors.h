#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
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

// A file opened for reading by its name's bytes without waiting for a writer
// (O_NONBLOCK, so a FIFO cannot hang the open), with what it is read through
// that same descriptor, so the file checked is the file then read. The caller
// owns `fd`. On failure no descriptor is left open, `error` holds the errno
// and `failedCall` names the call ("open" or "fstat").
struct InspectedFile {
    int fd = -1;
    struct stat attributes {};
    int error = 0;
    const char* failedCall = nullptr;

    bool isRegularFile() const { return error == 0 && S_ISREG(attributes.st_mode); }
};
InspectedFile openForInspection(FileOps& files, const QByteArray& path);
