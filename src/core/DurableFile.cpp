/*
 * Replaces files by filling a temporary and renaming it to the target, so a reader finds either
 * the old content or the new, never a part. The public write functions are thin forms of
 * writeThroughTemporary, differing in whether they sync, replace, measure the sync or use another
 * folder. System calls on these files go through FileOps, and failures become DurableWriteError
 * built from errno, so errno has to survive any clean-up. Folder syncs come last, after the rename
 * they make durable.
 */
#include "core/DurableFile.h"

#include "core/Clock.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/LinuxFileOps.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = DurableWriteError::Kind;

constexpr int kTemporaryNameAttempts = 16;
// Leaves room for the prefix and suffix within NAME_MAX.
constexpr qsizetype kTemporaryNameStemLength = 64;

// "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d". The result is never empty, so
// it can be opened for fsyncDirectory.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u"."_s;
    return slash == 0 ? u"/"_s : path.left(slash);
}

QString fileNameOf(const QString& path) {
    // Without a slash lastIndexOf gives -1, and the whole path is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Enough for any 32-bit value in hexadecimal; shorter ones are padded, so
// isDurableWriteTemporaryName can count on a fixed width.
constexpr qsizetype kTemporarySuffixDigits = 8;

// Used both to make a temporary's name and to recognise it, so the two cannot drift apart.
QString temporaryNameStem(const QString& targetName) {
    return u'.' + targetName.left(kTemporaryNameStemLength) + u'.';
}

// For "/d/notes.json" and the random value 0x1a2b this gives "/d/.notes.json.00001a2b.tmp". A
// given temporaryFolder has to be on the target's file system, since a rename cannot cross to
// another.
QString temporaryPathFor(const QString& path, const QString& temporaryFolder) {
    const QString suffix = QString::number(QRandomGenerator::global()->generate(), 16)
                               .rightJustified(kTemporarySuffixDigits, u'0');
    QString folder = temporaryFolder.isEmpty() ? folderOf(path) : temporaryFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + temporaryNameStem(fileNameOf(path)) + suffix + u".tmp"_s;
}

} // namespace

bool isDurableWriteTemporaryName(const QString& fileName, const QString& targetName) {
    const QString stem = temporaryNameStem(targetName);
    const QStringView suffix = u".tmp";
    // The exact length is checked first, which also keeps the slice below within the name.
    if (fileName.size() != stem.size() + kTemporarySuffixDigits + suffix.size() || !fileName.startsWith(stem) ||
        !fileName.endsWith(suffix))
        return false;
    const QStringView digits = QStringView(fileName).sliced(stem.size(), kTemporarySuffixDigits);
    // Lower case only, as QString::number writes it.
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

namespace {

// Closes and removes an unfinished temporary, keeping the errno of the
// failure that led here.
void discardTemporary(FileOps& ops, int& fd, const QByteArray& temporary) {
    const int saved = errno;
    if (fd >= 0)
        ops.close(fd);
    // `fd` is the caller's own variable; -1 records that it is closed.
    fd = -1;
    ops.unlink(temporary.constData());
    errno = saved;
}

// The one write path of every form; only the fsyncs and the final rename
// differ.
// The process's file mode creation mask, as the kernel reports it (reading
// it with umask() would have to change it, which other threads could see).
mode_t processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            // "Umask:\t0022" leaves "0022" after the cut and the trim, read as octal 022.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return static_cast<mode_t>(mask & 0777);
        }
    }
    // Taken when the status file cannot be opened or has no readable mask; a new document then
    // gets 0666 & ~022, which is 0644.
    return 022;
}

// `content` writes to the descriptor it is given and returns false with errno set when it fails.
// `clock` and `fileSyncSeconds` may be null. Once the temporary exists, failures up to the rename
// go through `fail`, which removes it and leaves the target as it was.
void writeThroughTemporary(const QString& path, const DurableFileContent& content, FileOps& ops, bool durable, bool replace,
                           const Clock* clock, double* fileSyncSeconds, const QString& temporaryFolder = {},
                           bool documentMode = false) {
    const QByteArray target = QFile::encodeName(path);

    struct stat info {};
    std::optional<mode_t> keptMode;
    if (ops.stat(target.constData(), &info) == 0)
        keptMode = info.st_mode & 07777;
    else if (errno != ENOENT)
        throw DurableWriteError(Kind::inspectTarget, errno, path);

    QByteArray temporary;
    int fd = -1;
    // Only a name already taken is worth another random one; other errors end the loop at once.
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryPathFor(path, temporaryFolder));
        // O_EXCL ensures the file is newly made by this call. With 0600 nobody but the owner can
        // open it while it is filled, and a new target keeps that mode unless documentMode is set.
        fd = ops.open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw DurableWriteError(Kind::createTemporary, errno, path);

    // Call it while errno still holds the failure: discardTemporary keeps it for the exception.
    const auto fail = [&](Kind kind) {
        discardTemporary(ops, fd, temporary);
        throw DurableWriteError(kind, errno, path);
    };

    // Matters for new targets only; an existing one keeps its mode. fchmod ignores the umask, so
    // it is applied by hand.
    if (!keptMode && documentMode)
        keptMode = static_cast<mode_t>(0666 & ~processUmask());
    if (keptMode && ops.fchmod(fd, *keptMode) != 0)
        fail(Kind::setMode);

    if (!content(fd))
        fail(Kind::write);

    // The content has to reach the disk before the rename, or a crash could leave the target's
    // name on an incomplete file.
    if (durable) {
        const double syncStart = clock ? clock->monotonicSeconds() : 0;
        if (ops.fsync(fd) != 0)
            fail(Kind::syncFile);
        if (clock && fileSyncSeconds)
            *fileSyncSeconds = clock->monotonicSeconds() - syncStart;
    }
    // The descriptor is gone even when close reports an error.
    const int closed = ops.close(fd);
    const int closeError = errno;
    // Cleared before `fail` can run, so that the number, which another thread may have been given
    // since, is not closed again.
    fd = -1;
    // EINTR is let pass, as Linux has released the descriptor by then.
    if (closed != 0 && closeError != EINTR) {
        errno = closeError;
        fail(Kind::closeFile);
    }

    const int renamed = replace ? ops.rename(temporary.constData(), target.constData())
                                : ops.renameNoReplace(temporary.constData(), target.constData());
    if (renamed != 0)
        fail(Kind::rename);

    // The rename is a change to the folder, so the folder is synced too, and the temporary's
    // folder when that is another one. An exception from here comes after the rename: the target
    // already has its new content.
    if (durable) {
        fsyncDirectory(folderOf(path), ops);
        if (!temporaryFolder.isEmpty() && temporaryFolder != folderOf(path))
            fsyncDirectory(temporaryFolder, ops);
    }
}

void writeThroughTemporary(const QString& path, const QByteArray& bytes, FileOps& ops, bool durable, bool replace,
                           const Clock* clock, double* fileSyncSeconds, const QString& temporaryFolder = {},
                           bool documentMode = false) {
    writeThroughTemporary(
        path, [&](int fd) { return writeAllTo(ops, fd, bytes.constData(), static_cast<size_t>(bytes.size())); }, ops,
        durable, replace, clock, fileSyncSeconds, temporaryFolder, documentMode);
}

} // namespace

// Goes on after partial writes until all is written; a size of 0 succeeds without a call. On
// false, errno tells the reason.
bool writeAllTo(FileOps& ops, int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ops.write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the exception that callers
            // build from it.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// All or nothing: if the file ends before `length` bytes, the result is nullopt and not a shorter
// array. A length of 0 gives an empty array. For 10 bytes at 100, a first read of 4 is followed by
// one of 6 at 104.
std::optional<QByteArray> readAllAt(FileOps& ops, int fd, qint64 at, qint64 length) {
    if (at < 0 || length < 0)
        return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ops.pread(fd, bytes.data() + done, static_cast<std::size_t>(length - done), at + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

void writeFileDurably(const QString& path, const DurableFileContent& content, FileOps& ops, const Clock& clock,
                      double& fileSyncSeconds) {
    writeThroughTemporary(path, content, ops, true, true, &clock, &fileSyncSeconds);
}

void writeFileAtomically(const QString& path, const DurableFileContent& content, FileOps& ops) {
    // Without the syncs the switch is still whole for readers, but a crash may lose the new
    // content.
    writeThroughTemporary(path, content, ops, false, true, nullptr, nullptr);
}

void writeFileDurably(const QString& path, const QByteArray& bytes) {
    writeFileDurably(path, bytes, LinuxFileOps::shared());
}

void writeFileDurably(const QString& path, const QByteArray& bytes, FileOps& ops) {
    writeThroughTemporary(path, bytes, ops, true, true, nullptr, nullptr);
}

void writeFileDurably(const QString& path, const QByteArray& bytes, FileOps& ops, const Clock& clock,
                      double& fileSyncSeconds) {
    writeThroughTemporary(path, bytes, ops, true, true, &clock, &fileSyncSeconds);
}

void writeDocumentDurably(const QString& path, const QByteArray& bytes, FileOps& ops) {
    writeThroughTemporary(path, bytes, ops, true, true, nullptr, nullptr, {}, true);
}

void writeFileDurablyThrough(const QString& path, const QByteArray& bytes, FileOps& ops,
                             const QString& temporaryFolder) {
    writeThroughTemporary(path, bytes, ops, true, true, nullptr, nullptr, temporaryFolder);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, FileOps& ops) {
    writeThroughTemporary(path, bytes, ops, false, true, nullptr, nullptr);
}

void writeNewFileDurably(const QString& path, const QByteArray& bytes, FileOps& ops) {
    // With replace false the rename refuses an existing target, and the temporary is removed.
    writeThroughTemporary(path, bytes, ops, true, false, nullptr, nullptr);
}

void renameNoReplace(const QString& from, const QString& to) {
    renameNoReplace(from, to, LinuxFileOps::shared());
}

void renameNoReplace(const QString& from, const QString& to, FileOps& ops) {
    if (ops.renameNoReplace(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DurableWriteError(Kind::rename, errno, to);
    const QString toFolder = folderOf(to);
    // The folder that gained the name is synced before the one that lost it; a move within one
    // folder needs a single sync.
    fsyncDirectory(toFolder, ops);
    const QString fromFolder = folderOf(from);
    if (fromFolder != toFolder)
        fsyncDirectory(fromFolder, ops);
}

void fsyncDirectory(const QString& path) {
    fsyncDirectory(path, LinuxFileOps::shared());
}

void fsyncDirectory(const QString& path, FileOps& ops) {
    const int fd = ops.open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        throw DurableWriteError(Kind::syncFolder, errno, path);
    // Some file systems cannot sync a folder at all and say so with EINVAL;
    // there is nothing more to make durable there.
    if (ops.fsync(fd) != 0 && errno != EINVAL) {
        // Saved because close may overwrite errno.
        const int error = errno;
        ops.close(fd);
        throw DurableWriteError(Kind::syncFolder, error, path);
    }
    ops.close(fd);
}
