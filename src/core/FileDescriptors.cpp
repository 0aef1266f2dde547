#include "core/FileDescriptors.h"

#include "core/FileOps.h"
#include "core/PosixError.h"

#include <cerrno>

FileOpsDescriptor::~FileOpsDescriptor() {
    if (fd >= 0)
        files.close(fd);
}

void writeFully(FileOps& files, int fd, const char* data, qint64 size, const QString& path) {
    while (size > 0) {
        const ssize_t written = files.write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw PosixError(errno, u"write", path);
        data += written;
        size -= written;
    }
}
