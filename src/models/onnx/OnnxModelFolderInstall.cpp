/*
 * Installs a model folder file by file: each one is transferred, checked by size and digest and
 * renamed into a staging folder, which is then marked, verified and committed to the target. The
 * public install function wraps that work, so staging is cleared after success and failure alike,
 * while kept transfers are discarded only after success. Counting and discarding kept transfers
 * need no plan, because they find the folders by the identifier their names start with.
 */
#include "models/onnx/OnnxModelFolderInstall.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"
#include "models/ModelCatalogue.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "models/transfer/PublishedFileDigest.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joins the plan's identifier and the file's path, so "sensevoice-small-onnx" with "tokens.txt"
// becomes "sensevoice-small-onnx-tokens.txt". onnxTransferFolders searches by that prefix, so the
// two must change together. A file without a digest still needs withPublishedDigest before its
// transfer is made.
ResumableModelDownloadArtifact artifactOf(const OnnxModelFolderPlan& plan, const OnnxModelFolderFile& file) {
    ResumableModelDownloadArtifact artifact {plan.identifier + u'-' + file.relativePath,
                                             kPublishedDigestTransferVersion.toString(),
                                             file.source,
                                             file.byteCount,
                                             QString(),
                                             plan.transactionsRoot,
                                             plan.redirectOrigins};
    return file.digest ? withPinnedDigest(std::move(artifact), *file.digest) : artifact;
}

} // namespace

namespace {

// The plan, paths and hooks are taken by value, so they live in the coroutine across its
// suspensions. files and clock are references and must outlive the task.
QCoro::Task<void> stageAndCommit(FileOps& files, const Clock& clock, OnnxModelFolderPlan plan, QString staging,
                                 QString target, ResumableTransferOptions options, OnnxModelFolderInstallHooks hooks) {
    const auto checkStillWanted = [&hooks] {
        if (hooks.checkStillWanted)
            hooks.checkStillWanted();
    };
    const std::function<void(qint64, qint64)> progress = hooks.progress;
    if (const int error = createFolderWithParents(files, staging); error != 0)
        throw PosixError(error, u"mkdir", staging);
    // Progress from the transfers' threads reaches the caller's thread
    // through this object, and stops with it.
    const auto relay = std::make_unique<QObject>();
    const QPointer<QObject> relayAlive(relay.get());
    // A file whose size the plan leaves at zero adds nothing yet, so the total can grow during the
    // install: 100 known bytes and one unknown file start at 100 and become 140 once the source
    // reports 40.
    qint64 total = 0;
    for (const OnnxModelFolderFile& file : plan.files)
        total += file.byteCount;
    qint64 done = 0;

    std::vector<OnnxModelFolderRecord> recorded;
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
                // Rethrown as the same error type as a failed size or digest check, with the
                // reason kept, so the caller handles one kind of refusal.
                throw ModelError::verificationFailed(error.reason());
            }
            checkStillWanted();
            digest = published.digest();
            // Added only when the plan gave no size; a size it did give is in the total already
            // and would count twice.
            total += file.byteCount == 0 ? published.byteCount : 0;
        }
        const qint64 before = done;
        const std::shared_ptr<ResumableModelDownload> transfer = ResumableModelDownload::make(
            files, clock, artifact,
            [relayAlive, progress, before, total](qint64 written, qint64, qint64) {
                QObject* context = relayAlive.data();
                if (!context || !progress)
                    return;
                // Queued, so the hook runs on the thread relay was created on rather than the
                // transfer's. The count is shifted from the file to the folder: with 300 bytes
                // done before this file and 50 written of it, 350 is reported.
                QMetaObject::invokeMethod(
                    context, [progress, before, written, total] { progress(before + written, total); },
                    Qt::QueuedConnection);
            },
            options);
        // Handed out before the start, so that a cancel during the transfer already has something
        // to stop.
        if (hooks.transferStarted)
            hooks.transferStarted(transfer);
        const QString payload = co_await transfer->start();
        // Comes before the payload is touched: an install given up during the transfer ends here,
        // with this file not yet staged.
        checkStillWanted();

        struct stat info {};
        // The cheap size check comes before the hash, which has to read the whole file. It uses
        // the artifact's size because the plan's may be zero when the source supplied it.
        if (files.lstat(QFile::encodeName(payload).constData(), &info) != 0 || static_cast<qint64>(info.st_size) != artifact.expectedByteCount) {
            transfer->closePartialFile();
            throw ModelError::verificationFailed(u"size_differs"_s);
        }
        const DigestAlgorithm algorithm = digest.algorithm;
        // Reading a large model would block the awaiting thread, so the hash runs on the pool. The
        // path and algorithm are copied into the task; only files is shared.
        auto hash = [&files, payload, algorithm] { return fileDigestHex(files, payload, algorithm); };
        const QString actual = co_await runOnThreadPool(std::move(hash));
        checkStillWanted();
        // Only the expected side is lowered, so digests published in capitals match as long as
        // fileDigestHex returns lower-case hex.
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
        // A rename creates no folders, so a path such as "sub/model.onnx" needs "sub" to exist in
        // staging first.
        if (const int error = createFolderWithParents(files, QFileInfo(staged).path()); error != 0)
            throw PosixError(error, u"mkdir", staged);
        // A rename works only within one file system, so staging and the plan's transactions root
        // must lie on the same one.
        if (files.rename(QFile::encodeName(payload).constData(), QFile::encodeName(staged).constData()) != 0)
            throw PosixError(errno, u"rename", staged);
        // The payload has moved out, so this transfer has nothing left to resume. Should a later
        // file fail, staging goes and this one is fetched again.
        transfer->discardTransaction();
        recorded.push_back(OnnxModelFolderRecord {file.relativePath, artifact.expectedByteCount, sha256});
        done += artifact.expectedByteCount;
        if (progress)
            progress(done, total);
    }
    // Records the staged files' modification times, so nothing may write to them from here on.
    writeOnnxModelFolderMarker(files, staging, plan.revision, std::move(recorded));
    // Applies the same test that later decides whether the folder is installed. A stray file left
    // in staging fails it too, before the target is touched.
    if (!isOnnxModelFolderInstalled(files, staging))
        throw ModelError::verificationFailed(u"staged_folder_incomplete"_s);
    commitStagedDirectory(files, staging, target);
}

} // namespace

QCoro::Task<void> installOnnxModelFolder(FileOps& files, const Clock& clock, OnnxModelFolderPlan plan,
                                         QString staging, QString target, ResumableTransferOptions options,
                                         OnnxModelFolderInstallHooks hooks) {
    // Copied now because the plan is moved away below, and the cleanup at the end still needs
    // both.
    const QString transactionsRoot = plan.transactionsRoot;
    const QString identifier = plan.identifier;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> install = stageAndCommit(files, clock, std::move(plan), staging, std::move(target),
                                                   std::move(options), std::move(hooks));
        co_await std::move(install);
    } catch (...) {
        // Held until staging is removed, so that one cleanup serves both outcomes.
        failure = std::current_exception();
    }
    // Whatever was staged never passes for an installed folder; the bytes
    // the transfers keep stay for the next attempt.
    removeFileTree(files, staging);
    if (failure)
        std::rethrow_exception(failure);
    // The result is ignored: the folder is already in place, and a leftover transfer is no reason
    // to fail the install.
    discardOnnxModelFolderTransfers(files, transactionsRoot, identifier);
}

namespace {

// The identifier folders of the plan `identifier`'s file transfers: named
// by the identifier, "-" and the file's path.
std::vector<QString> onnxTransferFolders(FileOps& files, const QString& transactionsRoot, const QString& identifier) {
    std::vector<QString> folders;
    // The hyphen ends the identifier, so "x" does not match the folders of "xy". It would match
    // those of "x-y", so no identifier may be another one continued by a hyphen.
    const QString prefix = transactionPathComponent(identifier + u'-');
    // A root that cannot be listed gives an empty result, so the kept bytes come to 0 and
    // discarding reports success.
    if (const std::optional<std::vector<QByteArray>> names = listFolderNames(files, transactionsRoot)) {
        for (const QByteArray& name : *names) {
            const QString decoded = QFile::decodeName(name);
            if (decoded.startsWith(prefix))
                folders.push_back(transactionsRoot + u'/' + decoded);
        }
    }
    return folders;
}

} // namespace

qint64 keptOnnxModelFolderBytes(FileOps& files, const QString& transactionsRoot, const QString& identifier) {
    qint64 kept = 0;
    for (const QString& folder : onnxTransferFolders(files, transactionsRoot, identifier)) {
        const std::optional<std::vector<QByteArray>> versions = listFolderNames(files, folder);
        if (!versions)
            continue;
        // Every version folder counts, with its partial and its downloaded file, since a discard
        // would remove them all.
        for (const QByteArray& version : *versions) {
            const QString transaction = folder + u'/' + QFile::decodeName(version);
            kept += transferFileSize(files, transaction + u'/' +
                                                ResumableModelDownloadArtifact::kPartialFileName.toString()) +
                    transferFileSize(files, transaction + u'/' +
                                                ResumableModelDownloadArtifact::kDownloadedFileName.toString());
        }
    }
    return kept;
}

int discardOnnxModelFolderTransfers(FileOps& files, const QString& transactionsRoot, const QString& identifier) {
    int first = 0;
    for (const QString& folder : onnxTransferFolders(files, transactionsRoot, identifier)) {
        // A folder already gone counts as removed, and the loop goes on after a failure so that
        // one stuck folder does not keep the others.
        if (const int error = removeFileTree(files, folder); error != 0 && error != ENOENT && first == 0)
            first = error;
    }
    return first;
}
