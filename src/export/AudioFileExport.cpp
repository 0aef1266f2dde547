#include "export/AudioFileExport.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr size_t kAudioCopyChunkBytes = 1 << 20;
constexpr int kAudioCopyTemporaryAttempts = 8;

QString audioCopyErrorText(int errorNumber) {
    return qt_error_string(errorNumber);
}

bool audioCopyIsSameFile(const QString& source, const QString& destination, FileOps& files) {
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    if (!canonicalSource.isEmpty() && canonicalSource == QFileInfo(destination).canonicalFilePath())
        return true;
    struct stat sourceInfo {};
    struct stat destinationInfo {};
    if (files.stat(QFile::encodeName(source).constData(), &sourceInfo) != 0 ||
        files.stat(QFile::encodeName(destination).constData(), &destinationInfo) != 0)
        return false;
    return sourceInfo.st_dev == destinationInfo.st_dev && sourceInfo.st_ino == destinationInfo.st_ino;
}

// The name's stem is cut short, so that a destination whose own name is as
// long as a name may be still has room for the temporary's.
QByteArray audioCopyTemporaryPath(const QString& destination) {
    constexpr qsizetype kStemLength = 64;
    const QFileInfo info(destination);
    return QFile::encodeName(info.absolutePath() + u"/."_s + info.fileName().left(kStemLength) + u'.' +
                             QUuid::createUuid().toString(QUuid::Id128).left(12) + u".part"_s);
}

// A destination that is a link is written where the link leads, as a save
// over it replaces what the link names and keeps the link.
QString audioCopyResolvedDestination(const QString& destination) {
    constexpr int kMostLinks = 40;
    QString path = destination;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    return path;
}

// Writes all of `size` bytes, retrying interrupted and short writes; 0 or the errno.
int audioCopyWriteAll(FileOps& files, int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = files.write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? EIO : errno;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

namespace AudioFileExport {

Outcome copyAudioFile(const QString& source, const QString& chosen, FileOps& files) {
    if (audioCopyIsSameFile(source, chosen, files))
        return {Outcome::Kind::ontoSource, {}};
    const QString destination = audioCopyResolvedDestination(chosen);

    const QByteArray sourceBytes = QFile::encodeName(source);
    const QByteArray target = QFile::encodeName(destination);
    const auto failedWith = [](int errorNumber) {
        return Outcome{Outcome::Kind::failed, audioCopyErrorText(errorNumber)};
    };

    const int input = files.open(sourceBytes.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (input < 0)
        return failedWith(errno);

    std::optional<mode_t> mode;
    struct stat existing {};
    if (files.stat(target.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        const int error = errno;
        files.close(input);
        return failedWith(error);
    }

    QByteArray temporary;
    int output = -1;
    for (int attempt = 0; attempt < kAudioCopyTemporaryAttempts && output < 0; ++attempt) {
        temporary = audioCopyTemporaryPath(destination);
        // A new file: the process's umask shapes 0666, as for any program's new file.
        output = files.open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (output < 0 && errno != EEXIST)
            break;
    }
    if (output < 0) {
        const int error = errno;
        files.close(input);
        return failedWith(error);
    }

    // Every failure from here on: both descriptors closed, the temporary gone.
    const auto discard = [&](int error) {
        if (output >= 0)
            files.close(output);
        files.close(input);
        files.unlink(temporary.constData());
        return failedWith(error);
    };

    if (mode && files.fchmod(output, *mode) != 0)
        return discard(errno);
    QByteArray chunk(static_cast<qsizetype>(kAudioCopyChunkBytes), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = files.read(input, chunk.data(), kAudioCopyChunkBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return discard(errno);
        if (got == 0)
            break;
        if (const int error = audioCopyWriteAll(files, output, chunk.constData(), static_cast<size_t>(got)))
            return discard(error);
    }
    if (files.fsync(output) != 0)
        return discard(errno);
    const int closed = files.close(output);
    const int closeError = errno;
    output = -1;
    if (closed != 0 && closeError != EINTR)
        return discard(closeError);
    if (files.rename(temporary.constData(), target.constData()) != 0)
        return discard(errno);
    files.close(input);
    try {
        fsyncDirectory(QFileInfo(destination).absolutePath(), files);
    } catch (...) {
        // The copy is whole and in place; only its folder entry is not yet
        // known to be on disk.
    }
    return {Outcome::Kind::copied, {}};
}

} // namespace AudioFileExport
