/*
 * Examines a model file on disk through FileOps, either by reading it or by its size. run opens
 * the file, reads its first block and, if the file is larger than that, its last block, and
 * reports the first step that fails together with what the magic showed.
 * isVirevidModelFileComplete reads no content: it looks up the expected size for the file's name
 * and compares it with what stat reports.
 */
#include "recognition/virevid/VirevidModelFileProbe.h"

#include "core/FileOps.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 0x67676D6C as the file stores it, little-endian.
constexpr unsigned char kGGMLMagic[4] = {0x6C, 0x6D, 0x67, 0x67};

// Repeats only a read that a signal interrupted. A short count is returned as it is, for the
// caller to judge.
ssize_t preadRetrying(FileOps& files, int fd, char* buffer, size_t size, off_t offset) {
    ssize_t got = 0;
    do {
        got = files.pread(fd, buffer, size, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Closes the descriptor on every way out; a failed close of a read-only
// descriptor changes nothing about what was read.
class ReadOnlyDescriptor {
public:
    ReadOnlyDescriptor(FileOps& files, int fd) : m_files(files), m_fd(fd) {}
    ~ReadOnlyDescriptor() { m_files.close(m_fd); }
    ReadOnlyDescriptor(const ReadOnlyDescriptor&) = delete;
    ReadOnlyDescriptor& operator=(const ReadOnlyDescriptor&) = delete;

private:
    FileOps& m_files;
    int m_fd;
};

VirevidModelFileProbe probeOf(VirevidModelFileProbe::Read::Kind kind, int errorNumber,
                              std::optional<bool> magicOK = std::nullopt) {
    return {{kind, errorNumber}, magicOK};
}

} // namespace

QString VirevidModelFileProbe::Read::text() const {
    switch (kind) {
    case Kind::openFailed: return u"open_errno_"_s + QString::number(errorNumber);
    case Kind::readFailed: return u"read_errno_"_s + QString::number(errorNumber);
    case Kind::ok: return u"ok"_s;
    case Kind::shortRead: return u"short"_s;
    }
    return {};
}

VirevidModelFileProbe VirevidModelFileProbe::run(FileOps& files, const QString& path, qint64 byteCount) {
    using Kind = Read::Kind;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = files.open(encoded.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return probeOf(Kind::openFailed, errno);
    // Declared right after the open check so that each later return closes fd. A returned probe is
    // built before this destructor runs, so the close cannot change the errno it carries.
    const ReadOnlyDescriptor closer(files, fd);

    struct stat info {};
    if (files.fstat(fd, &info) != 0)
        return probeOf(Kind::readFailed, errno);
    const qint64 size = info.st_size;
    if (size <= 0)
        return probeOf(Kind::shortRead, 0);

    // A negative byteCount becomes 0; the reads then ask for nothing and the magic stays unknown.
    const qint64 blockSize = std::max<qint64>(byteCount, 0);
    // With blocks of 4,096 bytes, a 1,000-byte file gets one read of 1,000 bytes, and a
    // 10,000-byte file gets a head read at 0 and a tail read at 5,904.
    const qint64 headSize = std::min(size, blockSize);
    QByteArray buffer(static_cast<qsizetype>(blockSize), '\0');
    const ssize_t head = preadRetrying(files, fd, buffer.data(), static_cast<size_t>(headSize), 0);
    if (head < 0)
        return probeOf(Kind::readFailed, errno);

    // Judged before the length check, so a short head of four bytes or more still reports its
    // magic. A wrong magic does not alter the read kind.
    std::optional<bool> magicOK;
    if (head >= 4)
        magicOK = std::memcmp(buffer.constData(), kGGMLMagic, 4) == 0;
    if (head < headSize)
        return probeOf(Kind::shortRead, 0, magicOK);

    // The tail read overwrites the head in buffer, so the magic must have been compared by now.
    // For sizes between one and two blocks the two reads overlap.
    if (blockSize < size) {
        const ssize_t tail =
            preadRetrying(files, fd, buffer.data(), static_cast<size_t>(blockSize), static_cast<off_t>(size - blockSize));
        if (tail < 0)
            return probeOf(Kind::readFailed, errno, magicOK);
        if (tail < blockSize)
            return probeOf(Kind::shortRead, 0, magicOK);
    }
    return probeOf(Kind::ok, 0, magicOK);
}

QString VirevidModelFileProbe::summary() const {
    const QString magic = !magicOK ? u"unknown"_s : (*magicOK ? u"ok"_s : u"bad"_s);
    return u"read="_s + read.text() + u" magic="_s + magic;
}

bool isVirevidModelFileComplete(FileOps& files, VirevidModel model, const QString& path) {
    const std::optional<VirevidModelFormat> format = virevidModelFormatFromModelPath(path);
    if (!format)
        return true;
    const QString expectedName = virevidModelFileName(model, *format);
    const std::vector<VirevidDownloadedModelFile> expected = virevidModelExpectedFiles(model, *format);
    const auto entry = std::find_if(expected.begin(), expected.end(), [&](const VirevidDownloadedModelFile& file) {
        return file.relativePath == expectedName;
    });
    // A recognised name that the expected list lacks also counts as complete.
    if (entry == expected.end())
        return true;
    struct stat info {};
    if (files.stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && static_cast<qint64>(info.st_size) == entry->byteCount;
}
