/*
 * Builds model paths from two root folders and judges what lies there by lstat, by file kind and
 * exact size. To find a weight file, the candidate folders are listed first, one of them is
 * picked, then a format is picked inside it, and the path is joined from the three. The ignore
 * list in the settings decides whether the earlier edition's folder is a candidate. No result is
 * cached, so two calls can differ when an install or a deletion runs in between.
 */
#include "models/ModelStore.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "models/ModelSettings.h"
#include "platform/resources/ResourceLocator.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLegacyContainerRelativePath =
    u"Library/Containers/com.corvalune.Quietledger/Data/Library/Application Support/Murmurscribe/Models";

// The first 8 hexadecimal digits of the pinned Qwen3-ASR model revision.
constexpr QStringView kQwen3RevisionPrefix = u"e5450a26";

// Adds one slash and normalizes nothing: an empty folder gives "/name", a path at the file system
// root.
QString joined(const QString& folder, QStringView name) {
    QString path = folder;
    path += u'/';
    path += name;
    return path;
}

} // namespace

ModelStoreLocations ModelStoreLocations::forCurrentUser() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), QDir::homePath()};
}

// Both references are kept, so the FileOps and the settings must outlive the store.
ModelStore::ModelStore(FileOps& files, const SettingsStore& settings, ModelStoreLocations locations)
    : m_files(files), m_settings(settings), m_locations(std::move(locations)) {}

void ModelStore::ensureFolder(const QString& path) const {
    if (path.isEmpty() || exists(path))
        return;
    // mkdir makes a single level, so missing parents come first. With only "/u/AS" present,
    // "/u/AS/Murmurscribe/Models" recurses once, creates Murmurscribe, then Models. A path that is
    // its own parent, such as "/", ends the recursion.
    const QString parent = QFileInfo(path).path();
    if (parent != path)
        ensureFolder(parent);
    // The result is dropped, so a folder that another thread creates after the check above does no
    // harm.
    m_files.mkdir(QFile::encodeName(path).constData(), 0755);
}

QString ModelStore::applicationSupportProductDirectory() const {
    const QString path = joined(m_locations.applicationSupport, u"Murmurscribe");
    ensureFolder(path);
    return path;
}

QString ModelStore::speechModelsDirectory() const {
    const QString path = speechModelsPath();
    ensureFolder(path);
    return path;
}

QString ModelStore::speechModelsPath() const {
    return joined(m_locations.applicationSupport, u"Murmurscribe/Models");
}

QString ModelStore::legacyContainerModelsPath() const {
    return joined(m_locations.home, kLegacyContainerRelativePath);
}

// Unlike the store, this folder is looked for and not created.
std::optional<QString> ModelStore::legacyContainerModelsDirectory() const {
    const QString path = legacyContainerModelsPath();
    if (!exists(path))
        return std::nullopt;
    return path;
}

QString ModelStore::modelDownloadsDirectory() const {
    return joined(speechModelsPath(), u".downloads");
}

QString ModelStore::qwen3LegacyResumeFileURL() const {
    return joined(speechModelsPath(), u".qwen3-download-"_s + kQwen3RevisionPrefix.toString() + u".resume"_s);
}

QString ModelStore::qwen3ModelDirectory() const {
    const QString models = speechModelsPath();
    QStringList named;
    // A folder that can't be listed counts as one without matching names, which leads to the last
    // return.
    if (const std::optional<std::vector<QByteArray>> names = listFolderNames(m_files, models)) {
        for (const QByteArray& name : *names) {
            const QString decoded = QFile::decodeName(name);
            // Taken before the prefix is checked: for a name shorter than the prefix the view is
            // just empty, and the size test below rejects it.
            const QStringView revision = QStringView(decoded).mid(kQwen3FolderPrefix.size());
            // "Qwen3-ASR-1.7B-ONNX-e5450a26" passes; upper-case digits or anything after the
            // eighth digit fail, so a folder with a longer name is not mistaken for an install.
            if (decoded.startsWith(kQwen3FolderPrefix) && revision.size() == 8 &&
                std::all_of(revision.begin(), revision.end(),
                            [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }))
                named.append(decoded);
        }
    }
    // A directory listing has no dependable order; sorting makes the choice repeatable. It is the
    // order of the digits, not of age.
    named.sort();
    for (const QString& name : named) {
        if (exists(joined(models, name) + u"/.murmurscribe-verified-v1.json"_s))
            return joined(models, name);
    }
    if (!named.isEmpty())
        return joined(models, named.front());
    // Dropping the final hyphen gives "Qwen3-ASR-1.7B-ONNX", a name the loop above can't match.
    return joined(models, kQwen3FolderPrefix.chopped(1));
}

QString ModelStore::qwen3LicenseFileURL() const {
    return joined(speechModelsPath(), kQwen3LicenseFileName);
}

QString ModelStore::parakeetModelDirectory() const {
    return joined(speechModelsPath(), kParakeetFolderName);
}

bool ModelStore::isLegacyContainerModelIgnored(const QString& entry) const {
    return ModelSettings::ignoredLegacyContainerModels.read(m_settings).contains(entry);
}

// Any lstat failure reads as absent, a denied permission included. A dangling link counts as
// present.
bool ModelStore::exists(const QString& path) const {
    struct stat info {};
    return m_files.lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool ModelStore::hasValidFiles(VirevidModel model, VirevidModelFormat format, const QString& folder) const {
    // The Core ML encoder folder is never read by this build of the library,
    // so the weight file alone makes the install.
    return isRegularFileOfSize(joined(folder, virevidModelFileName(model, format)),
                               virevidModelExpectedFiles(model, format).front().byteCount);
}

// The mode and size are read only after lstat succeeded. A file one byte short fails, which is how
// a truncated download is told from a complete one.
bool ModelStore::isRegularFileOfSize(const QString& path, qint64 byteCount) const {
    struct stat info {};
    return m_files.lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == byteCount;
}

std::optional<VirevidModelFormat> ModelStore::validFormat(VirevidModel model, const QString& folder) const {
    for (const VirevidModelFormat format : kAllVirevidModelFormats) {
        if (hasValidFiles(model, format, folder))
            return format;
    }
    return std::nullopt;
}

bool ModelStore::hasEitherValidFormat(VirevidModel model, const QString& folder) const {
    return validFormat(model, folder).has_value();
}

bool ModelStore::hasEitherWeightFile(VirevidModel model, const QString& folder) const {
    for (const VirevidModelFormat format : kAllVirevidModelFormats) {
        if (exists(joined(folder, virevidModelFileName(model, format))))
            return true;
    }
    return false;
}

// Two passes, so a complete file beats a partial one whatever the format order: with a truncated
// f16 file beside a complete q8_0 file, the answer is q8_0.
std::optional<VirevidModelFormat> ModelStore::installedFormat(VirevidModel model, const QString& folder) const {
    if (const std::optional<VirevidModelFormat> valid = validFormat(model, folder))
        return valid;
    for (const VirevidModelFormat format : kAllVirevidModelFormats) {
        if (exists(joined(folder, virevidModelFileName(model, format))))
            return format;
    }
    return std::nullopt;
}

// The order is the precedence in the lookups below. Asking for the store's folder also creates it
// when missing.
QStringList ModelStore::candidateDirectories(VirevidModel model) const {
    QStringList candidates {speechModelsDirectory()};
    if (isLegacyContainerModelIgnored(legacyContainerIgnoreEntry(model)))
        return candidates;
    if (const std::optional<QString> legacy = legacyContainerModelsDirectory())
        candidates.append(*legacy);
    return candidates;
}

// Validity outranks folder order: a complete install in the second folder wins over a partial one
// in the first.
std::optional<QString> ModelStore::locateInstallDirectory(VirevidModel model, const QStringList& candidates) const {
    for (const QString& folder : candidates) {
        if (hasEitherValidFormat(model, folder))
            return folder;
    }
    // An incomplete install is still found, so loading reports what is wrong
    // with it instead of "not installed".
    for (const QString& folder : candidates) {
        if (hasEitherWeightFile(model, folder))
            return folder;
    }
    return std::nullopt;
}

// The path may lead to an incomplete file; isDownloaded is the check for a complete one.
std::optional<QString> ModelStore::resolvedFileURL(VirevidModel model) const {
    const std::optional<QString> folder = locateInstallDirectory(model, candidateDirectories(model));
    if (!folder)
        return std::nullopt;
    const std::optional<VirevidModelFormat> format = installedFormat(model, *folder);
    // The folder was picked because a weight file was there, but the file can vanish before this
    // second look.
    if (!format)
        return std::nullopt;
    return joined(*folder, virevidModelFileName(model, *format));
}

QString ModelStore::storeEncoderURL(VirevidModel model) const {
    return joined(speechModelsDirectory(), virevidModelEncoderFolderName(model));
}

std::optional<QString> ModelStore::resolvedEncoderURL(VirevidModel model) const {
    // The encoder is sought beside the weight file that would be loaded, so the two come from one
    // folder; without an install, the store is searched.
    const QString folder =
        locateInstallDirectory(model, candidateDirectories(model)).value_or(speechModelsDirectory());
    const QString encoder = joined(folder, virevidModelEncoderFolderName(model));
    if (!exists(encoder))
        return std::nullopt;
    return encoder;
}

bool ModelStore::isDownloaded(VirevidModel model) const {
    for (const QString& folder : candidateDirectories(model)) {
        if (hasEitherValidFormat(model, folder))
            return true;
    }
    return false;
}

QString ModelStore::installationSummary(VirevidModel model, const std::optional<QString>& folder) const {
    const QString store = speechModelsDirectory();
    const QString examined =
        folder ? *folder : locateInstallDirectory(model, candidateDirectories(model)).value_or(store);
    // Only a complete file counts here, so a partial install that resolvedFileURL would return is
    // still reported as "not_installed".
    const std::optional<VirevidModelFormat> valid = validFormat(model, examined);
    const QString state = valid ? virevidModelFormatRaw(*valid) : u"not_installed"_s;
    QString text = virevidModelFileStem(model) + u'=' + state;
    // Plain string comparison works because both paths come from speechModelsDirectory when the
    // install is in the store.
    if (!folder && valid && examined != store)
        text += u"@appstore"_s;
    return text;
}

QString ModelStore::installationSummaryLine() const {
    QStringList parts;
    for (const VirevidModel model : kAllVirevidModels)
        parts.append(installationSummary(model));
    return parts.join(u", "_s);
}

// Marking a model and candidateDirectories must use this same text, since the list is matched by
// exact, case-sensitive comparison.
QString legacyContainerIgnoreEntry(VirevidModel model) {
    return u"virevid:"_s + virevidModelFileStem(model);
}

void markLegacyContainerModelIgnored(const QString& entry, SettingsStore& settings) {
    QStringList entries = ModelSettings::ignoredLegacyContainerModels.read(settings);
    // Keeps the list free of duplicates and spares a settings write.
    if (entries.contains(entry))
        return;
    entries.append(entry);
    ModelSettings::ignoredLegacyContainerModels.write(settings, entries);
}

std::optional<QString> parakeetModelResourceURL(const ResourceLocator& resources) {
    const QString path = resources.locate(u"models/parakeet-tdt-0.6b-v3-coreml"_s);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
