/*
 * Tracks which speech models are installed and which Virevid model is selected, and carries out
 * the file work of installing and removing them. Construction clears the leftovers of interrupted
 * installs, derives the states from the disk and then restores the selection. An install checks
 * the free space, verifies the staged files and moves them into the store entry by entry. Hashing,
 * unpacking and the staged check run on the thread pool; failures come out as exceptions, while
 * the clean-up of leftovers ignores them.
 */
#include "models/manager/ModelManager.h"

#include "core/CancelledError.h"
#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"
#include "core/TimerSleep.h"
#include "models/ArchiveExtraction.h"
#include "models/DownloadProgressGate.h"
#include "models/checks/EngineModelChecks.h"
#include "models/MeetingLifecycleQuery.h"
#include "models/ModelDigest.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/ModelSelectionNotifier.h"
#include "models/ModelSettings.h"
#include "models/ModelStore.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "platform/tempdir/TemporaryFolders.h"
#include "platform/volume/VolumeCapacity.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kModelManagerTag = u"ModelManager";
// One GiB that must stay free on top of the computed need.
constexpr qint64 kInstallHeadroomBytes = 1073741824;

// Matches a whole name made of a UUID and ".zip", with hex groups of 8, 4, 4, 4 and 12 digits. The
// anchors keep other archives in the folder out of the clean-up. The expression is built once, on
// first use.
const QRegularExpression& staleArchiveName() {
    static const QRegularExpression expression(
        u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.zip$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

ModelManager::ModelManager(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_progressGate(std::make_shared<DownloadProgressGate<ModelManager>>()) {
    // The gate is shared and can outlive this object, so its pointer back is cleared again in the
    // destructor.
    m_progressGate->manager = this;
    cleanUpStaleTempZips();
    cleanUpQwen3InstallFolders();
    cleanUpVirevidInstallFolders();
    cleanUpSenseVoiceInstallFolders();
    cleanUpParakeetInstallFolders();
    removeFileTree(m_services.store.files(), m_services.store.qwen3LegacyResumeFileURL());
    // Has to come before deriveStates, which looks for the Parakeet files this call may put in
    // place.
    m_services.engines.ensureParakeetModelInstalledFromResources();
    deriveStates();
    restoreSelection();
    // The free space is measured at start only while the large model is not installed; the install
    // checks measure it again themselves.
    if (m_largeTurboState.kind != ModelInstallationState::Kind::installed)
        refreshAvailableDiskSpace();
}

ModelManager::~ModelManager() {
    {
        // Clearing the pointer under the gate's lock means that code reading it under the same
        // lock sees either a live manager or null, never one that is being destroyed.
        std::lock_guard lock(m_progressGate->lock);
        m_progressGate->manager = nullptr;
    }
    // The lock is released by now, so a callback that cancelling sets off can take it.
    if (m_activeResumableTransfer)
        m_activeResumableTransfer->cancel();
}

const ModelStore& ModelManager::store() const {
    return m_services.store;
}

ModelInstallationState ModelManager::virevidState(VirevidModel model) const {
    return model == VirevidModel::small ? m_smallState : m_largeTurboState;
}

// Only ever raises a state to installed; a model that is not found keeps the state it had. The
// members are set directly and no change signal is sent, which suits the call from the
// constructor.
void ModelManager::deriveStates() {
    const ModelStore& store = m_services.store;
    EngineModelChecks& engines = m_services.engines;
    if (store.isDownloaded(VirevidModel::largeTurbo))
        m_largeTurboState = ModelInstallationState::installed();
    if (store.isDownloaded(VirevidModel::small))
        m_smallState = ModelInstallationState::installed();
    if (engines.parakeetModelFilesExist(store.parakeetModelDirectory()))
        m_parakeetState = ModelInstallationState::installed();
    if (engines.senseVoiceInstalledVariant(senseVoiceModelFolder()))
        m_senseVoiceState = ModelInstallationState::installed();

    if (engines.qwen3IsInstallVerified(store.qwen3ModelDirectory()))
        m_qwen3ASR17BState = ModelInstallationState::installed();
}

// The stored choice counts only while its model is still downloaded. Otherwise small is taken,
// then large-turbo, and with neither present the member keeps its initial value. The fallback is
// not written to the settings, so the stored choice applies again once its model is back.
void ModelManager::restoreSelection() {
    const ModelStore& store = m_services.store;
    const std::optional<VirevidModel> stored =
        virevidModelFromRaw(ModelSettings::selectedVirevidModel.read(m_services.settings));
    if (stored && store.isDownloaded(*stored))
        m_currentModel = *stored;
    else if (store.isDownloaded(VirevidModel::small))
        m_currentModel = VirevidModel::small;
    else if (store.isDownloaded(VirevidModel::largeTurbo))
        m_currentModel = VirevidModel::largeTurbo;
}

bool ModelManager::isBlockedByMeeting(QStringView operation, QStringView reason, VirevidModel model) const {
    // Where meeting capture is not available the meeting state is not even asked, and nothing is
    // blocked or logged.
    if (!m_services.osFeatures.meetingCaptureAvailable() || !m_services.meetings.isMeetingLifecycleActive())
        return false;
    logLine(kModelManagerTag, u"%1(%2) blocked: %3 (MQ-118)"_s.arg(operation, virevidModelDisplayName(model), reason));
    return true;
}

// Shared by both ways of selecting. The meeting test comes first, so a blocked call is logged even
// for a model that is not downloaded. The result is true also when the model was already current:
// the setting is then written again, but currentModelChanged is not sent.
bool ModelManager::storeSelection(QStringView operation, QStringView blockedReason, VirevidModel model) {
    if (isBlockedByMeeting(operation, blockedReason, model))
        return false;
    if (!m_services.store.isDownloaded(model))
        return false;
    setCurrentModel(model);
    ModelSettings::selectedVirevidModel.write(m_services.settings, virevidModelFileStem(model));
    return true;
}

// Posts the notification after each stored selection, even when the same model is chosen again.
void ModelManager::selectModel(VirevidModel model) {
    if (storeSelection(u"selectModel", u"meeting recording in progress", model))
        ModelSelectionNotifier::shared().post(QVariant::fromValue(model));
}

// Stores the choice without the notifier's post; currentModelChanged is still sent when the model
// differs.
void ModelManager::saveModelSelection(VirevidModel model) {
    storeSelection(u"saveModelSelection", u"meeting lifecycle in progress", model);
}

void ModelManager::setCurrentModel(VirevidModel model) {
    if (m_currentModel == model)
        return;
    // Assigned before the signal, so slots that read the current model get the new one.
    m_currentModel = model;
    Q_EMIT currentModelChanged();
}

QString ModelManager::downloadSpeedText() const {
    return downloadSpeedText(m_downloadSpeedBytesPerSecond);
}

QString ModelManager::downloadSpeedText(double bytesPerSecond) {
    if (bytesPerSecond < 1024)
        return {};
    if (bytesPerSecond < 1048576)
        return QString::asprintf("%.0f KB/s", bytesPerSecond / 1024);
    return QString::asprintf("%.1f MB/s", bytesPerSecond / 1048576);
}

QString ModelManager::senseVoiceModelFolder() const {
    return m_services.engines.senseVoiceModelDirectory() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
}

void ModelManager::setAvailableDiskSpaceGB(double value) {
    if (m_availableDiskSpaceGB == value)
        return;
    m_availableDiskSpaceGB = value;
    Q_EMIT availableDiskSpaceGBChanged();
}

void ModelManager::refreshAvailableDiskSpace() {
    std::optional<qint64> available;
    try {
        // The volume the models go to: the data folder need not lie on the
        // home folder's volume, as it does where the store is under the home.
        available = m_services.diskCapacity.availableCapacity(m_services.store.speechModelsPath());
    } catch (const VolumeCapacityError&) {
        // A failed measurement also withdraws the earlier one, so ensureRequiredBytes stops
        // comparing against an old figure.
        m_hasDiskSpaceMeasurement = false;
        return;
    }
    // No answer, unlike an error, leaves the last figure and its flag as they were.
    if (!available)
        return;
    m_hasDiskSpaceMeasurement = true;
    setAvailableDiskSpaceGB(static_cast<double>(*available) / kBytesPerGiB);
}

// An archive needs room for what is still to fetch and for the unpacked files, as both lie on disk
// together. For small in q8_0, with 200000000 of 500000000 archive bytes kept, that is 441115957 +
// 300000000 + 1073741824 = 1814857781 bytes. As a weight file of the same size it would be
// 1373741824.
qint64 ModelManager::requiredInstallBytes(const ModelDownloadConfig& config, qint64 downloaded) {
    // Clamped at zero, so kept bytes beyond the expected size do not lower the requirement.
    const qint64 toFetch = std::max<qint64>(0, config.archiveByteCount - downloaded);
    // A weight file is moved into the store, so it takes its room only once.
    if (config.isWeightFile)
        return toFetch + kInstallHeadroomBytes;
    return virevidModelInstalledByteCount(config.model, config.format) + toFetch + kInstallHeadroomBytes;
}

void ModelManager::ensureRequiredBytes(qint64 required) {
    refreshAvailableDiskSpace();
    // Dividing by a power of two and multiplying back is exact, so the figure
    // compared is the measured byte count.
    const auto available = static_cast<qint64>(m_availableDiskSpaceGB * kBytesPerGiB);
    // Without a measurement the install goes ahead: only a known shortage is refused. Exactly the
    // required amount is enough.
    if (m_hasDiskSpaceMeasurement && available < required)
        throw ModelError::insufficientDiskSpace(m_availableDiskSpaceGB, static_cast<double>(required) / kBytesPerGiB);
}

void ModelManager::ensureDiskSpace(const ModelDownloadConfig& config, qint64 downloaded) {
    ensureRequiredBytes(requiredInstallBytes(config, downloaded));
}

// For a weight file whose size the caller supplies; nothing is added for unpacking, only the
// headroom.
void ModelManager::ensureWeightFileDiskSpace(qint64 byteCount, qint64 downloaded) {
    ensureRequiredBytes(std::max<qint64>(0, byteCount - downloaded) + kInstallHeadroomBytes);
}

void ModelManager::publishQwen3ASR17BState(const ModelInstallationState& state) {
    if (m_qwen3ASR17BState == state)
        return;
    m_qwen3ASR17BState = state;
    Q_EMIT qwen3ASR17BStateChanged();
}

QCoro::Task<QString> ModelManager::sha256OfFile(const QString& path) {
    return digestOfFile(path, DigestAlgorithm::sha256);
}

QCoro::Task<QString> ModelManager::digestOfFile(const QString& path, DigestAlgorithm algorithm) {
    FileOps& files = m_services.store.files();
    // The job takes its own copies of the path and the algorithm, because it runs on another
    // thread and must not depend on the caller's string. FileOps is only referenced and has to
    // outlive the job.
    auto job = [&files, path, algorithm] { return fileDigestHex(files, path, algorithm); };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<void> ModelManager::unzipArchive(const QString& archive, const QString& destination,
                                             std::optional<UnpackBounds> bounds) {
    FileOps& files = m_services.store.files();
    // Archive, destination and bounds are copied into the job for the same reason as in
    // digestOfFile.
    auto job = [&files, archive, destination, bounds] { runUnzip(files, archive, destination, bounds); };
    co_await runOnThreadPool(std::move(job));
}

namespace {

// A check now, then one after each wait while it fails; the last answer
// stands.
template <typename Check>
QCoro::Task<bool> checkWithWaits(TimerSource& timers, std::vector<std::chrono::milliseconds> waits,
                                 Check check) {
    // The job is passed by name each time, never moved from, so that every attempt can run it
    // again. Waits and check are parameters by value and live on across the suspensions; the timer
    // source is a reference and must last as long as the task.
    auto job = check;
    if (co_await runOnThreadPool(job))
        co_return true;
    for (const std::chrono::milliseconds wait : waits) {
        co_await sleepOnTimer(timers, wait);
        if (co_await runOnThreadPool(job))
            co_return true;
    }
    co_return false;
}

} // namespace

QCoro::Task<bool> ModelManager::verifyStagedVirevidFiles(VirevidModel model, VirevidModelFormat format,
                                                         const QString& staging) {
    const ModelStore& store = m_services.store;
    auto check = [&store, model, format, staging] { return store.hasValidFiles(model, format, staging); };
    // At most three checks: at once, after one more second and after two more. The first that
    // passes ends the waiting.
    std::vector<std::chrono::milliseconds> waits {std::chrono::seconds(1), std::chrono::seconds(2)};
    co_return co_await checkWithWaits(m_services.timers, std::move(waits), std::move(check));
}

namespace {

// An lstat that tells "nothing there" from a failure to look.
bool entryExists(FileOps& files, const QString& path, struct stat& info) {
    // With lstat a dangling link counts as an entry too. The info is filled only when the result
    // is true.
    if (files.lstat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw PosixError(errno, u"lstat", path);
}

void renameOrThrow(FileOps& files, const QString& from, const QString& to) {
    if (files.rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw PosixError(errno, u"rename", from);
}

} // namespace

// Puts a staged entry in the place of its installed namesake, trying the least disruptive way
// first. A missing staged entry throws before anything is touched. When an old folder was
// replaced, it ends up at the staged path, so it goes when the caller removes the staging folder.
void ModelManager::placeStagedEntry(FileOps& files, const QString& staged, const QString& installed) {
    struct stat info {};
    if (!entryExists(files, staged, info))
        throw PosixError(ENOENT, u"rename", staged);
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(installed);
    // A file replaces its namesake in one step.
    if (!S_ISDIR(info.st_mode)) {
        renameOrThrow(files, staged, installed);
        return;
    }
    // Succeeds when nothing stands at the destination, as in a first install; the kernel refuses
    // instead of replacing what is there.
    if (files.renameNoReplace(from.constData(), to.constData()) == 0)
        return;
    // These two codes mean that the destination is occupied, which is the case for the swap below.
    // Other errors are real failures.
    if (errno != EEXIST && errno != ENOTEMPTY)
        throw PosixError(errno, u"rename", staged);
    // Swaps the two names in one step, after which the old folder lies at the staged path.
    if (files.renameExchange(from.constData(), to.constData()) == 0)
        return;
    // ENOSYS is how a kernel without renameat2 answers.
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOSYS)
        throw PosixError(errno, u"rename", staged);
    // A file system that cannot swap: the old folder steps aside into the
    // staging folder first, the one moment a kill leaves neither.
    const QString aside = staged + u".old"_s;
    renameOrThrow(files, installed, aside);
    try {
        renameOrThrow(files, staged, installed);
    } catch (...) {
        // Puts the old folder back. The result of this rename is ignored so that the error that
        // started it is the one thrown.
        files.rename(QFile::encodeName(aside).constData(), to.constData());
        throw;
    }
    // Leaves the old folder at the staged path, the same end state as after a swap.
    renameOrThrow(files, aside, staged);
}

// Installs a checked staging folder into the destination and then removes what the new install
// does not include. An exception before the first move leaves the store unchanged. The staging
// folder itself is left for the caller to remove.
void ModelManager::installStagedVirevidFiles(VirevidModel model, VirevidModelFormat format, const QString& staging,
                                             const QString& destination) {
    ModelStore& store = m_services.store;
    FileOps& files = store.files();
    const QString encoderName = virevidModelEncoderFolderName(model);
    const QString stagedEncoder = staging + u'/' + encoderName;
    // Checked once more right before the move, so this method does not rely on an earlier
    // verification.
    if (!store.hasValidFiles(model, format, staging))
        throw ModelError::verificationFailed();
    // The encoder folder is optional (this build never reads it), but one
    // that is there must be a real folder: a link would be moved into the
    // store as it stands.
    struct stat encoderInfo {};
    const bool hasEncoder = entryExists(files, stagedEncoder, encoderInfo);
    if (hasEncoder && !S_ISDIR(encoderInfo.st_mode))
        throw ModelError::verificationFailed();

    // The weight file reaches the disk before it replaces the old one, so
    // that not even a power loss can leave the model without either.
    const QString weightName = virevidModelFileName(model, format);
    const QString stagedWeight = staging + u'/' + weightName;
    // O_NOFOLLOW makes the open fail when the weight file is a link, so a link is not moved into
    // the store in its place.
    const int fd = files.open(QFile::encodeName(stagedWeight).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        throw PosixError(errno, u"open", stagedWeight);
    const int synced = files.fsync(fd);
    // Saved before close, which can overwrite errno.
    const int syncError = errno;
    files.close(fd);
    if (synced != 0)
        throw PosixError(syncError, u"fsync", stagedWeight);

    // Each entry swaps in one step, the old one going into the staging
    // folder, which goes afterwards: at every moment the store holds a
    // complete model, the old one or the new.
    if (hasEncoder)
        placeStagedEntry(files, stagedEncoder, destination + u'/' + encoderName);
    // The weight file goes last, so a failure while placing the encoder leaves the old weight file
    // where it was.
    placeStagedEntry(files, stagedWeight, destination + u'/' + weightName);

    QStringList leftovers;
    // After an f16 install the q8_0 file of the same model is a leftover, and the other way round.
    // Leftovers go only once the new files are in place.
    for (const VirevidModelFormat other : {VirevidModelFormat::f16, VirevidModelFormat::q8_0}) {
        if (other != format)
            leftovers.push_back(virevidModelFileName(model, other));
    }
    if (!hasEncoder)
        leftovers.push_back(encoderName);
    // A leftover that is not there is skipped, but one that cannot be removed fails the install,
    // although the new files are already in the store by then.
    for (const QString& name : leftovers) {
        const QString path = destination + u'/' + name;
        struct stat info {};
        if (!entryExists(files, path, info))
            continue;
        if (const int error = removeFileTree(files, path); error != 0)
            throw PosixError(error, u"remove", path);
    }
    // Flushes the folder itself, since the renames and removals above are changes to its entries
    // and not to the files.
    fsyncDirectory(destination, files);
}

// Removes both weight formats and the encoder folder. The first failure throws, so the paths after
// it stay and the earlier copy is not marked.
void ModelManager::removeVirevidModelFiles(VirevidModel model) {
    ModelStore& store = m_services.store;
    const QString folder = store.speechModelsDirectory();
    const QString paths[] = {
        folder + u'/' + virevidModelFileName(model, VirevidModelFormat::f16),
        folder + u'/' + virevidModelFileName(model, VirevidModelFormat::q8_0),
        store.storeEncoderURL(model),
    };
    for (const QString& path : paths) {
        if (!store.exists(path))
            continue;
        if (const int error = removeFileTree(store.files(), path); error != 0)
            throw PosixError(error, u"remove", path);
    }
    // Comes last, when the store's own files are gone.
    ignoreLegacyVirevidCopy(model);
}

void ModelManager::ignoreLegacyVirevidCopy(VirevidModel model) {
    const ModelStore& store = m_services.store;
    const std::optional<QString> legacy = store.legacyContainerModelsDirectory();
    // The mark is written only if the earlier folder really holds an installed format of this
    // model. The files there are not touched.
    if (legacy && store.installedFormat(model, *legacy))
        markLegacyContainerModelIgnored(legacyContainerIgnoreEntry(model), m_services.settings);
}

void ModelManager::cleanUpStaleTempZips() {
    QString folder;
    try {
        folder = m_services.temporaryFolders.folder(kArchiveTemporaryFolderName.toString());
    } catch (const TemporaryFolderError&) {
        // Clean-up is best effort: without the temporary folder there is nothing to do and
        // construction goes on.
        return;
    }
    FileOps& files = m_services.store.files();
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return;
    qint64 total = 0;
    for (const QByteArray& encoded : *names) {
        const QString name = QFile::decodeName(encoded);
        // The extension is compared exactly; only the UUID ignores case.
        if (!name.endsWith(u".zip"_s) || !staleArchiveName().match(name).hasMatch())
            continue;
        const QString path = folder + u'/' + name;
        struct stat info {};
        // The size has to be read before the entry is removed. lstat measures a link itself, not
        // its target.
        if (files.lstat(QFile::encodeName(path).constData(), &info) == 0)
            total += static_cast<qint64>(info.st_size);
        removeFileTree(files, path);
    }
    if (total > 0)
        logLine(kModelManagerTag, u"Cleaned up stale temp ZIPs: "_s + QString::asprintf("%.1f", total / 1048576.0) + u" MB"_s);
}

// Removes the direct entries of a folder whose names start with the prefix, and ignores failures.
// The entry to keep is compared as a full path, so it must be spelled as the folder, a slash and
// the name.
void ModelManager::removeEntriesWithPrefix(const QString& folder, QStringView prefix, const QString& keep) {
    FileOps& files = m_services.store.files();
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return;
    for (const QByteArray& encoded : *names) {
        const QString name = QFile::decodeName(encoded);
        const QString entry = folder + u'/' + name;
        if (name.startsWith(prefix) && entry != keep)
            removeFileTree(files, entry);
    }
}

// Names no folder to keep, so it must not run while an install of this kind is using its staging
// folder. The same holds for the three clean-ups below.
void ModelManager::cleanUpQwen3InstallFolders() {
    removeEntriesWithPrefix(m_services.store.speechModelsPath(), u".qwen3-install-");
}

void ModelManager::cleanUpVirevidInstallFolders() {
    removeEntriesWithPrefix(m_services.store.speechModelsDirectory(), u".virevid-install-");
}

void ModelManager::cleanUpSenseVoiceInstallFolders() {
    removeEntriesWithPrefix(m_services.store.speechModelsDirectory(), u".sensevoice-install-");
}

void ModelManager::cleanUpParakeetInstallFolders() {
    removeEntriesWithPrefix(m_services.store.speechModelsDirectory(), u".parakeet-install-");
}
