/*
 * Decides where a library may live and probes or prepares its folder. Path rules work on
 * standardised text, and the checks that must follow links repeat them on the result of
 * resolvedPath. Refusals are returned as short words, with an empty optional meaning no objection,
 * while the lower-level helpers return error numbers with 0 for success. verifyStoredLibraryPath
 * runs the strictest chain: text rules, existence, resolved path, permissions, then content.
 * System calls go through FileOps, and an errno is read before any cleanup call can overwrite it.
 */
#include "library/storage/location/LibraryPaths.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "library/storage/StorageFailure.h"
#include "library/storage/TranscriptStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kMarkerText =
    "Murmurscribe keeps this library because the library inside the App Store version's container could not be used "
    "(MQ-446). Do not delete while you use this library.\n";

// Folders of the system itself: the kernel's views, devices, runtime
// state, installed software, its configuration and its boot files. Not
// "/var": some systems keep the users' homes below it ("/var/home").
const QString kSystemFolders[] = {u"/proc"_s, u"/sys"_s,   u"/dev"_s,   u"/run"_s,   u"/usr"_s,    u"/etc"_s,
                                  u"/boot"_s, u"/bin"_s,   u"/sbin"_s,  u"/lib"_s,   u"/lib32"_s,  u"/lib64"_s,
                                  u"/libx32"_s};

// The returned bytes are a temporary: constData() on it is valid only until the end of the calling
// expression, so code that needs the name longer keeps the QByteArray.
QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

bool isPermissionErrno(int errorNumber) {
    return errorNumber == EPERM || errorNumber == EACCES;
}

// The step name serves as both code and description, and the system error is attached as the
// underlying cause.
StorageFailure stepFailure(const QString& step, int errorNumber) {
    StorageFailure failure;
    failure.domain = u"file"_s;
    failure.code = step;
    failure.errorNumber = errorNumber;
    failure.description = step;
    failure.underlying = std::make_shared<const StorageFailure>(StorageFailure::posix(errorNumber));
    return failure;
}

// A temporary file beside the target, then a rename; no fsync, as the marker
// only has to be whole, not durable.
std::optional<StorageFailure> writeAtomically(const QString& path, const QByteArray& bytes, FileOps& ops) {
    const QFileInfo target(path);
    // The same folder as the target keeps the rename within one file system, where it replaces the
    // target in one step.
    const QString temporary = target.absolutePath() + u'/' + target.fileName() + u'.'
                              + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0')
                              + u".tmp"_s;
    const QByteArray temporaryName = nativePath(temporary);
    // O_EXCL makes a clash of random names fail instead of overwriting another file.
    const int fd = ops.open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kLibraryFileMode);
    if (fd < 0)
        return stepFailure(u"create_temporary"_s, errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes, so the loop continues from what was accepted.
        const ssize_t step = ops.write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            // A write of zero bytes sets no errno. EIO stands in, which also keeps the loop from
            // spinning.
            const int error = step < 0 ? errno : EIO;
            ops.close(fd);
            ops.unlink(temporaryName.constData());
            return stepFailure(u"write"_s, error);
        }
        written += step;
    }
    // A file system may report a delayed write error only at close, so the target is not replaced
    // until close succeeds.
    if (ops.close(fd) != 0) {
        const int error = errno;
        ops.unlink(temporaryName.constData());
        return stepFailure(u"close_file"_s, error);
    }
    if (ops.rename(temporaryName.constData(), nativePath(path).constData()) != 0) {
        const int error = errno;
        ops.unlink(temporaryName.constData());
        return stepFailure(u"rename"_s, error);
    }
    return std::nullopt;
}

} // namespace

QString standardisedPath(const QString& path) {
    if (path.isEmpty())
        return {};
    // A relative path is taken from the process's current directory. An empty one stays empty
    // instead of becoming that directory.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(path).absolutePath());
}

// realpath fails when the last component does not exist, so the loop moves components into rest
// until a parent resolves. If "/home/al/link" leads to "/data" and "a" is missing there,
// "/home/al/link/a/b" fails twice, then gives "/data" plus "a/b". Any realpath error climbs in
// this way, not only a missing file.
QString resolvedPath(const QString& path, FileOps& ops) {
    const QString cleaned = standardisedPath(path);
    if (cleaned.isEmpty())
        return {};
    QString current = cleaned;
    QStringList rest;
    while (true) {
        char buffer[PATH_MAX];
        if (ops.realpath(nativePath(current).constData(), buffer)) {
            QString resolved = QFile::decodeName(buffer);
            if (!rest.isEmpty())
                resolved += u'/' + rest.join(u'/');
            // Cleaning also removes the double slash that appears when the resolved parent is "/".
            return QDir::cleanPath(resolved);
        }
        // Nothing is left to climb, so the standardised input is the best answer.
        if (current == u"/" || current.isEmpty())
            return cleaned;
        const qsizetype slash = current.lastIndexOf(u'/');
        rest.prepend(current.mid(slash + 1));
        current = slash <= 0 ? u"/"_s : current.left(slash);
    }
}

bool isPathBelow(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = standardisedPath(path);
    const QString f = standardisedPath(folder);
    if (p == f)
        return true;
    // The slash keeps "/home/alice" from counting as below "/home/al". The root already ends in
    // one.
    return p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

bool isInsideLegacyContainerFolder(const QString& path, const QString& containerPath) {
    return isPathBelow(path, containerPath);
}

bool pathExists(const QString& path, FileOps& ops) {
    if (path.isEmpty())
        return false;
    struct stat info {};
    // Any stat error reads as absent, including a dangling link or a parent that may not be
    // searched.
    return ops.stat(nativePath(path).constData(), &info) == 0;
}

bool isDirectory(const QString& path, FileOps& ops) {
    if (path.isEmpty())
        return false;
    struct stat info {};
    return ops.stat(nativePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Works from the path upwards: the recursion stops at the first existing folder, then each level
// is made on the way back. Parents already created stay in place if a deeper one fails.
int createFolderWithParents(const QString& path, FileOps& ops) {
    const QString folder = standardisedPath(path);
    if (folder.isEmpty())
        return ENOENT;
    if (isDirectory(folder, ops))
        return 0;
    // Something other than a folder holds the name, and mkdir could not replace it.
    if (pathExists(folder, ops))
        return ENOTDIR;
    const qsizetype slash = folder.lastIndexOf(u'/');
    // For "/a" the slash is at 0, so the root is never passed on.
    if (slash > 0) {
        if (const int error = createFolderWithParents(folder.left(slash), ops))
            return error;
    }
    if (ops.mkdir(nativePath(folder).constData(), kLibraryFolderMode) != 0
        && !(errno == EEXIST && isDirectory(folder, ops)))
        return errno;
    return 0;
}

// Opens and reads for real instead of asking for permission bits, since a system privacy rule can
// refuse a file whose mode allows it.
int probeLibraryRead(const QString& folder, FileOps& ops) {
    const QString index = standardisedPath(folder) + u'/' + QStringView(TranscriptStorage::messagesFileName).toString();
    if (pathExists(index, ops)) {
        // Non-blocking: a FIFO in the index's place must not hang the probe.
        const int fd = ops.open(nativePath(index).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        char byte = 0;
        ssize_t got = 0;
        do {
            // One byte is enough. An empty index reads 0 bytes and counts as readable.
            got = ops.read(fd, &byte, 1);
        } while (got < 0 && errno == EINTR);
        const int error = got < 0 ? errno : 0;
        ops.close(fd);
        return error;
    }
    const int fd = ops.open(nativePath(standardisedPath(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    ops.close(fd);
    return 0;
}

std::optional<QString> runLibraryWriteCheck(const QString& folder, FileOps& ops) {
    // Only permission errors refuse the folder. A missing folder or a full disk gives another
    // errno and falls through to none.
    if (isPermissionErrno(probeLibraryRead(folder, ops)))
        return u"read_refused"_s;
    const QByteArray check = nativePath(standardisedPath(folder) + u'/' + QStringView(TranscriptStorage::writeCheckFileName).toString());
    // Without O_EXCL, a check file left by an earlier run is reused and does not make the check
    // fail.
    const int fd = ops.open(check.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (isPermissionErrno(errno))
            return u"write_refused"_s;
        return std::nullopt;
    }
    ops.close(fd);
    // The folder has proved writable by now, so a failed removal is only logged.
    if (ops.unlink(check.constData()) != 0)
        logLine(u"Storage", u"⚠️ could not remove the write check file (errno=%1)"_s.arg(errno));
    return std::nullopt;
}

bool writeLegacyFallbackMarker(const QString& folder, FileOps& ops) {
    const QString marker = standardisedPath(folder) + u'/' + QStringView(TranscriptStorage::legacyFallbackMarkerName).toString();
    if (const auto failure = writeAtomically(marker, QByteArray(kMarkerText), ops)) {
        logLine(u"Storage", u"⚠️ could not write the library marker (%1)"_s.arg(storageErrorSummary(*failure)));
        return false;
    }
    return true;
}

QString legacyFallbackLogLine(const std::optional<QString>& reason) {
    // Used when reason is empty or unknown. An empty optional equals none of the words below.
    QString phrase = u"it is not usable"_s;
    if (reason == u"sticky")
        phrase = u"an earlier launch already switched to the default folder (fallback marker present)"_s;
    else if (reason == u"read_refused")
        phrase = u"macOS refuses reading it"_s;
    else if (reason == u"write_refused")
        phrase = u"macOS refuses writing to it"_s;
    return u"[Storage] configured library is inside the App Store build's container and %1 — default folder used "
           u"this launch (MQ-446, reason=%2)"_s.arg(phrase, reason.value_or(u"unknown"_s));
}

QStringList temporaryDirectoryPrefixes(const QString& temporaryPath, FileOps& ops) {
    // Both forms are kept because the temporary folder is often reached through a link, and a path
    // may arrive in either spelling. An empty temporaryPath adds two empty entries, which holds()
    // skips.
    QStringList prefixes{standardisedPath(temporaryPath),
                         temporaryPath.isEmpty() ? QString() : resolvedPath(temporaryPath, ops),
                         u"/tmp"_s,
                         u"/var/tmp"_s,
                         u"/dev/shm"_s};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        prefixes.append(standardisedPath(runtime));
    return prefixes;
}

TemporaryPrefixes temporaryPrefixesSeenFromHome(const QString& temporaryPath, const QString& homePath, FileOps& ops) {
    QStringList homes;
    // With no home the list stays empty, and every temporary folder counts.
    if (!homePath.isEmpty())
        homes = {standardisedPath(homePath), resolvedPath(homePath, ops)};
    return TemporaryPrefixes(temporaryDirectoryPrefixes(temporaryPath, ops), homes);
}

bool TemporaryPrefixes::holds(const QString& path) const {
    const auto folderForm = [](const QString& folder) {
        const QString cleaned = standardisedPath(folder);
        return cleaned.endsWith(u'/') ? cleaned : cleaned + u'/';
    };
    const QString withSlash = path.endsWith(u'/') ? path : path + u'/';
    for (const QString& prefix : prefixes) {
        if (prefix.isEmpty())
            continue;
        const QString temporary = folderForm(prefix);
        if (!withSlash.startsWith(temporary))
            continue;
        // A prefix is waived only when it contains a home and that home contains the path. With
        // the home "/tmp/al", "/tmp" does not count for "/tmp/al/Lib" but does for "/tmp/bob". A
        // temporary folder "/tmp/al/cache" still counts for paths below it, because the home does
        // not lie inside it.
        const bool insideAHomeWithin = std::any_of(homes.cbegin(), homes.cend(), [&](const QString& home) {
            const QString homeFolder = folderForm(home);
            return homeFolder.startsWith(temporary) && withSlash.startsWith(homeFolder);
        });
        if (!insideAHomeWithin)
            return true;
    }
    return false;
}

std::optional<QString> libraryPathRefusal(const QString& path, const TemporaryPrefixes& prefixes) {
    // The added slash lets one comparison cover the folder itself and everything below it, while
    // "/usrdata" does not match "/usr/".
    const QString withSlash = path.endsWith(u'/') ? path : path + u'/';
    if (withSlash.contains(u"/Library/Containers/") || withSlash.contains(u"/Library/Group Containers/"))
        return u"app_container"_s;
    // Containers are tested first, so a container path that also lies in a temporary folder is
    // reported as "app_container".
    if (auto refusal = systemOrTemporaryFolderRefusal(path, prefixes))
        return refusal;
    if (isNestedLibraryFolder(path, QStringView(TranscriptStorage::murmurscribeFolder).toString()))
        return u"nested_library"_s;
    return std::nullopt;
}

std::optional<QString> systemOrTemporaryFolderRefusal(const QString& path, const TemporaryPrefixes& prefixes) {
    const QString withSlash = path.endsWith(u'/') ? path : path + u'/';
    if (withSlash == u"/")
        return u"file_system_root"_s;
    // Must come before the loop, as "/run" is in the list. It also skips the temporary prefixes.
    if (isPathBelow(path, u"/run/media"_s))
        return std::nullopt;
    for (const QString& system : kSystemFolders) {
        if (withSlash.startsWith(system + u'/'))
            return u"system_folder"_s;
    }
    if (prefixes.holds(path))
        return u"temporary_directory"_s;
    return std::nullopt;
}

std::optional<QString> libraryPlaceRefusal(const QString& path, const TemporaryPrefixes& prefixes, FileOps& ops) {
    const QString standardised = standardisedPath(path);
    if (standardised.isEmpty())
        return std::nullopt;
    if (auto refusal = systemOrTemporaryFolderRefusal(standardised, prefixes))
        return refusal;
    // "/proc/self/cwd" or a link in the home folder can lead anywhere.
    const QString resolved = resolvedPath(standardised, ops);
    // The text passed, so only a path that changed needs a second look. A link "/home/al/lib" to
    // "/etc" passes the first test and is a "system_folder" here.
    if (resolved != standardised)
        return systemOrTemporaryFolderRefusal(resolved, prefixes);
    return std::nullopt;
}

std::optional<QString> libraryFolderRefusal(const QString& folder, const TemporaryPrefixes& prefixes, FileOps& ops) {
    const QString standardised = standardisedPath(folder);
    if (!pathExists(standardised, ops))
        return std::nullopt;
    // Unlike verifyStoredLibraryPath, this neither refuses containers and nested folders nor asks
    // for library content, so an empty folder can pass.
    if (auto refusal = libraryPlaceRefusal(standardised, prefixes, ops))
        return refusal;
    if (ops.access(nativePath(standardised).constData(), R_OK | W_OK | X_OK) != 0)
        return u"not_readable_writable"_s;
    return std::nullopt;
}

std::optional<QString> verifyStoredLibraryPath(const QString& candidate, const TemporaryPrefixes& prefixes, FileOps& ops) {
    const QString standardised = standardisedPath(candidate);
    // The text rules run before the disk is touched. An empty candidate ends here as
    // "file_system_root", since adding the slash makes it "/".
    if (auto refusal = libraryPathRefusal(standardised, prefixes))
        return refusal;
    if (!pathExists(standardised, ops))
        return u"missing"_s;
    if (!isDirectory(standardised, ops))
        return u"not_a_directory"_s;
    const QString resolved = resolvedPath(standardised, ops);
    // All the text rules run again on the link's target, so a link into an app container or a
    // nested folder is refused as well.
    if (resolved != standardised) {
        if (auto refusal = libraryPathRefusal(resolved, prefixes))
            return refusal;
    }
    if (ops.access(nativePath(standardised).constData(), R_OK | W_OK | X_OK) != 0)
        return u"not_readable_writable"_s;
    if (!hasLibraryContent(standardised, ops))
        return u"not_a_library"_s;
    return std::nullopt;
}

bool isNestedLibraryFolder(const QString& path, const QString& name) {
    const QStringList parts = standardisedPath(path).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    // With the name "Lib", "/home/al/Lib/lib" is nested, but "/home/al/Lib/old/Lib" is not, as
    // only the last two parts are compared.
    return parts.at(parts.size() - 1).compare(name, Qt::CaseInsensitive) == 0
           && parts.at(parts.size() - 2).compare(name, Qt::CaseInsensitive) == 0;
}

bool hasLibraryContent(const QString& folder, FileOps& ops) {
    const QString base = standardisedPath(folder) + u'/';
    const QString index = base + QStringView(TranscriptStorage::messagesFileName).toString();
    // A folder with the index's name does not count. Either subfolder alone is enough, so a
    // library without its index is still recognised.
    if (pathExists(index, ops) && !isDirectory(index, ops))
        return true;
    return isDirectory(base + QStringView(TranscriptStorage::audioFolder).toString(), ops)
           || isDirectory(base + QStringView(TranscriptStorage::transcriptsFolder).toString(), ops);
}

std::optional<QString> meetingStorageItemPath(const QString& file, const QStringList& meetingRoots, FileOps& ops) {
    const QString resolved = resolvedPath(file, ops);
    if (resolved.isEmpty())
        return std::nullopt;
    const QString parent = QFileInfo(resolved).path();
    // The first matching root decides. With the root "/data/m", "/data/m/x.wav" gives itself and
    // "/data/m/day/x.wav" gives "/data/m/day". A deeper file gives its direct parent, not the
    // folder right below the root. Roots are only standardised while the file is resolved, so they
    // must be passed without links.
    for (const QString& root : meetingRoots) {
        const QString rootPath = standardisedPath(root);
        if (rootPath.isEmpty())
            continue;
        if (parent == rootPath)
            return resolved;
        if (parent.startsWith(rootPath.endsWith(u'/') ? rootPath : rootPath + u'/'))
            return parent;
    }
    return std::nullopt;
}
