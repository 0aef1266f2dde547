#include "library/media/MeetingTrackInspection.h"

#include "core/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMinimumTrackBytes = 45;

// Closes the descriptor through the same FileOps that opened it.
class OpenFile {
public:
    OpenFile(FileOps& ops, int fd) : m_ops(ops), m_fd(fd) {}
    ~OpenFile() {
        if (m_fd >= 0)
            m_ops.close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return m_ops.close(fd) == 0;
    }

private:
    FileOps& m_ops;
    int m_fd;
};

bool readAt(FileOps& ops, int fd, qint64 offset, char* buffer, size_t size) {
    if (::lseek(fd, offset, SEEK_SET) != offset)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ops.read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool writeAt(FileOps& ops, int fd, qint64 offset, const char* data, size_t size) {
    if (::lseek(fd, offset, SEEK_SET) != offset)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ops.write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Rewrites a size field only when it is wrong, so that a repaired file is
// not written again.
bool writeSize(FileOps& ops, int fd, qint64 offset, quint32 expected, bool& wrote) {
    char current[4];
    if (!readAt(ops, fd, offset, current, sizeof current))
        return false;
    if (qFromLittleEndian<quint32>(current) == expected)
        return true;
    char bytes[4];
    qToLittleEndian(expected, bytes);
    wrote = true;
    return writeAt(ops, fd, offset, bytes, sizeof bytes);
}

bool repairWavSizes(const QString& path, FileOps& ops) {
    const QByteArray native = QFile::encodeName(path);
    OpenFile file(ops, ops.open(native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
    if (file.fd() < 0)
        return false;
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const qint64 fileSize = info.st_size;
    // Both sizes are 32-bit fields; a longer file cannot be described.
    if (fileSize - 8 > qint64(std::numeric_limits<quint32>::max()))
        return false;

    char riff[12];
    if (fileSize < 12 || !readAt(ops, file.fd(), 0, riff, sizeof riff))
        return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;

    std::optional<qint64> dataOffset;
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        char header[8];
        if (!readAt(ops, file.fd(), offset, header, sizeof header))
            return false;
        if (std::memcmp(header, "data", 4) == 0) {
            dataOffset = offset;
            break;
        }
        const qint64 size = qFromLittleEndian<quint32>(header + 4);
        offset += 8 + size + (size & 1);
    }
    if (!dataOffset || fileSize - *dataOffset - 8 < 1)
        return false;

    bool wrote = false;
    if (!writeSize(ops, file.fd(), 4, quint32(fileSize - 8), wrote)
        || !writeSize(ops, file.fd(), *dataOffset + 4, quint32(fileSize - *dataOffset - 8), wrote))
        return false;
    if (wrote && ops.fsync(file.fd()) != 0)
        return false;
    return file.close();
}

// Every box from the start lies within the file, the first is "ftyp", and
// the boxes end exactly at the end of the file (a size of 0 runs to the end).
bool passesMpeg4BoxCheck(const QString& path, FileOps& ops, qint64 fileSize) {
    const QByteArray native = QFile::encodeName(path);
    OpenFile file(ops, ops.open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (file.fd() < 0)
        return false;
    qint64 offset = 0;
    bool first = true;
    while (offset < fileSize) {
        if (fileSize - offset < 8)
            return false;
        char header[16];
        if (!readAt(ops, file.fd(), offset, header, 8))
            return false;
        if (first && std::memcmp(header + 4, "ftyp", 4) != 0)
            return false;
        first = false;
        qint64 size = qFromBigEndian<quint32>(header);
        qint64 headerSize = 8;
        if (size == 1) {
            if (fileSize - offset < 16 || !readAt(ops, file.fd(), offset + 8, header + 8, 8))
                return false;
            const quint64 large = qFromBigEndian<quint64>(header + 8);
            if (large > quint64(std::numeric_limits<qint64>::max()))
                return false;
            size = qint64(large);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - offset;
        }
        if (size < headerSize || size > fileSize - offset)
            return false;
        offset += size;
    }
    return !first;
}

} // namespace

std::optional<MeetingTrackInfo> inspectMeetingTrackFile(const QString& path, bool repairWavHeader, FileOps& ops,
                                                        const AudioFileProbe& probe) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (ops.lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (repairWavHeader && extension == QStringLiteral("wav") && !repairWavSizes(path, ops))
        return std::nullopt;
    if (ops.lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const qint64 byteCount = info.st_size;
    if (byteCount < kMinimumTrackBytes)
        return std::nullopt;
    if (extension == QStringLiteral("m4a") && !passesMpeg4BoxCheck(path, ops, byteCount))
        return std::nullopt;
    const std::optional<AudioFileLength> length = probe.length(path);
    if (!length || length->frameCount <= 0 || !(length->sampleRate > 0) || !std::isfinite(length->sampleRate))
        return std::nullopt;
    return MeetingTrackInfo{byteCount, double(length->frameCount) / length->sampleRate, length->frameCount,
                            length->sampleRate};
}
