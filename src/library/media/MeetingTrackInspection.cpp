/*
 * Checks recorded track files on disk before their length is believed. `inspectMeetingTrackFile`
 * runs the steps in order: file type, optional WAV repair, size, MPEG-4 completeness, then the
 * probe's length. The repair and the MPEG-4 walk both go from header to header over one open
 * descriptor, reading a few bytes at each stop. The repair throws MeetingTrackFileError; the other
 * checks answer false or none. Calls go through FileOps, apart from the seeks, which are made
 * directly on the descriptor.
 */
#include "library/media/MeetingTrackInspection.h"

#include "core/ErrnoName.h"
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

using namespace Qt::Literals::StringLiterals;

namespace {

// Both WAV sizes are unsigned 32-bit fields.
constexpr qint64 kLargestRepairableWavBytes = qint64(std::numeric_limits<quint32>::max());

// Closes the descriptor through the same FileOps that opened it.
class OpenFile {
public:
    OpenFile(FileOps& ops, int fd) : m_ops(ops), m_fd(fd) {}
    ~OpenFile() {
        // A failed open and an earlier `close` both leave -1 here, so neither leads to a second
        // close.
        if (m_fd >= 0)
            m_ops.close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }
    bool close() {
        const int fd = m_fd;
        // Forgotten before the call, so the destructor does not close the number again even if
        // this close fails; by then it could belong to another file.
        m_fd = -1;
        return m_ops.close(fd) == 0;
    }

private:
    FileOps& m_ops;
    int m_fd;
};

// Up to `size` bytes from `offset`: fewer only at the end of the file; -1
// with errno when a call fails.
qint64 readAtMost(FileOps& ops, int fd, qint64 offset, char* buffer, size_t size) {
    // Moves the descriptor's single shared position, so two threads must not read or write through
    // the same descriptor at once.
    if (::lseek(fd, offset, SEEK_SET) != offset)
        return -1;
    size_t done = 0;
    while (done < size) {
        // One read may return less than was asked for, so the loop goes on until the buffer is
        // full or the file ends.
        const ssize_t n = ops.read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return qint64(done);
}

bool writeAt(FileOps& ops, int fd, qint64 offset, const char* data, size_t size) {
    if (::lseek(fd, offset, SEEK_SET) != offset)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ops.write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so one is supplied for the caller's error;
        // going round again could loop forever.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Exactly `size` bytes at `offset`, else the repair's error: a short read is
// a header that promises more than the file holds.
void readExactly(FileOps& ops, int fd, qint64 offset, char* buffer, size_t size, const char* what) {
    const qint64 n = readAtMost(ops, fd, offset, buffer, size);
    if (n < 0)
        throw MeetingTrackFileError::ioFailed(u"read"_s, errno);
    if (n != qint64(size))
        throw MeetingTrackFileError::corruptFile(QString::fromLatin1(what));
}

// Rewrites a size field only when it is wrong, so that a repaired file is
// not written again at every inspection.
void writeSize(FileOps& ops, int fd, qint64 offset, quint32 expected, bool& wrote) {
    char current[4];
    readExactly(ops, fd, offset, current, sizeof current, "size field beyond the end");
    if (qFromLittleEndian<quint32>(current) == expected)
        return;
    char bytes[4];
    // WAV sizes are little-endian whatever the machine's own byte order is.
    qToLittleEndian(expected, bytes);
    wrote = true;
    if (!writeAt(ops, fd, offset, bytes, sizeof bytes))
        throw MeetingTrackFileError::ioFailed(u"write"_s, errno);
}

// An atom header is a 4-byte size followed by a 4-byte type.
bool atomTypeIs(const char* header, const char* type) { return std::memcmp(header + 4, type, 4) == 0; }

} // namespace

MeetingTrackFileError::MeetingTrackFileError(Kind kind, QString code, QString userText, QString logDetail,
                                             int errorNumber)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind), m_errorNumber(errorNumber) {
    setKindIndex(int(kind));
}

MeetingTrackFileError MeetingTrackFileError::corruptFile(const QString& reason) {
    return MeetingTrackFileError(Kind::corruptFile, u"meeting_track_file_corrupt"_s,
                                 u"The audio file is damaged and cannot be read."_s,
                                 u"corrupt wav header: "_s + reason, 0);
}

MeetingTrackFileError MeetingTrackFileError::ioFailed(const QString& call, int errorNumber) {
    return MeetingTrackFileError(Kind::ioFailed, u"meeting_track_file_io_failed"_s,
                                 u"The audio file could not be read or written."_s,
                                 call + u" failed: "_s + errnoName(errorNumber), errorNumber);
}

bool isRegularNonSymlinkFile(const QString& path, FileOps& ops) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ops.lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void repairWAVHeader(const QString& path, FileOps& ops) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (ops.lstat(native.constData(), &info) != 0)
        throw MeetingTrackFileError::ioFailed(u"lstat"_s, errno);
    if (!S_ISREG(info.st_mode))
        throw MeetingTrackFileError::corruptFile(u"not a regular file"_s);
    // Without following a link, so a file swapped for one after the check
    // is refused rather than another file written.
    OpenFile file(ops, ops.open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.fd() < 0)
        throw MeetingTrackFileError::ioFailed(u"open"_s, errno);
    // The path may name another file since the `lstat`, so type and size are taken again from the
    // descriptor that will be written.
    if (ops.fstat(file.fd(), &info) != 0)
        throw MeetingTrackFileError::ioFailed(u"fstat"_s, errno);
    if (!S_ISREG(info.st_mode))
        throw MeetingTrackFileError::corruptFile(u"not a regular file"_s);
    const qint64 fileSize = info.st_size;
    // The upper bound also keeps both casts to quint32 below from wrapping.
    if (fileSize < kMinimumMeetingTrackBytes || fileSize > kLargestRepairableWavBytes)
        throw MeetingTrackFileError::corruptFile(u"size out of range"_s);

    char riff[12];
    readExactly(ops, file.fd(), 0, riff, sizeof riff, "short RIFF header");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw MeetingTrackFileError::corruptFile(u"no RIFF/WAVE header"_s);

    std::optional<qint64> dataOffset;
    qint64 offset = 12;
    // Goes on only while a whole 8-byte chunk header fits in the file.
    while (fileSize >= offset + 8) {
        char header[8];
        readExactly(ops, file.fd(), offset, header, sizeof header, "short chunk header");
        if (std::memcmp(header, "data", 4) == 0) {
            dataOffset = offset;
            break;
        }
        // Widened to 64 bits so that adding a size near 4 GiB to the offset cannot wrap.
        const qint64 size = qFromLittleEndian<quint32>(header + 4);
        // Chunks are padded to an even length: one of 7 bytes at offset 12 puts the next at 12 + 8
        // + 7 + 1 = 28. A size that leads past the end stops the walk, and the file is refused for
        // having no data chunk.
        offset += 8 + size + (size & 1);
    }
    if (!dataOffset)
        throw MeetingTrackFileError::corruptFile(u"no data chunk"_s);
    // With the data header at 36 in a file of 1044 bytes, the payload is 1044 - 44 = 1000. The
    // chunk's declared size plays no part.
    const qint64 payload = fileSize - (*dataOffset + 8);
    if (payload < 1)
        throw MeetingTrackFileError::corruptFile(u"data chunk without audio"_s);

    bool wrote = false;
    // The RIFF size leaves out its own 8-byte header, so 1044 bytes on disk give 1036. All checks
    // come before this line, so a refused file is left unchanged.
    writeSize(ops, file.fd(), 4, quint32(fileSize - 8), wrote);
    writeSize(ops, file.fd(), *dataOffset + 4, quint32(payload), wrote);
    if (wrote && ops.fsync(file.fd()) != 0)
        throw MeetingTrackFileError::ioFailed(u"fsync"_s, errno);
    // Closed by hand because the destructor ignores a failed close, which can be the first sign of
    // a failed write.
    if (!file.close())
        throw MeetingTrackFileError::ioFailed(u"close"_s, errno);
}

bool isFinalizedMP4(const QString& path, qint64 fileSize, FileOps& ops) {
    // Two atoms are needed and each has a header of at least 8 bytes, so fewer than 16 bytes
    // cannot hold both.
    if (fileSize <= 15)
        return false;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer if the path has become a FIFO.
    OpenFile file(ops, ops.open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.fd() < 0)
        return false;
    bool movie = false;
    bool media = false;
    qint64 offset = 0;
    // Subtracting from `fileSize`, here and in the size check below, avoids the overflow that
    // adding a huge atom size to the offset could cause.
    while (offset <= fileSize - 8) {
        char header[16];
        const qint64 got = readAtMost(ops, file.fd(), offset, header, sizeof header);
        // The last atom may have fewer than 16 bytes left, so a short read is accepted as long as
        // the basic 8-byte header is there.
        if (got < 8)
            return false;
        const quint32 declared = qFromBigEndian<quint32>(header);
        qint64 atomSize = 0;
        qint64 headerSize = 8;
        // A size of 1 means that the real size is the 64-bit number after the type, which makes
        // the header 16 bytes long.
        if (declared == 1) {
            if (got < 16)
                return false;
            const quint64 large = qFromBigEndian<quint64>(header + 8);
            if (large <= 15)
                return false;
            // Larger than any file can be, so past its end.
            if (large > quint64(std::numeric_limits<qint64>::max()))
                return false;
            atomSize = qint64(large);
            headerSize = 16;
        } else if (declared == 0) {
            // A size of 0 means that the atom runs to the end of the file, so the walk ends after
            // it.
            atomSize = fileSize - offset;
            if (atomSize <= 7)
                return false;
        } else {
            if (declared <= 7)
                return false;
            atomSize = declared;
        }
        // An atom reaching past the end was cut short: an "mdat" of 1000 bytes at offset 32 in a
        // file of 500 has only 468 left.
        if (atomSize > fileSize - offset)
            return false;
        if (atomTypeIs(header, "moov"))
            movie = true;
        else if (atomTypeIs(header, "mdat") && atomSize > headerSize)
            media = true;
        // The two may come in either order. Atoms after the second one found are not looked at.
        if (movie && media)
            return true;
        // The checks above leave at least 8 bytes in each atom, so every round moves forward and
        // the walk must end.
        offset += atomSize;
    }
    return false;
}

std::optional<MeetingTrackInfo> inspectMeetingTrackFile(const QString& path, bool repairWavHeader, FileOps& ops,
                                                        const AudioFileProbe& probe) {
    // Refuses links before the probe sees the path, since the probe is given only a name and not
    // an open descriptor.
    if (!isRegularNonSymlinkFile(path, ops))
        return std::nullopt;
    // Lowercased so that "WAV" and "M4A" get the same treatment. The extension alone decides which
    // format check runs; other extensions go straight to the probe.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (repairWavHeader && extension == u"wav") {
        try {
            repairWAVHeader(path, ops);
        } catch (const MeetingTrackFileError&) {
            return std::nullopt;
        }
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Looked at again after the repair, so that the type and byte count are those of the path as
    // it stands now.
    if (ops.lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const qint64 byteCount = info.st_size;
    if (byteCount < kMinimumMeetingTrackBytes)
        return std::nullopt;
    // Comes before the probe, so a recording that lacks its index is turned away without being
    // opened as audio.
    if (extension == u"m4a" && !isFinalizedMP4(path, byteCount, ops))
        return std::nullopt;
    const std::optional<AudioFileLength> length = probe.length(path);
    // A probe may answer with zero frames, which is no track here. The negated comparison also
    // catches a NaN rate.
    if (!length || length->frameCount <= 0 || !(length->sampleRate > 0) || !std::isfinite(length->sampleRate))
        return std::nullopt;
    const double duration = double(length->frameCount) / length->sampleRate;
    // Finite inputs can still divide to infinity when the rate is extremely small.
    if (!(duration > 0) || !std::isfinite(duration))
        return std::nullopt;
    return MeetingTrackInfo{byteCount, duration, length->frameCount, length->sampleRate};
}

// Changes nothing in the file and ignores the declared data size, so a stale header that was never
// repaired still gives the full count.
std::optional<qint64> wavFileSampleFrameCount(const QString& path, FileOps& ops) {
    const QByteArray native = QFile::encodeName(path);
    OpenFile file(ops, ops.open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.fd() < 0)
        return std::nullopt;
    struct stat info {};
    if (ops.fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const qint64 fileSize = info.st_size;
    char riff[12];
    if (readAtMost(ops, file.fd(), 0, riff, sizeof riff) != qint64(sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    quint16 blockAlign = 0;
    qint64 offset = 12;
    while (fileSize >= offset + 8) {
        char header[8];
        if (readAtMost(ops, file.fd(), offset, header, sizeof header) != qint64(sizeof header))
            return std::nullopt;
        const qint64 size = qFromLittleEndian<quint32>(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // The block size follows the format tag, channels, rate and byte rate.
            char format[14];
            // The block size is the last of these 14 bytes, at offset 12; a shorter chunk cannot
            // contain it.
            if (size < qint64(sizeof format)
                || readAtMost(ops, file.fd(), offset + 8, format, sizeof format) != qint64(sizeof format))
                return std::nullopt;
            blockAlign = qFromLittleEndian<quint16>(format + 12);
        } else if (std::memcmp(header, "data", 4) == 0) {
            // Also reached when no "fmt " chunk came first, as the block size is then still 0.
            if (blockAlign == 0)
                return std::nullopt;
            // With the data header at 36, 1046 bytes on disk and blocks of 4, 1002 / 4 gives 250
            // frames; the 2 bytes of an unfinished frame are dropped. A file that ends right after
            // the header gives 0, not none.
            return (fileSize - (offset + 8)) / blockAlign;
        }
        offset += 8 + size + (size & 1);
    }
    return std::nullopt;
}
