/*
 * Installs the speaker model and later decides whether the installed folder can be used. A
 * download hands its archive to the thread pool, where it is checked, unpacked into a staging
 * folder beside the target, checked again file by file, marked and moved into place. Later looks
 * compare the marker with the wanted build and walk the tree for names and sizes, without hashing
 * the files again. Work that changes the staging folders runs under the install lock, which
 * callers of installArchive must already hold.
 */
#include "speakers/store/Nemotron3ModelStore.h"

#include "core/DurableFile.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "core/PosixError.h"
#include "core/Redaction.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "models/ArchiveExtraction.h"
#include "models/ModelDigest.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "speakers/store/Nemotron3ModelError.h"
#include "speakers/store/SpeakerModelInstallLock.h"
#include "speakers/store/SpeakerModelLastCheck.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDiarizationTag = u"Diarization";
// A marker is four short values; anything longer is not one.
constexpr off_t kMarkerReadLimit = 64 * 1024;

QByteArray nemotron3Encoded(const QString& path) { return QFile::encodeName(path); }

// The path with every link resolved; none when realpath fails.
std::optional<QString> nemotron3CanonicalPath(FileOps& files, const QString& path) {
    char resolved[PATH_MAX];
    if (!files.realpath(nemotron3Encoded(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

// Walks `folder` below `relative` as a directory enumeration that skips
// hidden items would, calling `visit` with each item's relative path and
// lstat. False when a folder could not be listed.
template <typename Visit>
bool nemotron3WalkTree(FileOps& files, const QString& root, const QString& relative, Visit& visit) {
    // The root call passes an empty `relative`, so children are named "a" and not "/a"; one level
    // down they become "a/b".
    const QString folder = relative.isEmpty() ? root : root + u'/' + relative;
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return false;
    for (const QByteArray& name : *names) {
        // This also skips the verified marker, whose name starts with a dot; otherwise the marker
        // would count as an unexpected file in the tree.
        if (name.startsWith('.'))
            continue;
        const QString childRelative =
            relative.isEmpty() ? QFile::decodeName(name) : relative + u'/' + QFile::decodeName(name);
        const QString path = root + u'/' + childRelative;
        struct stat info {};
        // lstat reports a link as a link, so the visitor sees it and the walk does not descend
        // through it into another folder.
        if (files.lstat(nemotron3Encoded(path).constData(), &info) != 0)
            throw PosixError(errno, u"lstat", path);
        // A folder is visited before its contents. An exception from the visitor ends the whole
        // walk.
        visit(childRelative, path, info);
        if (S_ISDIR(info.st_mode) && !nemotron3WalkTree(files, root, childRelative, visit))
            return false;
    }
    return true;
}

} // namespace

// The 1 is the schema version. Raising it makes markers already on disk unequal, so those folders
// read as not installed.
Nemotron3ModelStore::VerifiedMarker Nemotron3ModelStore::VerifiedMarker::forSpec(const Nemotron3ModelSpec& spec) {
    return VerifiedMarker {1, spec.archiveName, spec.archiveSHA256, spec.manifestIdentity()};
}

QByteArray Nemotron3ModelStore::VerifiedMarker::toJson() const {
    QJsonObject object;
    object.insert(u"schemaVersion"_s, schemaVersion);
    object.insert(u"archiveName"_s, archiveName);
    object.insert(u"archiveSHA256"_s, archiveSHA256);
    object.insert(u"manifestIdentity"_s, manifestIdentity);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Checks shape only: a marker with version 2 parses, and is refused later by the comparison with
// forSpec. Additional keys are ignored.
std::optional<Nemotron3ModelStore::VerifiedMarker> Nemotron3ModelStore::VerifiedMarker::fromJson(
    const QByteArray& json) {
    const std::optional<QJsonObject> parsed = StoredJson::parseObject(json);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    const QJsonValue version = object.value(u"schemaVersion"_s);
    const QJsonValue name = object.value(u"archiveName"_s);
    const QJsonValue digest = object.value(u"archiveSHA256"_s);
    const QJsonValue identity = object.value(u"manifestIdentity"_s);
    if (!version.isDouble() || !name.isString() || !digest.isString() || !identity.isString())
        return std::nullopt;
    // An integer: a fraction or a number beyond 2^53 is no schema version.
    const double number = version.toDouble();
    // Runs before the cast below, because converting a double outside the range of qint64 is
    // undefined. 1.5 fails the first test, since trunc gives 1; 2^53 itself still passes.
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        return std::nullopt;
    return VerifiedMarker {static_cast<qint64>(number), name.toString(), digest.toString(), identity.toString()};
}

Nemotron3ModelStore::Nemotron3ModelStore(FileOps& files, const Clock& clock, QString applicationSupportFolder,
                                         ResumableTransferOptions options)
    : m_files(files), m_clock(clock), m_applicationSupportFolder(std::move(applicationSupportFolder)),
      m_options(std::move(options)) {}

QString Nemotron3ModelStore::modelsDirectory() const { return m_applicationSupportFolder + u"/Murmurscribe/Models"_s; }

QString Nemotron3ModelStore::modelDirectory() const {
    return modelsDirectory() + u'/' + kModelFolderName.toString();
}

// The digest doubles as the version, so a rebuilt archive under an unchanged name still has a
// different version. The downloads folder sits beside the path as given, whereas installArchive
// puts its staging folder beside the resolved one.
ResumableModelDownloadArtifact Nemotron3ModelStore::artifact(const QString& modelFolder,
                                                             const Nemotron3ModelSpec& spec) const {
    ResumableModelDownloadArtifact artifact;
    artifact.identifier = kTransferIdentifier.toString();
    artifact.version = spec.archiveSHA256;
    artifact.sourceURL = spec.archiveURL;
    artifact.expectedByteCount = spec.archiveByteCount;
    artifact.expectedSHA256 = spec.archiveSHA256;
    artifact.transactionsRoot = PathParts::parentFolder(modelFolder) + u'/' + kDownloadsFolderName.toString();
    return artifact;
}

// Goes from cheap to costly: the marker is read and compared first, and the tree is walked only
// when it matches. A file changed without changing its size is not noticed here, as contents are
// hashed only during an install.
bool Nemotron3ModelStore::isInstalledAndVerified(const QString& modelFolder, const Nemotron3ModelSpec& spec) const {
    try {
        const std::optional<QString> resolved = nemotron3CanonicalPath(m_files, modelFolder);
        if (!resolved)
            return false;
        const QString markerPath = *resolved + u'/' + kMarkerFileName.toString();
        FileOpsDescriptor marker {m_files, m_files.open(nemotron3Encoded(markerPath).constData(),
                                                        O_RDONLY | O_CLOEXEC, 0)};
        if (marker.fd < 0)
            return false;
        QByteArray bytes;
        // Asking for one byte more than the limit tells a file of exactly 65536 bytes, which is
        // accepted, from a longer one, which yields 65537 and is refused.
        if (readUpTo(m_files, marker.fd, kMarkerReadLimit + 1, bytes) != 0 || bytes.size() > kMarkerReadLimit)
            return false;
        const std::optional<VerifiedMarker> decoded = VerifiedMarker::fromJson(bytes);
        if (!decoded || *decoded != VerifiedMarker::forSpec(spec))
            return false;
        verifyInstalledTree(*resolved, spec);
        return true;
    } catch (...) {
        return false;
    }
}

// The folder and the spec are taken by value because the coroutine suspends and the caller's
// objects may be gone when it resumes. The pool task copies them again but holds a plain `this`,
// so the store must outlive an install in progress.
QCoro::Task<> Nemotron3ModelStore::downloadAndInstall(QString modelFolder, Nemotron3ModelSpec spec,
                                                      ProgressHandler progress,
                                                      std::function<void()> extractionStarted) {
    auto handler = [progress = std::move(progress)](qint64 written, qint64 expected, qint64) {
        if (progress)
            progress(written, expected);
    };
    const std::shared_ptr<ResumableModelDownload> transfer =
        ResumableModelDownload::make(m_files, m_clock, artifact(modelFolder, spec), std::move(handler), m_options);
    // Registered before it starts, so that cancelDownloads can reach it from its first moment.
    m_transfers.add(transfer);
    // A transfer error leaves the transaction for the next attempt's resume.
    const QString archive = co_await transfer->start();

    if (extractionStarted)
        extractionStarted();

    // The install runs to its end on the pool whatever becomes of the
    // caller: a half-done install is never abandoned under the lock.
    auto install = [this, modelFolder, archive, spec] { installUnderLock(modelFolder, archive, spec); };
    try {
        co_await runOnThreadPool(std::move(install));
    } catch (const Nemotron3ModelError&) {
        // The archive itself is wrong: the next attempt fetches it anew
        // rather than resuming into the same bytes.
        transfer->closePartialFile();
        throw;
    }
    // Reached only after the install has committed. Until then the downloaded archive is still
    // needed, either by the install or by a later attempt that resumes.
    transfer->discardTransaction();
    logLine(kDiarizationTag,
            u"Nemotron 3 model "_s + spec.archiveName + u" installed → "_s + redactedPath(modelFolder));
}

void Nemotron3ModelStore::cancelDownloads() {
    m_transfers.cancelAll();
}

// The size costs one stat, so a truncated archive is refused without reading it through. An
// archive that cannot be examined at all is also reported as a size mismatch.
void Nemotron3ModelStore::verifyArchive(const QString& archive, const Nemotron3ModelSpec& spec) const {
    struct stat info {};
    if (m_files.stat(nemotron3Encoded(archive).constData(), &info) != 0
        || static_cast<qint64>(info.st_size) != spec.archiveByteCount)
        throw Nemotron3ModelError::archiveSizeMismatch();
    // Exact: the pinned digest is lower case, and so is ours.
    if (fileSHA256(archive) != spec.archiveSHA256)
        throw Nemotron3ModelError::archiveChecksumMismatch();
}

QString Nemotron3ModelStore::fileSHA256(const QString& file) const {
    return fileDigestHex(m_files, file, DigestAlgorithm::sha256);
}

// Hashing the archive needs no lock, so it is done first and other users of the install lock do
// not wait for it. A refused archive leaves the models folder untouched, since not even its
// creation has been tried.
void Nemotron3ModelStore::installUnderLock(const QString& modelFolder, const QString& archive,
                                           const Nemotron3ModelSpec& spec) {
    verifyArchive(archive, spec);
    const QString models = PathParts::parentFolder(modelFolder);
    if (const int error = createFolderWithParents(m_files, models); error != 0)
        throw PosixError(error, u"mkdir", models);
    withInstallLock(models, [&] {
        installArchive(modelFolder, archive, spec);
        return true;
    });
}

void Nemotron3ModelStore::installArchive(const QString& modelFolder, const QString& archive,
                                         const Nemotron3ModelSpec& spec) {
    // When the model folder is a symbolic link, the folder it points to is replaced and the link
    // stays.
    const QString target = resolvedSymlinkTarget(m_files, modelFolder);
    const QString parent = PathParts::parentFolder(target);
    if (const int error = createFolderWithParents(m_files, parent); error != 0)
        throw PosixError(error, u"mkdir", parent);
    // Must run under the lock and before this install makes its own staging folder: the sweep goes
    // by prefix alone and would delete that one too.
    removeStaleStagingFolders(parent);
    // A sibling of the target, so the final move stays within one parent folder; the random
    // identifier keeps the name from meeting a leftover that could not be swept.
    const QString staging = parent + u'/' + kStagingPrefix.toString() + StoredJson::uuidText(QUuid::createUuid());
    // Stands outside the try block, so a folder this call did not create is not deleted by the
    // clean-up below.
    if (m_files.mkdir(nemotron3Encoded(staging).constData(), 0755) != 0)
        throw PosixError(errno, u"mkdir", staging);
    try {
        unpackArchive(archive, staging);
        // Names, sizes and links are settled before any hashing, so a wrong file set is refused at
        // little cost. The full hash that follows catches files of the right size with the wrong
        // contents, and only its first issue is reported.
        verifyInstalledTree(staging, spec);
        const std::vector<ParakeetIntegrityIssue> issues =
            verifyModelFiles(m_files, staging, spec.entries, QString(), ModelIntegrityCheckMode::fullHash, false);
        if (!issues.empty())
            throw Nemotron3ModelError::integrityRefused(issues.front());
        // Written after every check has passed and before the move, so the marker vouches only for
        // checked files and arrives at the target together with them.
        writeFileDurably(staging + u'/' + kMarkerFileName.toString(), VerifiedMarker::forSpec(spec).toJson(),
                         m_files);
        commitStagedDirectory(m_files, staging, target);
    } catch (...) {
        // Covers a failure at any step from the unpacking to the move; the original exception is
        // then passed on, so the caller can still tell a bad archive from a disk error.
        removeFileTree(m_files, staging);
        throw;
    }
}

void Nemotron3ModelStore::unpackArchive(const QString& archive, const QString& destination) {
    const int status = runUnzipForExitStatus(m_files, archive, destination);
    if (status != 0)
        throw Nemotron3ModelError::unpackFailed(status);
}

// Two checks together make the match exact: the visitor refuses any file that is not expected, and
// the comparison at the end finds expected files that never turned up. An entry with a path part
// starting with a dot can never be satisfied, because the walk skips it.
void Nemotron3ModelStore::verifyInstalledTree(const QString& folder, const Nemotron3ModelSpec& spec) const {
    const std::optional<QString> canonical = nemotron3CanonicalPath(m_files, folder);
    if (!canonical)
        throw Nemotron3ModelError::installedTreeInvalid();
    // The closing slash matters: without it, "/m/model-old/x" would pass as lying inside
    // "/m/model".
    const QString rootPrefix = *canonical + u'/';
    std::map<QString, qint64> expected;
    // A path listed twice keeps its first size, since emplace does not overwrite.
    for (const ParakeetModelManifest::Entry& entry : spec.entries)
        expected.emplace(entry.path, entry.size);

    std::set<QString> seen;
    auto visit = [&](const QString&, const QString& path, const struct stat& info) {
        if (S_ISLNK(info.st_mode))
            throw Nemotron3ModelError::installedTreeInvalid();
        // Folders end here and are judged only by the files in them, so an additional empty folder
        // does not fail the check.
        if (!S_ISREG(info.st_mode))
            return;
        const std::optional<QString> filePath = nemotron3CanonicalPath(m_files, path);
        if (!filePath || !filePath->startsWith(rootPrefix))
            throw Nemotron3ModelError::installedTreeInvalid();
        // For a root of "/m/model", the file "/m/model/a/b.bin" is looked up as "a/b.bin", the
        // form in which the entries give their paths.
        const QString remainder = filePath->mid(rootPrefix.size());
        const auto found = expected.find(remainder);
        if (found == expected.end() || found->second != static_cast<qint64>(info.st_size))
            throw Nemotron3ModelError::installedTreeInvalid();
        seen.insert(remainder);
    };
    if (!nemotron3WalkTree(m_files, *canonical, QString(), visit))
        throw Nemotron3ModelError::installedTreeInvalid();
    std::set<QString> paths;
    for (const auto& [path, size] : expected)
        paths.insert(path);
    // Everything in `seen` was found in `expected`, so a difference here means a missing file.
    if (seen != paths)
        throw Nemotron3ModelError::installedTreeInvalid();
}

void Nemotron3ModelStore::removeStaleStagingFolders(const QString& folder) {
    removeSpeakerModelStaging(m_files, folder, kStagingPrefix);
}

// Takes the lock so that it cannot sweep away the staging folder of an install running in this
// process.
void Nemotron3ModelStore::cleanUpStaleStaging(const QString& modelFolder) {
    try {
        const QString models = PathParts::parentFolder(modelFolder);
        struct stat info {};
        // Returning here keeps a clean-up from creating the models folder, which withInstallLock
        // would otherwise do.
        if (m_files.stat(nemotron3Encoded(models).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        withInstallLock(models, [&] {
            QString resolved;
            try {
                resolved = resolvedSymlinkTarget(m_files, modelFolder);
            } catch (...) {
                return false;
            }
            removeStaleStagingFolders(PathParts::parentFolder(resolved));
            // The lock body has to return a bool; the value is not used here.
            return false;
        });
    } catch (...) {
        // Never fails: what is left is swept by the next install.
    }
}

// The folder must exist first because the lock file lives in it. The hold is a local object, so it
// lasts until the body has returned or thrown. The body must not call withInstallLock again, nor
// installUnderLock, which takes the same lock.
bool Nemotron3ModelStore::withInstallLock(const QString& folder, const std::function<bool()>& body) {
    if (const int error = createFolderWithParents(m_files, folder); error != 0)
        throw PosixError(error, u"mkdir", folder);
    const SpeakerModelInstallLockHold hold(m_files, folder, kLockFileName);
    return body();
}

void Nemotron3ModelStore::removeVerifiedMarker(const QString& modelFolder) {
    const std::optional<QString> resolved = nemotron3CanonicalPath(m_files, modelFolder);
    if (!resolved)
        throw PosixError(errno, u"realpath", modelFolder);
    const QString marker = *resolved + u'/' + kMarkerFileName.toString();
    if (m_files.unlink(nemotron3Encoded(marker).constData()) != 0)
        throw PosixError(errno, u"unlink", marker);
}

std::optional<Nemotron3FolderIdentity> Nemotron3ModelStore::folderIdentity(const QString& modelFolder) const {
    ModelFileStat info;
    if (fileStatAtPath(m_files, modelFolder, info) != 0)
        return std::nullopt;
    return Nemotron3FolderIdentity {info.device, info.inode};
}

// The caller sets `changed` to false beforehand, as it is only ever set to true here. With {1,
// 500} recorded and {1, 612} found, the folder was replaced: `changed` is set and the new folder
// keeps its marker. Running this as a lock body keeps an install in the same process from swapping
// the folder between the comparison and the deletion.
bool Nemotron3ModelStore::invalidateMarkerIfUnchanged(const QString& modelFolder,
                                                      const std::optional<Nemotron3FolderIdentity>& recorded,
                                                      bool& changed) {
    const std::optional<Nemotron3FolderIdentity> now = folderIdentity(modelFolder);
    // Nothing recorded and nothing there now counts as unchanged, and there is no marker to
    // delete.
    if (!now) {
        if (recorded)
            changed = true;
        return false;
    }
    if (!recorded || *now != *recorded) {
        changed = true;
        return false;
    }
    try {
        removeVerifiedMarker(modelFolder);
    } catch (const std::exception&) {
        // Already gone or not removable: the failed tree is not loaded again
        // either way, since the tree check or the load refuses it.
    }
    return false;
}

QString Nemotron3ModelStore::statusLine(const QString& modelFolder, const SpeakerModelLastCheck& lastCheck) const {
    return statusLine(modelFolder, Nemotron3ModelSpec::current(), lastCheck);
}

// Reads the marker and walks the tree on each call, so it belongs off the main thread. Without a
// spec the line begins "not_installed archive=none manifest=none" and the disk is not touched.
QString Nemotron3ModelStore::statusLine(const QString& modelFolder, const std::optional<Nemotron3ModelSpec>& spec,
                                        const SpeakerModelLastCheck& lastCheck) const {
    const bool installed = spec && isInstalledAndVerified(modelFolder, *spec);
    const QString archive = spec ? spec->archiveName : u"none"_s;
    // Twelve characters are enough to tell builds apart in a log; the marker comparison uses the
    // full digest.
    const QString manifest = spec ? spec->manifestIdentity().left(12) : u"none"_s;
    return (installed ? u"installed"_s : u"not_installed"_s) + u" archive="_s + archive + u" manifest="_s + manifest
        + u" units=all last_check="_s + lastCheck.value();
}
