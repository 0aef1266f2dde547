// The language model store: file locations, the start-up scan, the selection
// and the free space. Downloads are in LLMModelManagerDownload.cpp.
#include "llm/models/LLMModelManager.h"
#include "llm/models/LLMModelInstallReceipt.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "models/DownloadProgressGate.h"
#include "llm/models/LLMModelSettings.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelSettings.h"
#include "models/ModelStore.h"
#include "platform/settings/SettingsStore.h"
#include "platform/volume/VolumeCapacity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLLMModelManagerTag = u"LLMModelManager";

QByteArray encodedPath(const QString& path) { return QFile::encodeName(path); }

// Anything at the path, a final link followed (a dangling link is nothing).
bool itemExists(FileOps& files, const QString& path) {
    struct stat info {};
    return files.stat(encodedPath(path).constData(), &info) == 0;
}

// The size of the regular file the path leads to, links followed; none for
// anything else or when it cannot be read.
std::optional<qint64> regularFileSize(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.stat(encodedPath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

// The item itself, a final link not followed; a failed read is no link.
bool isSymbolicLink(FileOps& files, const QString& path) {
    QString own = path;
    if (own.size() > 1 && own.endsWith(u'/'))
        own.chop(1);
    struct stat info {};
    return files.lstat(encodedPath(own).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Links resolved where the path can be; the path as it stands otherwise.
QString resolvedPath(FileOps& files, const QString& path) {
    char resolved[PATH_MAX];
    if (files.realpath(encodedPath(path).constData(), resolved) == nullptr)
        return QDir::cleanPath(path);
    return QDir::cleanPath(QFile::decodeName(resolved));
}

// A file that lies, as itself, right inside the folder: neither is a link
// and the file's real parent is the folder's real path. Only such a file is
// ours to remove; one the user reached through a link stays.
bool isPlainFileInFolder(FileOps& files, const QString& file, const QString& folder) {
    if (isSymbolicLink(files, file) || isSymbolicLink(files, folder))
        return false;
    const QString parent = QFileInfo(resolvedPath(files, file)).path();
    return QDir::cleanPath(parent) == resolvedPath(files, folder);
}

QString legacyEntry(const LLMModel& model) { return u"llm:"_s + model.id; }

QString fileName(const LLMModel& model) { return model.id + LLMModelManager::kModelFileExtension.toString(); }

} // namespace

LLMModelManager::LLMModelManager(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_lastSpeedCalcTime(m_services.clock.monotonicSeconds()),
      m_progressGate(std::make_shared<DownloadProgressGate<LLMModelManager>>()) {
    m_progressGate->manager = this;
    refreshInstallationStates();
    restoreSelection();
    refreshAvailableDiskSpace();
}

LLMModelManager::~LLMModelManager() {
    {
        std::lock_guard lock(m_progressGate->lock);
        m_progressGate->manager = nullptr;
    }
    if (const std::shared_ptr<ResumableModelDownload> transfer = std::exchange(m_activeTransfer, nullptr))
        transfer->cancelAndWait();
}

LLMInstallationState LLMModelManager::modelState(const LLMModel& model) const {
    return m_states.value(model.id, LLMInstallationState::notDownloaded());
}

QString LLMModelManager::modelsDirectory() const {
    const QString path = m_services.store.speechModelsDirectory() + u'/' + kModelsFolderName.toString();
    createFolderWithParents(m_services.store.files(), path);
    return path;
}

QString LLMModelManager::primaryFileURL(const LLMModel& model) const {
    return modelsDirectory() + u'/' + fileName(model);
}

QString LLMModelManager::fileURL(const LLMModel& model) const {
    FileOps& files = m_services.store.files();
    const QString primary = primaryFileURL(model);
    if (itemExists(files, primary))
        return primary;
    if (m_services.store.isLegacyContainerModelIgnored(legacyEntry(model)))
        return primary;
    const std::optional<QString> legacyFolder = m_services.store.legacyContainerModelsDirectory();
    if (!legacyFolder)
        return primary;
    const QString legacy = *legacyFolder + u'/' + kModelsFolderName.toString() + u'/' + fileName(model);
    return itemExists(files, legacy) ? legacy : primary;
}

void LLMModelManager::refreshInstallationStates() {
    FileOps& files = m_services.store.files();
    const QString folder = modelsDirectory();
    for (const LLMModel& model : m_services.catalogue.models) {
        const QString file = fileURL(model);
        const std::optional<qint64> size = itemExists(files, file) ? regularFileSize(files, file) : std::nullopt;
        if (!size) {
            setState(model.id, LLMInstallationState::notDownloaded());
            continue;
        }
        if (*size == model.expectedByteCount) {
            setState(model.id, LLMInstallationState::installed());
            continue;
        }
        const QString sizes = u"%1: %2 bytes (expected %3)"_s.arg(model.id).arg(*size).arg(model.expectedByteCount);
        if (isPlainFileInFolder(files, file, folder)) {
            // Left over from an interrupted copy or an older release; a
            // failed removal is met again at the next start.
            files.unlink(encodedPath(file).constData());
            logLine(kLLMModelManagerTag, u"Removed wrong-size file for "_s + sizes);
        } else {
            logLine(kLLMModelManagerTag, u"Kept linked wrong-size file for "_s + sizes + u"; not treated as installed"_s);
        }
        setState(model.id, LLMInstallationState::notDownloaded());
    }
}

void LLMModelManager::restoreSelection() {
    SettingsStore& settings = m_services.settings;
    const QString& key = LLMModelSettings::selectedLLMModelID.name;
    const std::optional<QString> stored = settings.stringValue(key);
    if (!stored)
        return;
    const std::optional<LLMModel> entry = findModel(*stored);
    if (entry) {
        if (modelState(*entry).kind == LLMInstallationState::Kind::installed)
            setSelectedModelID(entry->id);
        // A catalogue model that is not installed keeps its stored id, so it
        // is selected again once its file is back.
        return;
    }
    if (stored->isEmpty())
        return;
    for (const LLMModel& model : m_services.catalogue.models) {
        if (modelState(model).kind != LLMInstallationState::Kind::installed)
            continue;
        setSelectedModelID(model.id);
        LLMModelSettings::selectedLLMModelID.write(settings, model.id);
        logLine(kLLMModelManagerTag, u"Migrated selection from removed "_s + *stored + u" \u2192 "_s + model.id);
        return;
    }
    settings.remove(key);
    logLine(kLLMModelManagerTag, u"Cleared stale selection: "_s + *stored + u" (model removed from catalog)"_s);
}

void LLMModelManager::selectModel(const LLMModel& model) {
    if (modelState(model).kind != LLMInstallationState::Kind::installed)
        return;
    setSelectedModelID(model.id);
    LLMModelSettings::selectedLLMModelID.write(m_services.settings, model.id);
    Q_EMIT llmSelectionChanged(model);
}

void LLMModelManager::clearSelection() {
    if (!m_selectedModelID)
        return;
    setSelectedModelID(std::nullopt);
    m_services.settings.remove(LLMModelSettings::selectedLLMModelID.name);
    Q_EMIT llmSelectionChanged(std::nullopt);
}

void LLMModelManager::refreshAvailableDiskSpace() {
    std::optional<qint64> available;
    try {
        // The volume the models go to, which need not be the home folder's.
        available = m_services.diskCapacity.availableCapacity(m_services.store.speechModelsPath() + u'/' +
                                                              kModelsFolderName.toString());
    } catch (const VolumeCapacityError&) {
        return;
    }
    if (!available)
        return;
    const double gigabytes = static_cast<double>(*available) / kBytesPerGiB;
    if (gigabytes == m_availableDiskSpaceGB)
        return;
    m_availableDiskSpaceGB = gigabytes;
    Q_EMIT availableDiskSpaceGBChanged();
}

void LLMModelManager::removeModelFile(const LLMModel& model) {
    FileOps& files = m_services.store.files();
    const QString location = fileURL(model);
    if (location != primaryFileURL(model)) {
        // The earlier edition's copy is the user's: it is only no longer used.
        markLegacyContainerModelIgnored(legacyEntry(model), m_services.settings);
        return;
    }
    struct stat info {};
    if (files.lstat(encodedPath(location).constData(), &info) == 0) {
        if (const int error = removeFileTree(files, location); error != 0 && error != ENOENT)
            throw PosixError(error, u"remove", location);
    }
    // Its receipt goes with it, so that a file put there later is not held
    // to the digest of this one.
    const QString receipt = LLMModelInstallReceipt::pathFor(location);
    const int error = files.unlink(encodedPath(receipt).constData()) == 0 ? 0 : errno;
    if (error != 0 && error != ENOENT)
        throw PosixError(error, u"remove", receipt);
}

void LLMModelManager::setState(const QString& id, const LLMInstallationState& state) {
    const auto found = m_states.constFind(id);
    if (found != m_states.cend() && *found == state)
        return;
    m_states.insert(id, state);
    Q_EMIT statesChanged();
}

void LLMModelManager::setDownloadProgress(const QString& id, double progress) {
    const auto found = m_downloadProgress.constFind(id);
    if (found != m_downloadProgress.cend() && *found == progress)
        return;
    m_downloadProgress.insert(id, progress);
    Q_EMIT downloadProgressChanged();
}

void LLMModelManager::setDownloadSpeed(double bytesPerSecond) {
    if (m_downloadSpeedBytesPerSecond == bytesPerSecond)
        return;
    m_downloadSpeedBytesPerSecond = bytesPerSecond;
    Q_EMIT downloadSpeedBytesPerSecondChanged();
}

void LLMModelManager::setSelectedModelID(const std::optional<QString>& id) {
    if (m_selectedModelID == id)
        return;
    m_selectedModelID = id;
    Q_EMIT selectedModelIDChanged();
}

std::optional<QString> LLMModelManager::downloadSpeedText(double bytesPerSecond) {
    if (bytesPerSecond < 1024)
        return std::nullopt;
    if (bytesPerSecond < 1048576)
        return QString::asprintf("%.0f KB/s", bytesPerSecond / 1024);
    return QString::asprintf("%.1f MB/s", bytesPerSecond / 1048576);
}
