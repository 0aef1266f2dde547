#include "models/onnx/OnnxModelFolderInstall.h"

#include "core/DurableFile.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"
#include "models/ModelCatalogue.h"
#include "models/Sha256Hex.h"
#include "models/transfer/PublishedFileDigest.h"
#include "recognition/parakeet/model/ParakeetModelInstall.h"
#include "recognition/qwen3model/Qwen3ASR17BModelIntegrity.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Marker = Qwen3ASR17BModelIntegrity::VerifiedInstallMarker;
using VerifiedFile = Qwen3ASR17BModelIntegrity::VerifiedFile;

// Seconds from 1970-01-01 to 2001-01-01, the marker's epoch.
constexpr qint64 kMarkerEpochOffset = 978307200;
constexpr QStringView kIgnoredEntry = u".DS_Store";

std::optional<struct stat> entryAttributes(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

double markerTime(const struct stat& info) {
    return static_cast<double>(static_cast<qint64>(info.st_mtim.tv_sec) - kMarkerEpochOffset) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// The digest over the revision and the file list, so a marker whose list
// was changed by hand is no longer its own.
QString folderListDigest(const QString& revision, const std::vector<VerifiedFile>& recorded) {
    QString text = revision + u'\n';
    for (const VerifiedFile& file : recorded)
        text += u"%1 %2 %3\n"_s.arg(file.sha256).arg(file.byteCount).arg(file.relativePath);
    return sha256HexOfText(text);
}

// Every entry under `folder`, by relative path, with links and folders told
// apart (lstat); false when a listing fails.
bool listTree(FileOps& files, const QString& folder, const QString& prefix, std::set<QString>& regular,
              std::set<QString>& other) {
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return false;
    for (const QByteArray& encodedName : *names) {
        const QString name = QFile::decodeName(encodedName);
        const QString relative = prefix + name;
        const std::optional<struct stat> info = entryAttributes(files, folder + u'/' + name);
        if (!info)
            return false;
        if (S_ISDIR(info->st_mode)) {
            if (!listTree(files, folder + u'/' + name, relative + u'/', regular, other))
                return false;
        } else if (S_ISREG(info->st_mode)) {
            regular.insert(relative);
        } else {
            other.insert(relative);
        }
    }
    return true;
}

// The marker's bytes, through the file layer; none when it cannot be read
// or is larger than any marker of a model folder.
std::optional<QByteArray> markerBytes(FileOps& files, const QString& folder) {
    constexpr off_t kMarkerByteLimit = 1024 * 1024;
    const QByteArray path = QFile::encodeName(folder + u'/' + kOnnxModelFolderMarkerName.toString());
    const int fd = files.open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return std::nullopt;
    const FileOpsDescriptor descriptor(files, fd);
    QByteArray bytes;
    if (readUpTo(files, fd, kMarkerByteLimit + 1, bytes) != 0 || bytes.size() > kMarkerByteLimit)
        return std::nullopt;
    return bytes;
}

std::optional<Marker> installedMarker(FileOps& files, const QString& folder) {
    const std::optional<struct stat> folderInfo = entryAttributes(files, folder);
    if (!folderInfo || !S_ISDIR(folderInfo->st_mode))
        return std::nullopt;
    const std::optional<QByteArray> bytes = markerBytes(files, folder);
    if (!bytes)
        return std::nullopt;
    const std::optional<Marker> marker = Marker::fromJson(*bytes);
    if (!marker || marker->schemaVersion != 2 || marker->files.empty() ||
        marker->artifactMerkleSHA256 != folderListDigest(marker->modelRevision, marker->files))
        return std::nullopt;
    std::set<QString> regular;
    std::set<QString> other;
    if (!listTree(files, folder, QString(), regular, other) || !other.empty())
        return std::nullopt;
    regular.erase(kOnnxModelFolderMarkerName.toString());
    regular.erase(kIgnoredEntry.toString());
    std::set<QString> recorded;
    for (const VerifiedFile& entry : marker->files) {
        if (!recorded.insert(entry.relativePath).second)
            return std::nullopt;
        const std::optional<struct stat> info = entryAttributes(files, folder + u'/' + entry.relativePath);
        if (!info || !S_ISREG(info->st_mode) || static_cast<qint64>(info->st_size) != entry.byteCount ||
            std::abs(markerTime(*info) - entry.modificationTime) >= 0.001)
            return std::nullopt;
    }
    if (recorded != regular)
        return std::nullopt;
    return marker;
}

void writeMarker(FileOps& files, const QString& folder, const QString& revision, std::vector<VerifiedFile> recorded) {
    for (VerifiedFile& entry : recorded) {
        const std::optional<struct stat> info = entryAttributes(files, folder + u'/' + entry.relativePath);
        if (!info || !S_ISREG(info->st_mode) || static_cast<qint64>(info->st_size) != entry.byteCount)
            throw ModelError::verificationFailed(u"staged_file_changed"_s);
        entry.modificationTime = markerTime(*info);
    }
    std::sort(recorded.begin(), recorded.end(),
              [](const VerifiedFile& a, const VerifiedFile& b) { return a.relativePath < b.relativePath; });
    Marker marker;
    marker.schemaVersion = 2;
    marker.modelRevision = revision;
    marker.artifactMerkleSHA256 = folderListDigest(revision, recorded);
    marker.files = std::move(recorded);
    writeFileDurably(folder + u'/' + kOnnxModelFolderMarkerName.toString(), marker.toJson(), files);
}

ResumableModelDownloadArtifact artifactOf(const OnnxModelFolderPlan& plan, const OnnxModelFolderFile& file) {
    ResumableModelDownloadArtifact artifact {plan.identifier + u'-' + file.relativePath,
                                             kPublishedDigestTransferVersion.toString(),
                                             file.source,
                                             file.byteCount,
                                             QString(),
                                             plan.transactionsRoot,
                                             plan.redirectOrigins};
    if (file.digest) {
        // Named by what the source vouches for, so bytes fetched for another
        // digest are never joined to these.
        artifact.version = digestAlgorithmRaw(file.digest->algorithm) + u'-' + file.digest->hex;
        artifact.expectedSHA256 = file.digest->algorithm == DigestAlgorithm::sha256
                                      ? file.digest->hex
                                      : sha256HexOfText(digestAlgorithmRaw(file.digest->algorithm) + u':' +
                                                        file.digest->hex);
    }
    return artifact;
}

} // namespace

namespace {

QCoro::Task<void> stageAndCommit(FileOps& files, const Clock& clock, OnnxModelFolderPlan plan, QString staging,
                                 QString target, ResumableTransferOptions options,
                                 std::function<void(qint64 done, qint64 total)> progress,
                                 std::function<void()> checkStillWanted) {
    if (const int error = createFolderWithParents(files, staging); error != 0)
        throw PosixError(error, u"mkdir", staging);
    // Progress from the transfers' threads reaches the caller's thread
    // through this object, and stops with it.
    const auto relay = std::make_unique<QObject>();
    const QPointer<QObject> relayAlive(relay.get());
    qint64 total = 0;
    for (const OnnxModelFolderFile& file : plan.files)
        total += file.byteCount;
    qint64 done = 0;

    std::vector<VerifiedFile> recorded;
    for (const OnnxModelFolderFile& file : plan.files) {
        ResumableModelDownloadArtifact artifact = artifactOf(plan, file);
        ModelDigest digest = file.digest.value_or(ModelDigest {});
        if (!file.digest) {
            PublishedFileFacts published;
            QCoro::Task<ResumableModelDownloadArtifact> asking =
                withPublishedDigest(files, artifact, file.byteCount, options,
                                    PublishedDigestKinds::largeFileStoreOrGitBlob, &published);
            try {
                artifact = co_await std::move(asking);
            } catch (const PublishedDigestError& error) {
                throw ModelError::verificationFailed(error.reason());
            }
            checkStillWanted();
            digest = published.digest();
            total += file.byteCount == 0 ? published.byteCount : 0;
        }
        const qint64 before = done;
        const std::shared_ptr<ResumableModelDownload> transfer = ResumableModelDownload::make(
            files, clock, artifact,
            [relayAlive, progress, before, total](qint64 written, qint64, qint64) {
                QObject* context = relayAlive.data();
                if (!context || !progress)
                    return;
                QMetaObject::invokeMethod(
                    context, [progress, before, written, total] { progress(before + written, total); },
                    Qt::QueuedConnection);
            },
            options);
        const QString payload = co_await transfer->start();
        checkStillWanted();

        const std::optional<struct stat> info = entryAttributes(files, payload);
        if (!info || static_cast<qint64>(info->st_size) != artifact.expectedByteCount) {
            transfer->closePartialFile();
            throw ModelError::verificationFailed(u"size_differs"_s);
        }
        const DigestAlgorithm algorithm = digest.algorithm;
        auto hash = [&files, payload, algorithm] { return fileDigestHex(files, payload, algorithm); };
        const QString actual = co_await runOnThreadPool(std::move(hash));
        checkStillWanted();
        if (actual != digest.hex.toLower()) {
            transfer->discardTransaction();
            throw ModelError::verificationFailed(u"digest_differs"_s);
        }
        // The marker records every file by its SHA-256; a file vouched for
        // by its git blob name is small, and hashed once more here.
        QString sha256 = actual;
        if (algorithm != DigestAlgorithm::sha256) {
            auto rehash = [&files, payload] { return fileDigestHex(files, payload, DigestAlgorithm::sha256); };
            sha256 = co_await runOnThreadPool(std::move(rehash));
            checkStillWanted();
        }
        const QString staged = staging + u'/' + file.relativePath;
        if (const int error = createFolderWithParents(files, QFileInfo(staged).path()); error != 0)
            throw PosixError(error, u"mkdir", staged);
        if (files.rename(QFile::encodeName(payload).constData(), QFile::encodeName(staged).constData()) != 0)
            throw PosixError(errno, u"rename", staged);
        transfer->discardTransaction();
        recorded.push_back(VerifiedFile {file.relativePath, artifact.expectedByteCount, sha256, 0});
        done += artifact.expectedByteCount;
        if (progress)
            progress(done, total);
    }
    writeMarker(files, staging, plan.revision, std::move(recorded));
    if (!isOnnxModelFolderInstalled(files, staging))
        throw ModelError::verificationFailed(u"staged_folder_incomplete"_s);
    commitStagedDirectory(files, staging, target);
}

} // namespace

QCoro::Task<void> installOnnxModelFolder(FileOps& files, const Clock& clock, OnnxModelFolderPlan plan,
                                         QString staging, QString target, ResumableTransferOptions options,
                                         std::function<void(qint64 done, qint64 total)> progress,
                                         std::function<void()> checkStillWanted) {
    std::exception_ptr failure;
    try {
        QCoro::Task<void> install = stageAndCommit(files, clock, std::move(plan), staging, std::move(target),
                                                   std::move(options), std::move(progress),
                                                   std::move(checkStillWanted));
        co_await std::move(install);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever was staged never passes for an installed folder; the bytes
    // the transfers keep stay for the next attempt.
    removeFileTree(files, staging);
    if (failure)
        std::rethrow_exception(failure);
}

bool isOnnxModelFolderInstalled(FileOps& files, const QString& folder) {
    return installedMarker(files, folder).has_value();
}

std::optional<QString> onnxModelFolderRevision(FileOps& files, const QString& folder) {
    const std::optional<Marker> marker = installedMarker(files, folder);
    if (!marker)
        return std::nullopt;
    return marker->modelRevision;
}

std::vector<QString> onnxModelFolderFiles(FileOps& files, const QString& folder) {
    std::vector<QString> paths;
    if (const std::optional<Marker> marker = installedMarker(files, folder)) {
        for (const VerifiedFile& file : marker->files)
            paths.push_back(file.relativePath);
    }
    return paths;
}
