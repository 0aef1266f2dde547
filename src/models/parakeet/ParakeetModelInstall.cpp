/*
 * Installs a model folder by copying it to a staging folder beside the target, checking the copy
 * there and only then renaming it into place, so the target path does not show a half-copied
 * model. Errors from the file calls travel as exceptions; the install removes its staging folder
 * and passes them on. The commit prefers a single atomic rename and falls back to two renames
 * where a swap is not supported. No lock is taken here.
 */
#include "models/parakeet/ParakeetModelInstall.h"

#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PathParts.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "models/CoreMLErrorFacts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kCopyChunkBytes = 1048576;


// Copies the content and permission bits of one file; the destination must not exist yet.
void copyFile(FileOps& files, const QString& from, const QString& to, mode_t mode) {
    FileOpsDescriptor in{files, files.open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC, 0)};
    if (in.fd < 0)
        throw PosixError(errno, u"open", from);
    // O_EXCL makes an existing destination an error, so nothing is overwritten. The mask keeps
    // only the permission bits: 0100644 from stat becomes 0644, and set-user-ID bits are dropped.
    FileOpsDescriptor out{files, files.open(QFile::encodeName(to).constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0777)};
    if (out.fd < 0)
        throw PosixError(errno, u"open", to);
    QByteArray buffer(kCopyChunkBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = files.read(in.fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw PosixError(errno, u"read", from);
        if (got == 0)
            break;
        // Writes `got` bytes, not the buffer's size, as a read may be short: 2500000 bytes can
        // arrive as 1048576, 1048576 and 402848.
        writeFully(files, out.fd, buffer.constData(), got, to);
    }
    // A model file that is committed must not come back empty after a power
    // loss; the receipt-less first check could not tell.
    if (files.fsync(out.fd) != 0)
        throw PosixError(errno, u"fsync", to);
    // Closed by hand because close can report a late write error. release() takes the descriptor
    // from its owner first, so it is not closed twice.
    if (files.close(out.release()) != 0)
        throw PosixError(errno, u"close", to);
}

// Links inside the source are followed to regular files only, so the copy
// is self-contained and a link to a folder cannot make it recurse forever.
void copyTree(FileOps& files, const QString& from, const QString& to, bool isRoot) {
    const QByteArray native = QFile::encodeName(from);
    struct stat entry {};
    if (files.lstat(native.constData(), &entry) != 0)
        throw PosixError(errno, u"lstat", from);
    // `entry` describes the path itself and `info` what it leads to; they differ only for a link,
    // and a dangling link fails here.
    struct stat info = entry;
    if (S_ISLNK(entry.st_mode) && files.stat(native.constData(), &info) != 0)
        throw PosixError(errno, u"stat", from);
    if (S_ISDIR(info.st_mode)) {
        // Only the root may be a link to a folder; one further down ends the copy with ELOOP.
        if (S_ISLNK(entry.st_mode) && !isRoot)
            throw PosixError(ELOOP, u"copy", from);
        // Fails when the folder exists, so a copy is not merged into older content. The mode is
        // fixed, as a source folder without write permission would otherwise give a copy that
        // takes no children.
        if (files.mkdir(QFile::encodeName(to).constData(), 0755) != 0)
            throw PosixError(errno, u"mkdir", to);
        const std::optional<std::vector<QByteArray>> names = listFolderNames(files, from);
        // The listing can fail with errno at 0, and an error numbered 0 would read as success, so
        // EIO stands in.
        if (!names)
            throw PosixError(errno ? errno : EIO, u"list", from);
        for (const QByteArray& name : *names) {
            const QString child = QFile::decodeName(name);
            copyTree(files, from + u'/' + child, to + u'/' + child, false);
        }
        return;
    }
    // Pipes, sockets and devices are refused before they are opened; opening a pipe for reading
    // could block.
    if (!S_ISREG(info.st_mode))
        throw PosixError(ENOTSUP, u"copy", from);
    copyFile(files, from, to, info.st_mode);
}

QString codeOf(ParakeetModelInstallError::Kind kind) {
    switch (kind) {
    case ParakeetModelInstallError::Kind::stagedCopyFailedVerification: return u"staged_copy_failed"_s;
    case ParakeetModelInstallError::Kind::commitFailed: return u"commit_failed"_s;
    case ParakeetModelInstallError::Kind::stagedCopyIncomplete: return u"staged_copy_incomplete"_s;
    case ParakeetModelInstallError::Kind::symlinkTargetMissing: return u"symlink_target_missing"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so compiler warnings
    // can point out a kind that was added without a code.
    return {};
}

} // namespace

void copyModelFolder(FileOps& files, const QString& from, const QString& to) { copyTree(files, from, to, true); }

// The code is derived from the kind, so the two cannot disagree. The error number is 0 except from
// commitFailed.
ParakeetModelInstallError::ParakeetModelInstallError(Kind kind, QString userText, QString logCode,
                                                     std::optional<ParakeetIntegrityIssue> issue, int errorNumber)
    : Error(codeOf(kind), std::move(userText), std::move(logCode)), m_kind(kind), m_issue(std::move(issue)),
      m_errorNumber(errorNumber) {
    setKindIndex(static_cast<int>(kind));
}

ParakeetModelInstallError ParakeetModelInstallError::stagedCopyFailedVerification(const ParakeetIntegrityIssue& issue) {
    const QString reason = parakeetIntegrityReasonRawText(issue.reason);
    return {Kind::stagedCopyFailedVerification,
            QCoreApplication::translate("ParakeetModelInstallError", "bundled model failed verification (%1: %2)")
                .arg(issue.path, reason),
            u"staged_copy_failed:%1:%2"_s.arg(issue.path, reason), issue, 0};
}

ParakeetModelInstallError ParakeetModelInstallError::commitFailed(int errorNumber) {
    return {Kind::commitFailed,
            QCoreApplication::translate("ParakeetModelInstallError",
                                        "could not move the verified model into place (errno %1)")
                .arg(errorNumber),
            u"commit_failed:errno=%1"_s.arg(errorNumber), std::nullopt, errorNumber};
}

ParakeetModelInstallError ParakeetModelInstallError::stagedCopyIncomplete() {
    return {Kind::stagedCopyIncomplete,
            QCoreApplication::translate("ParakeetModelInstallError", "bundled model is incomplete"),
            u"staged_copy_incomplete"_s, std::nullopt, 0};
}

ParakeetModelInstallError ParakeetModelInstallError::symlinkTargetMissing() {
    return {Kind::symlinkTargetMissing,
            QCoreApplication::translate("ParakeetModelInstallError",
                                        "the model folder is a link to a location that is not available"),
            u"symlink_target_missing"_s, std::nullopt, 0};
}

// An install error gives its own detail, for example "commit_failed:errno=28"; other exceptions,
// such as a PosixError from the copy, give their domain code.
QString installErrorLogCode(const std::exception& error) {
    if (const auto* install = dynamic_cast<const ParakeetModelInstallError*>(&error))
        return install->logCode();
    return errorDomainCode(error);
}

// Gives back `folder` unchanged when it is not a link or cannot be examined, which includes a
// first install where it does not exist. A link whose target cannot be resolved throws.
QString resolvedSymlinkTarget(FileOps& files, const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (files.lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return folder;
    char resolved[PATH_MAX];
    if (!files.realpath(native.constData(), resolved))
        throw ParakeetModelInstallError::symlinkTargetMissing();
    return QFile::decodeName(resolved);
}

void installModelByStagedCopy(FileOps& files, const QString& target, const QString& stagingPrefix,
                              const QString& source, const std::optional<ParakeetModelManifest>& manifest,
                              ModelIntegrityCheckMode mode, const std::function<bool(const QString&)>& isComplete) {
    // Working on the real folder keeps the user's link in place. It also puts staging next to that
    // folder, on the same file system in the usual case, which rename needs: for a link /a/model
    // to /b/model, staging goes into /b.
    const QString resolvedTarget = resolvedSymlinkTarget(files, target);
    const QString parent = PathParts::parentFolder(resolvedTarget);
    const QByteArray prefix = QFile::encodeName(stagingPrefix);
    // Clears what interrupted installs left behind. The prefix must not be empty or begin the
    // target's own name, or the sweep would take the model too, and installs sharing a parent and
    // prefix must not overlap. An unlistable parent is passed over here.
    if (const auto names = listFolderNames(files, parent)) {
        for (const QByteArray& name : *names) {
            if (name.startsWith(prefix))
                removeFileTree(files, parent + u'/' + QFile::decodeName(name));
        }
    }

    const QString staging = parent + u'/' + stagingPrefix + StoredJson::uuidText(QUuid::createUuid());
    // From here until the commit returns, a failure removes the staging folder and rethrows the
    // same exception, so its type still reaches the caller.
    try {
        copyModelFolder(files, source, staging);
        if (manifest) {
            const std::vector<ParakeetIntegrityIssue> issues =
                verifyModelFiles(files, staging, manifest->files, computeManifestIdentity(manifest->files), mode,
                                 mode != ModelIntegrityCheckMode::quick);
            // Only the first issue is reported, though the check may find several.
            if (!issues.empty())
                throw ParakeetModelInstallError::stagedCopyFailedVerification(issues.front());
        } else if (!isComplete(staging)) {
            // Without a manifest the caller's `isComplete` is the only check, so it must be
            // callable then.
            throw ParakeetModelInstallError::stagedCopyIncomplete();
        }
        commitStagedDirectory(files, staging, resolvedTarget);
    } catch (...) {
        removeFileTree(files, staging);
        throw;
    }
}

// Puts the staged folder at `target`, replacing what is there. Tries a plain move, then a swap,
// then two renames with a backup.
void commitStagedDirectory(FileOps& files, const QString& staged, const QString& target) {
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    if (files.renameNoReplace(from.constData(), to.constData()) == 0)
        return;
    // These two mean that a target exists and has to be replaced; any other error ends the commit.
    if (errno != EEXIST && errno != ENOTEMPTY)
        throw ParakeetModelInstallError::commitFailed(errno);
    if (files.renameExchange(from.constData(), to.constData()) == 0) {
        // After the swap the staged path names the old model, so this removes the old one, not the
        // new.
        removeFileTree(files, staged);
        return;
    }
    // ENOSYS is how a kernel without renameat2 answers.
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOSYS)
        throw ParakeetModelInstallError::commitFailed(errno);

    // The backup's name begins with the staging folder's name, so the next install's sweep also
    // finds one left behind. Between the two renames below the target path is briefly missing.
    const QString backup = PathParts::parentFolder(staged) + u'/' + PathParts::fileNameOf(staged) + u".old"_s;
    const QByteArray old = QFile::encodeName(backup);
    if (files.rename(to.constData(), old.constData()) != 0)
        throw ParakeetModelInstallError::commitFailed(errno);
    if (files.rename(from.constData(), to.constData()) != 0) {
        // Saved before the old model is moved back, since that rename can change errno and the
        // first failure is the one to report.
        const int error = errno;
        files.rename(old.constData(), to.constData());
        throw ParakeetModelInstallError::commitFailed(error);
    }
    // The old model is deleted only once the new one is in place.
    removeFileTree(files, backup);
}
