/*
 * Downloads the two ONNX speaker files, checks them and installs them as one folder with a marker
 * that records each file's path, size and SHA-256. A download runs through transfer, digest check,
 * staging next to the target, marker and commit, and later install checks compare the folder with
 * that marker. Installing, invalidating and sweeping go through withInstallLock, while the
 * read-only queries take no lock. A cancel reaches a running download both through the list of
 * transfers and through a generation counter that the download compares between its steps.
 */
#include "speakers/store/OnnxSpeakerModelStore.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "core/PosixError.h"
#include "core/Redaction.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "models/ModelCatalogue.h"
#include "models/Sha256Hex.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "models/transfer/PublishedFileDigest.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "speakers/store/OnnxSpeakerModelError.h"
#include "speakers/store/SpeakerModelInstallLock.h"
#include "speakers/store/SpeakerModelLastCheck.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kOnnxSpeakerDiarizationTag = u"Diarization";

QByteArray onnxSpeakerEncoded(const QString& path) { return QFile::encodeName(path); }

// The installed paths, sorted as the marker keeps them.
std::vector<QString> onnxSpeakerInstalledPaths() {
    std::vector<QString> paths {OnnxSpeakerModelSpec::segmentationPath(), OnnxSpeakerModelSpec::embeddingPath()};
    // "embedding/" sorts before "segmentation/", the reverse of the spec's order. installFiles
    // compares this list element by element with the staged tree, so the order matters.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Whether the visible regular files below `root` are exactly `expected`
// (relative path to size), with no link anywhere among the visible items;
// hidden items (the marker among them) and everything below them are passed
// over. Takes the files it finds out of `expected`.
bool holdsExactlyVisibleFiles(FileOps& files, const QString& root, const QString& relative,
                              std::map<QString, qint64>& expected) {
    const QString folder = relative.isEmpty() ? root : root + u'/' + relative;
    // A folder that can't be listed counts as a mismatch, not as an empty folder.
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return false;
    for (const QByteArray& name : *names) {
        if (name.startsWith('.'))
            continue;
        // Builds the path in the marker's form: "model.onnx" found in "segmentation" becomes the
        // key "segmentation/model.onnx".
        const QString child = relative.isEmpty() ? QFile::decodeName(name) : relative + u'/' + QFile::decodeName(name);
        struct stat info {};
        // lstat looks at the item itself, so a link is refused even when it leads to a file of the
        // right size.
        if (files.lstat(onnxSpeakerEncoded(root + u'/' + child).constData(), &info) != 0 || S_ISLNK(info.st_mode))
            return false;
        if (S_ISDIR(info.st_mode)) {
            // The subfolder takes its files out of the same map, so the top call sees what the
            // whole walk found.
            if (!holdsExactlyVisibleFiles(files, root, child, expected))
                return false;
        } else {
            const auto found = expected.find(child);
            if (!S_ISREG(info.st_mode) || found == expected.end() ||
                found->second != static_cast<qint64>(info.st_size))
                return false;
            expected.erase(found);
        }
    }
    // Only the top call can tell that a file is missing. When "embedding" has been walked,
    // "segmentation/model.onnx" may rightly still be in the map, so a subfolder reports just that
    // nothing in it was wrong.
    return relative.isEmpty() ? expected.empty() : true;
}

// Copies `from` to the new file `to` and syncs it, for a staging folder on
// another file system than the transfers (a model folder linked onto
// another volume). Throws PosixError; a partial copy is left for the
// caller's removal of the staging folder.
void copyFileSynced(FileOps& files, const QString& from, const QString& to) {
    const int source = files.open(onnxSpeakerEncoded(from).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (source < 0)
        throw PosixError(errno, u"open", from);
    // O_EXCL makes the open fail when the file exists, so the copy never overwrites anything.
    const int target =
        files.open(onnxSpeakerEncoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target < 0) {
        // Saved before close, which may set errno itself.
        const int error = errno;
        files.close(source);
        throw PosixError(error, u"open", to);
    }
    const auto fail = [&](QStringView operation, const QString& path) {
        const int error = errno;
        files.close(source);
        files.close(target);
        throw PosixError(error, operation, path);
    };
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
        const ssize_t got = files.read(source, buffer.data(), buffer.size());
        // A signal interrupted the read before any byte arrived; the same read is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(u"read", from);
        if (got == 0)
            break;
        // write may take fewer bytes than offered. With 1000 bytes read and 600 taken, the next
        // round offers the 400 bytes from offset 600.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = files.write(target, buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                fail(u"write", to);
            written += put;
        }
    }
    // The bytes have to be on the disk before the marker and the commit declare the file
    // installed.
    if (files.fsync(target) != 0)
        fail(u"fsync", to);
    files.close(source);
    // Closing a written file can still report an error, and that fails the copy too. The source
    // was only read, so its result is not looked at.
    if (files.close(target) != 0)
        throw PosixError(errno, u"close", to);
}

// The checked file's size, then its digest; its SHA-256 for the marker.
// Throws fileSizeMismatch, fileChecksumMismatch or the read's PosixError.
QString verifiedSHA256(FileOps& files, const QString& payload, const QString& relativePath, qint64 byteCount,
                       const ModelDigest& digest) {
    // The size comes first because it needs no reading: a file of the wrong length is refused
    // without hashing it.
    struct stat info {};
    if (files.lstat(onnxSpeakerEncoded(payload).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<qint64>(info.st_size) != byteCount)
        throw OnnxSpeakerModelError::fileSizeMismatch(relativePath);
    const QString actual = fileDigestHex(files, payload, digest.algorithm);
    // The expected digest may be written in capitals, so it is lowered before the comparison.
    if (actual != digest.hex.toLower())
        throw OnnxSpeakerModelError::fileChecksumMismatch(relativePath);
    // The marker records SHA-256. A file checked against another algorithm is therefore read a
    // second time; for SHA-256 the first result is reused.
    return digest.algorithm == DigestAlgorithm::sha256 ? actual
                                                       : fileDigestHex(files, payload, DigestAlgorithm::sha256);
}

} // namespace

OnnxSpeakerModelStore::OnnxSpeakerModelStore(FileOps& files, const Clock& clock, QString applicationSupportFolder,
                                             std::optional<OnnxSpeakerModelSpec> spec,
                                             ResumableTransferOptions options)
    : m_files(files), m_clock(clock), m_applicationSupportFolder(std::move(applicationSupportFolder)),
      m_spec(std::move(spec)), m_options(std::move(options)) {}

QString OnnxSpeakerModelStore::modelsDirectory() const {
    return m_applicationSupportFolder + u"/Murmurscribe/Models"_s;
}

QString OnnxSpeakerModelStore::modelFolder() const { return modelsDirectory() + u'/' + kModelFolderName.toString(); }

bool OnnxSpeakerModelStore::hasSource() const { return m_spec.has_value(); }

std::optional<QString> OnnxSpeakerModelStore::resolvedModelFolder() const {
    // realpath follows every link and fails when the folder doesn't exist, so none also stands for
    // "nothing there". The buffer has the PATH_MAX size that realpath requires.
    char resolved[PATH_MAX];
    if (!m_files.realpath(onnxSpeakerEncoded(modelFolder()).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

QString OnnxSpeakerModelStore::segmentationModelPath() const {
    // Without a folder to resolve, the plain path is returned, so callers get a path even before
    // the first install.
    return resolvedModelFolder().value_or(modelFolder()) + u'/' + OnnxSpeakerModelSpec::segmentationPath();
}

QString OnnxSpeakerModelStore::embeddingModelPath() const {
    return resolvedModelFolder().value_or(modelFolder()) + u'/' + OnnxSpeakerModelSpec::embeddingPath();
}

QStringList OnnxSpeakerModelStore::fileNames() const {
    return {OnnxSpeakerModelSpec::kSegmentationFileName.toString(),
            OnnxSpeakerModelSpec::kEmbeddingFileName.toString()};
}

qint64 OnnxSpeakerModelStore::approximateDownloadBytes() const {
    // Both sizes have to be known. With 500 and 0 the sum would pass off one file's size as the
    // whole download, so the fixed estimate is used instead.
    if (m_spec && m_spec->segmentation.byteCount > 0 && m_spec->embedding.byteCount > 0)
        return m_spec->segmentation.byteCount + m_spec->embedding.byteCount;
    return kApproximateDownloadBytes;
}

ResumableModelDownloadArtifact OnnxSpeakerModelStore::artifact(const OnnxSpeakerModelFile& file) const {
    ResumableModelDownloadArtifact artifact;
    // The two files share one version and one transactions folder; the relative path in the
    // identifier is what keeps their transfers apart.
    artifact.identifier = kTransferIdentifierPrefix.toString() + file.relativePath;
    artifact.version = kPublishedDigestTransferVersion.toString();
    artifact.sourceURL = file.source;
    artifact.expectedByteCount = file.byteCount;
    artifact.transactionsRoot = modelsDirectory() + u'/' + kDownloadsFolderName.toString();
    artifact.redirectOrigins = m_spec ? m_spec->redirectOrigins : QList<QUrl>();
    // Without a catalogue digest the artifact goes out unpinned, and downloadAndInstall asks the
    // hub for the digest before it starts the transfer.
    return file.digest ? withPinnedDigest(std::move(artifact), *file.digest) : artifact;
}

void OnnxSpeakerModelStore::cleanUpStaleStaging() {
    try {
        struct stat info {};
        // Taking the install lock creates the models folder. Returning here first keeps a mere
        // cleanup from creating it where no model was ever stored.
        if (m_files.stat(onnxSpeakerEncoded(modelsDirectory()).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        withInstallLock([this] {
            QString resolved;
            try {
                resolved = resolvedSymlinkTarget(m_files, modelFolder());
            } catch (...) {
                return false;
            }
            // Staging folders lie next to the resolved target, where installFiles creates them,
            // which need not be the models folder when the model folder is a link. The returned
            // false has no meaning here; withInstallLock just wants a bool.
            removeSpeakerModelStaging(m_files, PathParts::parentFolder(resolved), kStagingPrefix);
            return false;
        });
    } catch (...) {
        // Never fails: what is left is swept by the next install.
    }
}

// The marker's records when the folder matches them, otherwise an empty list. Only names, kinds
// and sizes are compared; no file is hashed, so changed bytes at an unchanged size go unnoticed
// here.
std::vector<OnnxModelFolderRecord> OnnxSpeakerModelStore::installedRecords() const {
    const std::optional<QString> resolved = resolvedModelFolder();
    if (!resolved)
        return {};
    std::vector<OnnxModelFolderRecord> records = onnxModelFolderMarkedRecords(m_files, *resolved);
    std::map<QString, qint64> recorded;
    // The set exposes duplicates that the count alone would let through: two records for
    // "segmentation/model.onnx" make a count of 2 but a set of one path, which differs from the
    // expected two.
    std::set<QString> paths;
    for (const OnnxModelFolderRecord& record : records) {
        recorded.emplace(record.relativePath, record.byteCount);
        paths.insert(record.relativePath);
    }
    const std::vector<QString> expected = onnxSpeakerInstalledPaths();
    // Exactly the two files: a folder another model left under this name is
    // not ours.
    if (records.size() != expected.size() || paths != std::set<QString>(expected.begin(), expected.end()) ||
        !holdsExactlyVisibleFiles(m_files, *resolved, QString(), recorded))
        return {};
    return records;
}

bool OnnxSpeakerModelStore::isInstalledAndVerified() const { return !installedRecords().empty(); }

std::optional<QString> OnnxSpeakerModelStore::installedFilesIdentity() const {
    std::vector<OnnxModelFolderRecord> records = installedRecords();
    if (records.empty())
        return std::nullopt;
    // Sorting makes the identity independent of the order of the marker's records. QString's <
    // compares character codes, not by locale, so the same files give the same identity on every
    // system.
    std::sort(records.begin(), records.end(), [](const OnnxModelFolderRecord& a, const OnnxModelFolderRecord& b) {
        return a.relativePath < b.relativePath;
    });
    QString lines;
    for (const OnnxModelFolderRecord& record : records)
        lines += record.relativePath + u'\t' + QString::number(record.byteCount) + u'\t' + record.sha256 + u'\n';
    return sha256HexOfText(lines);
}

std::optional<ParakeetIntegrityIssue> OnnxSpeakerModelStore::quickCheck() const {
    const QString folder = resolvedModelFolder().value_or(modelFolder());
    // Starts from the marker's records rather than from isInstalledAndVerified, whose plain false
    // could not name the file that fails.
    std::vector<ParakeetModelManifest::Entry> entries;
    for (const OnnxModelFolderRecord& record : onnxModelFolderMarkedRecords(m_files, folder))
        entries.push_back(ParakeetModelManifest::Entry {record.relativePath, record.byteCount, record.sha256});
    if (entries.empty()) {
        // Nothing vouches for the files: the first one missing, or else the
        // marker.
        for (const QString& path : onnxSpeakerInstalledPaths()) {
            ModelFileStat info;
            if (const int error = fileStatAtPath(m_files, folder + u'/' + path, info); error != 0)
                return ParakeetIntegrityIssue {path, ParakeetIntegrityReason::missing, error};
            if (!info.isRegularFile)
                return ParakeetIntegrityIssue {path, ParakeetIntegrityReason::notRegularFile, 0};
        }
        return ParakeetIntegrityIssue {kOnnxModelFolderMarkerName.toString(), ParakeetIntegrityReason::missing, 0};
    }
    const std::vector<ParakeetIntegrityIssue> issues =
        verifyModelFiles(m_files, folder, entries, QString(), ModelIntegrityCheckMode::quick, false);
    if (issues.empty())
        return std::nullopt;
    // Only the first issue is passed on; one is enough to refuse the folder.
    return issues.front();
}

// Device and inode tell a folder that was replaced from the one seen earlier, although the path is
// the same. A folder that can't be examined gives none.
std::optional<Nemotron3FolderIdentity> OnnxSpeakerModelStore::folderIdentity() const {
    ModelFileStat info;
    if (fileStatAtPath(m_files, modelFolder(), info) != 0)
        return std::nullopt;
    return Nemotron3FolderIdentity {info.device, info.inode};
}

bool OnnxSpeakerModelStore::invalidateInstallIfUnchanged(const std::optional<Nemotron3FolderIdentity>& identity) {
    return withInstallLock([this, &identity] {
        // Read again under the lock, so that no other holder of it can swap the folder between
        // this comparison and the removal of the marker.
        const std::optional<Nemotron3FolderIdentity> now = folderIdentity();
        // None on both sides means there was no folder and still is none, so a reinstall may go
        // ahead. None on one side only means that the folder appeared or vanished meanwhile, which
        // gives false.
        if (!now || !identity)
            return !now && !identity;
        if (*now != *identity)
            return false;
        // Removing the marker alone is enough to make the folder count as not installed; the model
        // files stay until an install replaces them.
        if (const std::optional<QString> resolved = resolvedModelFolder()) {
            // Already gone or not removable: the failed folder is not loaded
            // again either way, since the install check or the load refuses it.
            const QString marker = *resolved + u'/' + kOnnxModelFolderMarkerName.toString();
            m_files.unlink(onnxSpeakerEncoded(marker).constData());
        }
        return true;
    });
}

bool OnnxSpeakerModelStore::withInstallLock(const std::function<bool()>& body) {
    const QString models = modelsDirectory();
    // The lock file lies in the models folder, so the folder has to exist before the lock can be
    // taken.
    if (const int error = createFolderWithParents(m_files, models); error != 0)
        throw PosixError(error, u"mkdir", models);
    // Held by this local until body has returned or thrown. An error from body therefore reaches
    // the caller after the lock is released.
    const SpeakerModelInstallLockHold hold(m_files, models, kLockFileName);
    return body();
}

QCoro::Task<> OnnxSpeakerModelStore::downloadAndInstall(std::function<void(qint64, qint64)> progress,
                                                        std::function<void()> verifying) {
    if (!m_spec)
        throw ModelError::serverUnavailable();
    const OnnxSpeakerModelSpec spec = *m_spec;
    // Remembers the count at the start. If it was 4 and cancelDownloads makes it 5, the next check
    // throws; a download begun after that reads 5 and is not affected.
    const quint64 generation = m_cancelGeneration.load();
    const auto checkNotCancelled = [this, generation] {
        if (m_cancelGeneration.load() != generation)
            throw ResumableModelDownloadError::cancelled();
    };

    struct Fetch {
        OnnxSpeakerModelFile file;
        ResumableModelDownloadArtifact artifact;
        ModelDigest digest;
        std::shared_ptr<ResumableModelDownload> transfer;
        QString payload;
    };
    std::vector<Fetch> fetches;
    // Both are asked first, so that the progress has its real total from
    // its first report on.
    for (const OnnxSpeakerModelFile& file : spec.files()) {
        // A digest from the catalogue is used as it stands. Otherwise the field stays empty until
        // the hub's answer fills it in below.
        Fetch fetch {file, artifact(file), file.digest.value_or(ModelDigest {}), nullptr, QString()};
        if (!file.digest) {
            PublishedFileFacts published;
            QCoro::Task<ResumableModelDownloadArtifact> asking =
                withPublishedDigest(m_files, fetch.artifact, file.byteCount, m_options,
                                    PublishedDigestKinds::largeFileStore, &published);
            // Only a refused digest becomes a store error; other failures of the request reach the
            // caller unchanged.
            try {
                fetch.artifact = co_await std::move(asking);
            } catch (const PublishedDigestError& error) {
                throw OnnxSpeakerModelError::publishedDigestRefused(error.reason());
            }
            // The digest is kept separately for the check after the transfer, while the artifact
            // carries the size.
            fetch.digest = published.digest();
        }
        // No transfer exists yet that cancelAll could stop, so a cancel while the hub is being
        // asked is noticed here.
        checkNotCancelled();
        fetches.push_back(std::move(fetch));
    }
    qint64 total = 0;
    for (const Fetch& fetch : fetches)
        total += fetch.artifact.expectedByteCount;
    if (progress)
        progress(0, total);

    // The bytes of the files already finished. With files of 100 and 400 bytes, 50 bytes into the
    // second are reported as 150 of 500.
    qint64 before = 0;
    for (Fetch& fetch : fetches) {
        // The handler copies the current value of before, so the increase after this transfer
        // can't shift its reports.
        auto handler = [progress, before, total](qint64 written, qint64, qint64) {
            if (progress)
                progress(before + written, total);
        };
        fetch.transfer =
            ResumableModelDownload::make(m_files, m_clock, fetch.artifact, std::move(handler), m_options);
        // Registering comes before the check. A cancel after the registration finds the transfer
        // in the list; one before it has already raised the generation, so the check throws.
        m_transfers.add(fetch.transfer);
        checkNotCancelled();
        // A transfer error leaves the transaction for the next attempt's resume.
        fetch.payload = co_await fetch.transfer->start();
        checkNotCancelled();
        before += fetch.artifact.expectedByteCount;
        // Reports the file's full share, whatever the handler reported last.
        if (progress)
            progress(before, total);
    }

    if (verifying)
        verifying();

    std::vector<CheckedFile> checked;
    for (Fetch& fetch : fetches) {
        // The job owns copies of the values and a plain pointer to the file operations, so it uses
        // nothing from this coroutine's frame while it runs on the pool.
        FileOps* files = &m_files;
        auto verify = [files, payload = fetch.payload, path = fetch.file.relativePath,
                       byteCount = fetch.artifact.expectedByteCount, digest = fetch.digest] {
            return verifiedSHA256(*files, payload, path, byteCount, digest);
        };
        try {
            // The files are checked one after the other. When one is refused, only its own
            // transaction is discarded, and the other file's download is kept for the next
            // attempt.
            const QString sha256 = co_await runOnThreadPool(std::move(verify));
            checked.push_back(CheckedFile {fetch.file.relativePath, fetch.payload, fetch.artifact.expectedByteCount,
                                           sha256});
        } catch (const OnnxSpeakerModelError&) {
            // The file itself is wrong: its next attempt fetches it anew
            // rather than resuming into the same bytes.
            fetch.transfer->discardTransaction();
            throw;
        }
    }

    // The install runs to its end on the pool whatever becomes of the
    // caller: a half-done install is never abandoned under the lock.
    auto install = [this, checked] { installCheckedFiles(checked); };
    co_await runOnThreadPool(std::move(install));
    // Reached only after a successful install; when the install throws, the transactions are not
    // discarded here.
    for (Fetch& fetch : fetches)
        fetch.transfer->discardTransaction();
    logLine(kOnnxSpeakerDiarizationTag, u"ONNX speaker models "_s + fileNames().join(u',') + u" installed → "_s +
                                 redactedPath(modelFolder()));
}

void OnnxSpeakerModelStore::cancelDownloads() {
    // The counter has to rise before the list is cancelled. The other way round, a transfer added
    // between the two steps would miss cancelAll and still pass its check.
    ++m_cancelGeneration;
    m_transfers.cancelAll();
}

void OnnxSpeakerModelStore::installCheckedFiles(const std::vector<CheckedFile>& checked) {
    // The result is always true and is ignored; failures leave as exceptions.
    withInstallLock([this, &checked] {
        installFiles(checked);
        return true;
    });
}

void OnnxSpeakerModelStore::installFiles(const std::vector<CheckedFile>& checked) {
    // When the model folder is a link, the folder it leads to is replaced and the link stays.
    // Staging next to that folder also keeps both on one file system.
    const QString target = resolvedSymlinkTarget(m_files, modelFolder());
    const QString parent = PathParts::parentFolder(target);
    if (const int error = createFolderWithParents(m_files, parent); error != 0)
        throw PosixError(error, u"mkdir", parent);
    // Sweeps before the new staging folder is made, since that one has the same prefix and would
    // be removed as well. Under the lock, what is found here belongs to no install in progress.
    removeSpeakerModelStaging(m_files, parent, kStagingPrefix);
    const QString staging = parent + u'/' + kStagingPrefix.toString() + StoredJson::uuidText(QUuid::createUuid());
    if (m_files.mkdir(onnxSpeakerEncoded(staging).constData(), 0755) != 0)
        throw PosixError(errno, u"mkdir", staging);
    try {
        std::vector<OnnxModelFolderRecord> records;
        for (const CheckedFile& file : checked) {
            const QString staged = staging + u'/' + file.relativePath;
            const QString folder = PathParts::parentFolder(staged);
            if (const int error = createFolderWithParents(m_files, folder); error != 0)
                throw PosixError(error, u"mkdir", folder);
            // A rename moves the payload without copying it, but can't cross file systems and then
            // fails with EXDEV. Only that error leads to the copy; any other ends the install.
            if (m_files.rename(onnxSpeakerEncoded(file.payload).constData(), onnxSpeakerEncoded(staged).constData()) != 0) {
                if (errno != EXDEV)
                    throw PosixError(errno, u"rename", staged);
                copyFileSynced(m_files, file.payload, staged);
            }
            records.push_back(OnnxModelFolderRecord {file.relativePath, file.byteCount, file.sha256});
        }
        // Written once both files are in place and inside the staging folder, so that the commit
        // brings files and marker to the target together.
        writeOnnxModelFolderMarker(m_files, staging, OnnxSpeakerModelSpec::kRevision.toString(), std::move(records));
        // Checks the staged tree before it can replace anything. The comparison is ordered, which
        // is why the expected paths are sorted.
        if (onnxModelFolderFiles(m_files, staging) != onnxSpeakerInstalledPaths())
            throw OnnxSpeakerModelError::installedTreeInvalid();
        commitStagedDirectory(m_files, staging, target);
    } catch (...) {
        // Covers every step since the staging folder was made, a failing commit included. The
        // original error goes on to the caller after the removal.
        removeFileTree(m_files, staging);
        throw;
    }
}

QString OnnxSpeakerModelStore::statusLine(const SpeakerModelLastCheck& lastCheck) const {
    // One read decides both the installed word and the identity field, so the two can't contradict
    // each other. Of the 64 hex digits, the line shows the first 12.
    const std::optional<QString> identity = installedFilesIdentity();
    return (identity ? u"installed"_s : u"not_installed"_s) + u" files="_s + fileNames().join(u',') +
           u" identity="_s + (identity ? identity->left(12) : u"none"_s) + u" units=cpu last_check="_s +
           lastCheck.value();
}
