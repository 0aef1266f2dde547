/*
 * Descriptor helpers that make their calls through FileOps and keep the errno of the call that
 * failed.
 */
#include "core/FileDescriptors.h"

#include "core/FileOps.h"
#include "core/PosixError.h"

#include <cerrno>
#include <fcntl.h>

FileOpsDescriptor::~FileOpsDescriptor() {
    if (fd >= 0)
        files.close(fd);
}

void writeFully(FileOps& files, int fd, const char* data, qint64 size, const QString& path) {
    while (size > 0) {
        const ssize_t written = files.write(fd, data, static_cast<size_t>(size));
        // An interrupted write that returns -1 wrote nothing, so the same bytes are offered again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw PosixError(errno, u"write", path);
        data += written;
        size -= written;
    }
}

InspectedFile openForInspection(FileOps& files, const QByteArray& path) {
    InspectedFile file;
    file.fd = files.open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (file.fd < 0) {
        // A zero errno becomes EIO because `error == 0` is what marks success to isRegularFile().
        file.error = errno != 0 ? errno : EIO;
        file.failedCall = "open";
        return file;
    }
    if (files.fstat(file.fd, &file.attributes) != 0) {
        file.error = errno != 0 ? errno : EIO;
        file.failedCall = "fstat";
        // The errno is saved above, before this close can overwrite it.
        files.close(std::exchange(file.fd, -1));
    }
    return file;
}
