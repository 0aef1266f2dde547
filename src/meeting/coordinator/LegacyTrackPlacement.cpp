#include "meeting/coordinator/LegacyTrackPlacement.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString standardised(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// A step that failed, described by file names only.
struct PlacementFailure : std::runtime_error {
    explicit PlacementFailure(const QString& text) : std::runtime_error(text.toStdString()), description(text) {}
    QString description;
};

[[noreturn]] void fail(const QString& step, const QString& name, int errorNumber) {
    throw PlacementFailure(step + QStringLiteral(" ") + name + QStringLiteral(": ") + errnoName(errorNumber));
}

bool writeAll(FileOps& ops, int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ops.write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies `from` into a hidden file beside `to`, syncs it and moves it to
// `to` without replacing; the hidden file never outlives a failure.
void copyWithoutReplacing(const QString& from, const QString& to, FileOps& ops) {
    const QByteArray source = QFile::encodeName(from);
    const QString temporary = QFileInfo(to).absolutePath() + QStringLiteral("/.") + fileName(to) +
                              QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) +
                              QStringLiteral(".partial");
    const QByteArray temporaryBytes = QFile::encodeName(temporary);

    const int in = ops.open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (in < 0)
        fail(QStringLiteral("open"), fileName(from), errno);
    struct stat info {};
    if (ops.fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ops.close(in);
        fail(QStringLiteral("inspect"), fileName(from), error);
    }
    const int out = ops.open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ops.close(in);
        fail(QStringLiteral("create"), fileName(temporary), error);
    }
    const auto abandon = [&](const QString& step, const QString& name, int error) {
        ops.close(in);
        ops.close(out);
        ops.unlink(temporaryBytes.constData());
        fail(step, name, error);
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ops.read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            abandon(QStringLiteral("read"), fileName(from), errno);
        if (got == 0)
            break;
        if (!writeAll(ops, out, buffer, got))
            abandon(QStringLiteral("write"), fileName(temporary), errno);
    }
    if (ops.fchmod(out, info.st_mode & 07777) != 0)
        abandon(QStringLiteral("chmod"), fileName(temporary), errno);
    if (ops.fsync(out) != 0)
        abandon(QStringLiteral("sync"), fileName(temporary), errno);
    ops.close(in);
    if (ops.close(out) != 0) {
        const int error = errno;
        ops.unlink(temporaryBytes.constData());
        fail(QStringLiteral("close"), fileName(temporary), error);
    }
    if (ops.renameNoReplace(temporaryBytes.constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        ops.unlink(temporaryBytes.constData());
        fail(QStringLiteral("move to"), fileName(to), error);
    }
}

void move(const QString& from, const QString& to, FileOps& ops) {
    if (ops.renameNoReplace(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        try {
            fsyncDirectory(QFileInfo(to).absolutePath(), ops);
            fsyncDirectory(QFileInfo(from).absolutePath(), ops);
        } catch (const DurableWriteError& error) {
            // The move took place; only its durability is in doubt.
            logLine(u"MeetingCoordinator", QStringLiteral("Placed legacy track ") + fileName(to) +
                                               QStringLiteral(" but could not sync its folder: ") + error.errorName());
        }
        return;
    }
    const int error = errno;
    if (error != EXDEV)
        fail(QStringLiteral("move"), fileName(from) + QStringLiteral(" to ") + fileName(to), error);

    copyWithoutReplacing(from, to, ops);
    try {
        fsyncDirectory(QFileInfo(to).absolutePath(), ops);
    } catch (const DurableWriteError& failure) {
        // The copy must be known durable before the only other one goes.
        ops.unlink(QFile::encodeName(to).constData());
        fail(QStringLiteral("sync folder of"), fileName(to), failure.errorNumber());
    }
    if (ops.unlink(QFile::encodeName(from).constData()) != 0) {
        // Both copies are whole; the session's own is the one used from now on.
        logLine(u"MeetingCoordinator", QStringLiteral("Placed legacy track ") + fileName(to) +
                                           QStringLiteral(" but could not remove ") + fileName(from) +
                                           QStringLiteral(": ") + errnoName(errno));
    }
}

} // namespace

QString placeLegacyTrack(const QString& trackPath, const QString& sessionFolder, const QString& role, FileOps& ops) {
    const QFileInfo track(trackPath);
    if (standardised(track.absolutePath()) == standardised(sessionFolder))
        return trackPath;
    QString extension = track.suffix();
    if (extension.isEmpty())
        extension = role == QStringLiteral("mic") ? QStringLiteral("wav") : QStringLiteral("m4a");
    const QString destination = QDir(sessionFolder).filePath(role + QStringLiteral(".") + extension);
    try {
        move(trackPath, destination, ops);
        return destination;
    } catch (const PlacementFailure& failure) {
        logLine(u"MeetingCoordinator", QStringLiteral("Failed to place legacy ") + role + QStringLiteral(" track: ") +
                                           failure.description);
        return trackPath;
    }
}
