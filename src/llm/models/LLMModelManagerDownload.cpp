// The download of a language model: one at a time, over the resumable
// transfer, checked by size and SHA-256 and moved into the models folder.
// Every step after an await is fenced by the download's generation.
#include "llm/models/LLMModelManager.h"
#include "llm/models/LLMModelInstallReceipt.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/Redaction.h"
#include "core/ThreadPoolTask.h"
#include "models/DownloadProgressGate.h"
#include "models/ModelDigest.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelStore.h"
#include "models/transfer/PublishedFileDigest.h"
#include "models/transfer/ResumableModelDownloadError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLLMDownloadTag = u"LLMModelManager";

// A digest of its own wins over the one the server publishes.
bool usesPublishedDigest(const LLMModel& model) {
    return model.expectedSHA256.isEmpty() && model.verifiesPublishedDigest;
}

// Whether the download could be vouched for: a digest of its own that the
// transfer takes, or an https address whose server is asked for one and a
// size to hold it to.
bool isVouchedFor(const LLMModel& model, const ResumableModelDownloadArtifact& artifact) {
    if (!usesPublishedDigest(model))
        return !model.expectedSHA256.isEmpty() && artifact.isValid();
    return model.downloadURL.scheme() == u"https" && !model.downloadURL.host().isEmpty() &&
           model.expectedByteCount >= 1;
}

// bytes / total, at most 1; 0 without a positive total.
double fractionOf(qint64 bytes, qint64 total) {
    if (total < 1)
        return 0.0;
    return std::min(static_cast<double>(bytes) / static_cast<double>(total), 1.0);
}

} // namespace

ResumableModelDownloadArtifact LLMModelManager::transferArtifact(const LLMModel& model) const {
    return ResumableModelDownloadArtifact {u"llm-"_s + model.id,
                                           usesPublishedDigest(model) ? kPublishedDigestTransferVersion.toString()
                                                                          : model.expectedSHA256,
                                           model.downloadURL,
                                           model.expectedByteCount,
                                           model.expectedSHA256,
                                           modelsDirectory() + u'/' + kDownloadsFolderName.toString(),
                                           m_services.catalogue.redirectOrigins};
}

ResumableModelDownloadArtifact LLMModelManager::keptTransferArtifact(const LLMModel& model) const {
    if (!usesPublishedDigest(model))
        return transferArtifact(model);
    return withKeptPublishedDigest(m_services.store.files(), transferArtifact(model));
}

bool LLMModelManager::hasResumableDownload(const LLMModel& model) const {
    return keptTransferArtifact(model).resumableBytes(m_services.store.files()).bytes > 0;
}

bool LLMModelManager::fenceHolds(quint64 generation, const QString& id) const {
    return m_downloadGeneration == generation && m_currentDownloadingModelID == id;
}

ResumableModelDownload::ProgressHandler LLMModelManager::makeProgressHandler(const QString& id, quint64 generation) {
    const std::shared_ptr<DownloadProgressGate<LLMModelManager>> gate = m_progressGate;
    const Clock& clock = m_services.clock;
    return [gate, &clock, id, generation](qint64 written, qint64 expected, qint64) {
        const double stamp = clock.monotonicSeconds();
        gate->post([generation, id, written, expected, stamp](LLMModelManager& manager) {
            manager.applyDownloadProgress(generation, id, written, expected, stamp);
        });
    };
}

void LLMModelManager::applyDownloadProgress(quint64 generation, const QString& id, qint64 written, qint64 expected,
                                            double stamp) {
    // A late report of a cancelled or finished download changes nothing.
    if (!fenceHolds(generation, id))
        return;
    const double progress = fractionOf(written, expected);
    setDownloadProgress(id, progress);
    setState(id, LLMInstallationState::downloading(progress));
    const double elapsed = stamp - m_lastSpeedCalcTime;
    if (elapsed >= 1.0) {
        setDownloadSpeed(static_cast<double>(std::max<qint64>(written - m_lastSpeedCalcBytes, 0)) / elapsed);
        m_lastSpeedCalcBytes = written;
        m_lastSpeedCalcTime = stamp;
    }
}

void LLMModelManager::installDownloadedFile(const QString& downloaded, const QString& destination) {
    FileOps& files = m_services.store.files();
    // rename(2) replaces a file (or a link) at the destination in one step,
    // which is what replacing the item asks; a folder there makes it fail.
    if (files.rename(QFile::encodeName(downloaded).constData(), QFile::encodeName(destination).constData()) != 0)
        throw PosixError(errno, u"rename", destination);
    // The payload was flushed by the transfer; the folder makes the new name durable.
    try {
        fsyncDirectory(QFileInfo(destination).path(), files);
    } catch (const Error& error) {
        logLine(kLLMDownloadTag, u"models folder sync failed: "_s + error.logDetail());
    }
}

void LLMModelManager::keepVerifiedDigest(const QString& destination, const QString& sha256) {
    FileOps& files = m_services.store.files();
    int error = 0;
    const std::optional<LLMModelInstallReceipt> stamp =
        LLMModelInstallReceipt::stampOf(files, destination, sha256, &error);
    try {
        if (!stamp)
            throw PosixError(error, u"stat", destination);
        LLMModelInstallReceipt::write(files, destination, *stamp);
    } catch (const Error& failure) {
        logLine(kLLMDownloadTag, u"install receipt not written: "_s + failure.logDetail());
    }
}

QCoro::Task<void> LLMModelManager::checkModelFileForLoad(LLMModel model) {
    FileOps& files = m_services.store.files();
    const QString path = fileURL(model);
    const std::optional<LLMModelInstallReceipt> kept = LLMModelInstallReceipt::read(files, path);
    if (!kept)
        co_return;
    const std::optional<LLMModelInstallReceipt> now = LLMModelInstallReceipt::stampOf(files, path, kept->sha256);
    if (!now || now->sameStamp(*kept))
        co_return;
    QString reason = u"size_mismatch"_s;
    if (now->size == kept->size) {
        const QPointer<LLMModelManager> self(this);
        auto hash = [&files, path] { return fileDigestHex(files, path, DigestAlgorithm::sha256); };
        QString digest;
        std::exception_ptr hashError;
        try {
            digest = co_await runOnThreadPool(std::move(hash));
        } catch (...) {
            hashError = std::current_exception();
        }
        if (!self)
            co_return;
        if (!hashError && digest.toLower() == kept->sha256) {
            // Touched, not changed: the new stamp vouches from now on.
            try {
                LLMModelInstallReceipt::write(files, path, *now);
            } catch (const Error& failure) {
                logLine(kLLMDownloadTag, u"install receipt not renewed: "_s + failure.logDetail());
            }
            // A file refused earlier and put right since is installed again.
            if (modelState(model).kind == LLMInstallationState::Kind::failed)
                setState(model.id, LLMInstallationState::installed());
            co_return;
        }
        reason = hashError ? u"unreadable"_s : u"sha256_mismatch"_s;
    }
    const LLMModelError refusal = LLMModelError::modelFileChanged(reason);
    logLine(kLLMDownloadTag, model.displayName + u" refused to load: "_s + refusal.logDetail());
    setState(model.id, LLMInstallationState::failed(refusal.userText()));
    throw refusal;
}

void LLMModelManager::finishInstall(const LLMModel& model, const QString& destination) {
    setState(model.id, LLMInstallationState::installed());
    setDownloadProgress(model.id, 1.0);
    m_currentDownloadingModelID.reset();
    m_activeTransfer.reset();
    if (!m_selectedModelID) {
        selectModel(model);
        // Later, from the event loop, as a task of its own: the load is the
        // service's, and its outcome is not the install's.
        const QPointer<LLMModelManager> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_preloader)
                    self->m_preloader->preloadSelectedModel();
            },
            Qt::QueuedConnection);
    }
    logLine(kLLMDownloadTag, model.displayName + u" installed at "_s + redactedPath(destination) + u" ("_s +
                                 QString::number(model.expectedByteCount) + u" bytes)"_s);
}

QCoro::Task<void> LLMModelManager::download(LLMModel model) {
    if (modelState(model).kind == LLMInstallationState::Kind::installed)
        co_return;
    if (m_currentDownloadingModelID) {
        const LLMModelError error = LLMModelError::anotherDownloadInProgress();
        // The running download's own state stays: a second request for it
        // must not show it as failed while it goes on.
        if (*m_currentDownloadingModelID != model.id)
            setState(model.id, LLMInstallationState::failed(error.userText()));
        throw error;
    }
    // No digest, or no server to fetch from: nothing downloaded could be vouched for.
    if (!isVouchedFor(model, transferArtifact(model))) {
        const LLMModelError error = LLMModelError::verificationFailed();
        setState(model.id, LLMInstallationState::failed(error.userText()));
        throw error;
    }
    FileOps& files = m_services.store.files();
    // Where the server publishes the digest, this is the transfer as the
    // transaction kept it until the server has answered.
    ResumableModelDownloadArtifact artifact = keptTransferArtifact(model);
    const ResumableBytes already = artifact.resumableBytes(files);

    refreshAvailableDiskSpace();
    const qint64 needed = std::max<qint64>(model.expectedByteCount - already.bytes, 0) + kDownloadHeadroomBytes;
    const auto available = static_cast<qint64>(m_availableDiskSpaceGB * kBytesPerGiB);
    if (needed > available) {
        const LLMModelError error =
            LLMModelError::insufficientDiskSpace(m_availableDiskSpaceGB, static_cast<double>(needed) / kBytesPerGiB);
        setState(model.id, LLMInstallationState::failed(error.userText()));
        throw error;
    }

    const quint64 generation = ++m_downloadGeneration;
    m_currentDownloadingModelID = model.id;
    const double initial = fractionOf(already.bytes, model.expectedByteCount);
    setState(model.id, already.state == ResumableTransferState::downloaded ? LLMInstallationState::verifying()
                                                                           : LLMInstallationState::downloading(initial));
    setDownloadProgress(model.id, initial);
    setDownloadSpeed(0);
    m_lastSpeedCalcTime = m_services.clock.monotonicSeconds();
    m_lastSpeedCalcBytes = already.bytes;

    const QPointer<LLMModelManager> self(this);
    // After every await: the manager may be gone, or a cancel or another
    // download may own the fields now.
    const auto fence = [&] {
        if (!self || !fenceHolds(generation, model.id))
            throw CancelledError();
    };

    std::exception_ptr failure;
    try {
        if (usesPublishedDigest(model)) {
            QCoro::Task<ResumableModelDownloadArtifact> asking = withPublishedDigest(
                files, transferArtifact(model), model.expectedByteCount, m_services.transferOptions);
            try {
                artifact = co_await std::move(asking);
            } catch (const PublishedDigestError& error) {
                // What the server publishes cannot vouch for the file: the
                // model's own verification failure, the reason in the log.
                throw LLMModelError::verificationFailed(error.reason());
            }
            fence();
        }
        const std::shared_ptr<ResumableModelDownload> transfer = ResumableModelDownload::make(
            files, m_services.clock, artifact, makeProgressHandler(model.id, generation), m_services.transferOptions);
        m_activeTransfer = transfer;
        const QString payload = co_await transfer->start();
        fence();

        struct stat info {};
        const qint64 size =
            files.lstat(QFile::encodeName(payload).constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
        if (size != model.expectedByteCount) {
            transfer->closePartialFile();
            throw LLMModelError::verificationFailed();
        }

        setState(model.id, LLMInstallationState::verifying());
        auto hash = [&files, payload] { return fileDigestHex(files, payload, DigestAlgorithm::sha256); };
        const QString digest = co_await runOnThreadPool(std::move(hash));
        fence();
        if (digest.toLower() != artifact.expectedSHA256.toLower()) {
            transfer->closePartialFile();
            throw LLMModelError::verificationFailed();
        }

        const QString destination = modelsDirectory() + u'/' + model.id + kModelFileExtension.toString();
        installDownloadedFile(payload, destination);
        keepVerifiedDigest(destination, digest);
        transfer->discardTransaction();
        finishInstall(model, destination);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (self && fenceHolds(generation, model.id)) {
        if (!isDownloadCancellation(failure))
            setState(model.id, LLMInstallationState::failed(errorUserDescription(failure, QString())));
        const ResumableBytes resumable = artifact.resumableBytes(files);
        setDownloadProgress(model.id, resumable.state == ResumableTransferState::partial
                                          ? fractionOf(resumable.bytes, model.expectedByteCount)
                                          : 0.0);
        m_currentDownloadingModelID.reset();
        m_activeTransfer.reset();
    }
    logLine(kLLMDownloadTag, model.displayName + u" install failed: "_s + errorLogValue(failure));
    std::rethrow_exception(failure);
}

void LLMModelManager::cancelDownload() {
    if (!m_currentDownloadingModelID)
        return;
    // The running download's fences fail from here on: it changes nothing more.
    ++m_downloadGeneration;
    const std::shared_ptr<ResumableModelDownload> transfer = std::exchange(m_activeTransfer, nullptr);
    const QString id = *std::exchange(m_currentDownloadingModelID, std::nullopt);
    setState(id, LLMInstallationState::notDownloaded());
    setDownloadSpeed(0);
    // Waited for, so that a deletion that follows finds the transfer silent:
    // its last receipt write would otherwise land in a folder just removed.
    if (transfer)
        transfer->cancelAndWait();
}

void LLMModelManager::deleteModel(const LLMModel& model) {
    if (m_currentDownloadingModelID == model.id)
        cancelDownload();
    removeModelFile(model);
    transferArtifact(model).discardTransaction(m_services.store.files());
    setState(model.id, LLMInstallationState::notDownloaded());
    setDownloadProgress(model.id, 0.0);
    if (m_selectedModelID == model.id)
        clearSelection();
}
