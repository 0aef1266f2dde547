/*
 * Keeps a copy of the command-line helper up to date and points the user's commands at it.
 * syncHelperCopy finds the shipped helper and replaces the copy when the two differ; install links
 * the command names to that copy, so the copy has to exist first. Both build the new entry under a
 * temporary name in the same folder and rename it into place, which leaves the old one usable
 * until then. Sync failures derived from Error end in the log, while install throws when the main
 * command cannot be linked.
 */
#include "api/SymlinkLocalAPIHelperInstaller.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/Redaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLogTag = u"LocalAPI"_s;

QString folderOf(const QString& path) { return QFileInfo(path).path(); }

// A name beside `path` that no other writer picks: hidden, and never the
// final name, so a half-written file is never taken for the real one.
QString temporaryBeside(const QString& path) {
    // The number is padded to eight hex digits: 0x1a2b for a file named murmurscribe gives
    // ".murmurscribe.00001a2b.tmp". Staying in the same folder lets the later rename work, as
    // rename cannot cross file systems.
    const QString suffix = QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
    return u"%1/.%2.%3.tmp"_s.arg(folderOf(path), QFileInfo(path).fileName(), suffix);
}

// Takes errno as the failed call left it, so any cleanup in between has to save and restore it.
[[noreturn]] void failPosix(QStringView operation, const QString& path) { throw PosixError(errno, operation, path); }

bool sameFile(const struct stat& a, const struct stat& b) {
    // Contents are not compared: equal size and equal modification time, down to the nanosecond,
    // count as the same file.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

QByteArray readWhole(FileOps& files, const QString& path) {
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        failPosix(u"open", path);
    QByteArray data;
    const int failed = readToEnd(files, fd, data);
    files.close(fd);
    if (failed != 0) {
        errno = failed;
        failPosix(u"read", path);
    }
    return data;
}

// Writes the shipped helper's bytes to a temporary beside the copy with its
// mode and modification time, so the next launch finds both equal and the
// copy runs; then renames it over the copy.
void replaceCopy(FileOps& files, const QString& source, const struct stat& sourceInfo, const QString& copy) {
    const QByteArray bytes = readWhole(files, source);
    const QString temporary = temporaryBeside(copy);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // O_EXCL fails on an existing name instead of writing into it, and 0700 keeps the file private
    // until fchmod gives it the helper's mode.
    int fd = files.open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        failPosix(u"open", temporary);
    // Closes the descriptor if it is still open, removes the temporary and throws with the errno
    // of the failed step, which the cleanup calls could overwrite.
    const auto fail = [&](QStringView operation) {
        const int saved = errno;
        if (fd >= 0)
            files.close(fd);
        files.unlink(temporaryName.constData());
        errno = saved;
        failPosix(operation, temporary);
    };
    qsizetype written = 0;
    // write may take fewer bytes than asked, so each round goes on from the count so far. An
    // interrupted call is retried; a return of zero sets no errno and is reported as EIO.
    while (written < bytes.size()) {
        const ssize_t n = files.write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            fail(u"write");
        }
        written += n;
    }
    // Mode and times come after the last write, because writing would move the modification time
    // on and the next sync would see a difference.
    if (files.fchmod(fd, sourceInfo.st_mode & 07777) != 0)
        fail(u"fchmod");
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (::futimens(fd, times) != 0)
        fail(u"futimens");
    // The data is flushed before the rename, so that a crash does not leave the final name on a
    // file with missing contents.
    if (files.fsync(fd) != 0)
        fail(u"fsync");
    const int closed = files.close(fd);
    // Cleared before the check so that fail does not close the same number twice; on Linux an
    // interrupted close has already released it.
    fd = -1;
    if (closed != 0 && errno != EINTR)
        fail(u"close");
    if (files.rename(temporaryName.constData(), QFile::encodeName(copy).constData()) != 0)
        fail(u"rename");
    fsyncDirectory(folderOf(copy), files);
}

std::optional<QString> linkTarget(const QString& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer counts as a failure.
    if (length < 0 || static_cast<size_t>(length) >= sizeof target)
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, length));
}

bool existsFollowingLinks(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Makes `path` a symbolic link to `target`, replacing what is there in one
// rename so the command never goes missing in between.
bool linkReplacing(const QString& path, const QString& target) {
    const QByteArray temporary = QFile::encodeName(temporaryBeside(path));
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0)
        return false;
    // symlink cannot replace an existing name but rename can. It fails when the path is a folder,
    // and then only the temporary link is removed.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(temporary.constData());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

SymlinkLocalAPIHelperInstaller::SymlinkLocalAPIHelperInstaller(Paths paths) : m_paths(std::move(paths)) {}

SymlinkLocalAPIHelperInstaller::Paths SymlinkLocalAPIHelperInstaller::pathsForApplication() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    return Paths{
        {programFolder + u"/murmurscribe-cli"_s,
         QDir::cleanPath(programFolder + u"/../libexec/murmurscribe/murmurscribe-cli"_s)},
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Murmurscribe/bin/murmurscribe"_s,
        LocalAPICommandLinks::forHome(QDir::homePath()),
    };
}

std::optional<QString> SymlinkLocalAPIHelperInstaller::shippedHelperPath(const Paths& paths) {
    for (const QString& candidate : paths.shippedHelperCandidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return std::nullopt;
}

void SymlinkLocalAPIHelperInstaller::syncHelperCopy(const Paths& paths, FileOps& files) {
    const std::optional<QString> source = shippedHelperPath(paths);
    // With no shipped helper, an existing copy stays as it is.
    if (!source)
        return;
    const QString& copy = paths.installedHelperPath;
    try {
        if (!QDir().mkpath(folderOf(copy)))
            failPosix(u"mkdir", folderOf(copy));
        struct stat sourceInfo {};
        if (files.stat(QFile::encodeName(*source).constData(), &sourceInfo) != 0)
            failPosix(u"stat", *source);
        struct stat copyInfo {};
        // A missing copy goes on to be written; any other stat failure ends the sync.
        if (files.stat(QFile::encodeName(copy).constData(), &copyInfo) == 0) {
            if (sameFile(sourceInfo, copyInfo))
                return;
        } else if (errno != ENOENT) {
            failPosix(u"stat", copy);
        }
        replaceCopy(files, *source, sourceInfo, copy);
        logLine(kLogTag, u"CLI helper synced to "_s + redactedPath(copy));
    } catch (const Error& error) {
        logLine(kLogTag, u"CLI helper sync failed: "_s + error.logDetail());
    }
}

LocalAPIHelperInstaller::InstallOutcome SymlinkLocalAPIHelperInstaller::install() {
    const QString& copy = m_paths.installedHelperPath;
    const LocalAPICommandLinks& links = m_paths.links;
    if (!QFileInfo(copy).isFile())
        throw InstallError(u"helper missing — rebuild/update the app"_s, false);
    if (!QDir().mkpath(folderOf(links.fullCommandPath)))
        throw InstallError(u"cannot create %1"_s.arg(redactedPath(folderOf(links.fullCommandPath))), false);
    if (!linkReplacing(links.fullCommandPath, copy))
        throw InstallError(PosixError(errno, u"symlink", links.fullCommandPath).logDetail(), false);
    // The alias is made only where nothing answers to the name; a dangling
    // link counts as nothing. Its failure never fails the install.
    if (!existsFollowingLinks(links.shortAliasPath))
        linkReplacing(links.shortAliasPath, copy);

    // Reads the link back and compares the text exactly, so a link reaching the same file by
    // another path does not count.
    if (linkTarget(links.fullCommandPath) != copy)
        throw InstallError(u"%1 was not linked to the helper"_s.arg(redactedPath(links.fullCommandPath)), false);
    InstallOutcome outcome;
    outcome.linkedPaths.append(links.fullCommandPath);
    // An alias left by an earlier install counts as linked too. One that leads to something else
    // is reported as taken, and one that is absent or dangling is reported as neither.
    if (linkTarget(links.shortAliasPath) == copy)
        outcome.linkedPaths.append(links.shortAliasPath);
    else
        outcome.mqSkippedBecauseTaken = existsFollowingLinks(links.shortAliasPath);

    QStringList logged;
    for (const QString& path : std::as_const(outcome.linkedPaths))
        logged.append(redactedPath(path));
    logLine(kLogTag, u"CLI installed: "_s + logged.join(u", "_s) +
                         (outcome.mqSkippedBecauseTaken ? u" (mq skipped: name taken)"_s : QString()));
    return outcome;
}
