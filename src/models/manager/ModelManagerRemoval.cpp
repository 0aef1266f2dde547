// Cancelling an install, deleting installed models and fetching a Virevid
// model again after its load failed.
#include "models/manager/ModelManager.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "models/checks/EngineModelChecks.h"
#include "models/MeetingLifecycleQuery.h"
#include "models/ModelSettings.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderInstall.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kModelManagerRemovalTag = u"ModelManager";

void deleteIfPresent(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    if (const int error = removeFileTree(files, path); error != 0 && error != ENOENT)
        throw PosixError(error, u"remove", path);
}

} // namespace

bool ModelManager::isBlockedByMeeting(const QString& operation) const {
    if (!m_services.osFeatures.meetingCaptureAvailable() || !m_services.meetings.isMeetingLifecycleActive())
        return false;
    logLine(kModelManagerRemovalTag, operation + u" blocked: meeting lifecycle in progress"_s);
    return true;
}

void ModelManager::cancelDownload() {
    if (!m_downloadingTarget)
        return;
    // The running install's fences fail from here on: it publishes nothing more.
    ++m_downloadOperationGeneration;
    // Waited for, so that a delete that follows finds the transfer silent:
    // its last receipt would otherwise land in a folder just removed.
    if (const std::shared_ptr<ResumableModelDownload> transfer = std::exchange(m_activeResumableTransfer, nullptr))
        transfer->cancelAndWait();
    else
        logLine(kModelManagerRemovalTag, u"Download cancellation found no active durable transfer"_s);
    setInstallState(*m_downloadingTarget, ModelInstallationState::notInstalled());
    m_downloadingTarget.reset();
    setDownloadSpeed(0);
    m_lastSpeedCalcTime = m_services.clock.monotonicSeconds();
}

void ModelManager::reselectAfterDeletion(VirevidModel deleted, VirevidModel other) {
    if (m_currentModel != deleted)
        return;
    if (m_services.store.isDownloaded(other)) {
        setCurrentModel(other);
        ModelSettings::selectedVirevidModel.write(m_services.settings, virevidModelFileStem(other));
    } else {
        // There is no empty selection: the deleted model stays current until
        // another is installed.
        m_services.settings.remove(ModelSettings::selectedVirevidModel.name);
    }
}

bool ModelManager::beginDeletion(DownloadTarget target, const QString& operation) {
    if (isBlockedByMeeting(operation))
        return false;
    if (m_downloadingTarget == target)
        cancelDownload();
    return true;
}

void ModelManager::endDeletion(DownloadTarget target) {
    setInstallState(target, ModelInstallationState::notInstalled());
    setDownloadProgress(0);
}

void ModelManager::deleteLargeTurbo() { deleteVirevidModel(VirevidModel::largeTurbo); }

void ModelManager::deleteSmall() { deleteVirevidModel(VirevidModel::small); }

void ModelManager::deleteVirevidModel(VirevidModel model) {
    const bool small = model == VirevidModel::small;
    const DownloadTarget target = small ? DownloadTarget::small : DownloadTarget::largeTurbo;
    if (!beginDeletion(target, small ? u"deleteSmall"_s : u"deleteLargeTurbo"_s))
        return;
    removeVirevidModelFiles(model);
    reselectAfterDeletion(model, small ? VirevidModel::largeTurbo : VirevidModel::small);
    if (const std::optional<ResumableModelDownloadArtifact> artifact = virevidArtifact(model))
        artifact->discardTransaction(m_services.store.files());
    endDeletion(target);
}

void ModelManager::deleteSenseVoice() {
    if (!beginDeletion(DownloadTarget::senseVoice, u"deleteSenseVoice"_s))
        return;
    ModelStore& store = m_services.store;
    const QString folder =
        m_services.engines.senseVoiceModelDirectory() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    if (folder.startsWith(store.speechModelsPath() + u'/'))
        deleteIfPresent(store.files(), folder);
    else
        // A copy in the earlier edition's store is not ours to delete; the
        // engine stops using it instead.
        markLegacyContainerModelIgnored(u"sensevoice"_s, m_services.settings);
    discardOnnxModelFolderTransfers(store.files(), store.modelDownloadsDirectory(), u"sensevoice-small-onnx"_s);
    endDeletion(DownloadTarget::senseVoice);
}

void ModelManager::deleteQwen3ASR17B() {
    if (!beginDeletion(DownloadTarget::qwen3ASR17B, u"deleteQwen3ASR17B"_s))
        return;
    ModelStore& store = m_services.store;
    FileOps& files = store.files();
    // The verified-install marker lies inside the folder and goes with it.
    removeEntriesWithPrefix(store.speechModelsPath(), ModelStore::kQwen3FolderPrefix);
    deleteIfPresent(files, store.qwen3LicenseFileURL());
    discardOnnxModelFolderTransfers(files, store.modelDownloadsDirectory(), u"qwen3-asr-1.7b-onnx"_s);
    removeFileTree(files, store.qwen3LegacyResumeFileURL());
    endDeletion(DownloadTarget::qwen3ASR17B);
}

void ModelManager::deleteParakeet() {
    if (!beginDeletion(DownloadTarget::parakeet, u"deleteParakeet"_s))
        return;
    ModelStore& store = m_services.store;
    FileOps& files = store.files();
    // Under the lock an install's swap and a load's checks take, so that
    // neither meets a half-removed folder.
    withParakeetInstallLock(files, store.speechModelsDirectory(),
                            [&] { deleteIfPresent(files, store.parakeetModelDirectory()); });
    for (const VirevidModelFormat format : kAllVirevidModelFormats) {
        if (const std::optional<ResumableModelDownloadArtifact> artifact = parakeetArtifact(format))
            artifact->discardTransaction(files);
    }
    endDeletion(DownloadTarget::parakeet);
}

QCoro::Task<bool> ModelManager::redownloadVirevidModel(VirevidModel model) {
    const QString name = virevidModelDisplayName(model);
    if (isBlockedByMeeting(u"redownloadVirevidModel("_s + name + u')'))
        co_return false;
    if (m_downloadingTarget) {
        logLine(kModelManagerRemovalTag, u"redownloadVirevidModel("_s + name + u"): another download is running"_s);
        co_return false;
    }
    refuseWithoutModelServer(u"redownloadVirevidModel("_s + name + u')');
    // The damaged files stay until the new ones are checked and swapped in,
    // and bytes an interrupted attempt kept are resumed: the digest of the
    // whole archive vouches for them as for fresh ones.
    setDownloadProgress(0);
    logLine(kModelManagerRemovalTag, u"re-downloading "_s + name + u" after a load failure"_s);
    setInstallState(model == VirevidModel::small ? DownloadTarget::small : DownloadTarget::largeTurbo,
                    ModelInstallationState::notInstalled());
    co_await downloadVirevidModel(model);
    co_return true;
}
