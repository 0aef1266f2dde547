#pragma once

#include "models/VirevidModel.h"

#include <QString>
#include <QStringList>

#include <optional>

class FileOps;
class ResourceLocator;
class SettingsStore;

// The two roots everything in the store hangs from: the user's application
// data folder (the system's "Application Support") and the home folder,
// under which the earlier edition's store is looked for.
struct ModelStoreLocations {
    QString applicationSupport;
    QString home;

    // The generic data location and the home folder of the current user.
    static ModelStoreLocations forCurrentUser();
};

// Where the speech models lie on disk and whether a Virevid install is
// complete, judged by kind and exact size alone (lstat through FileOps,
// never a file's contents). Synchronous and read-only apart from creating
// the store's folders; any thread.
class ModelStore {
public:
    // The ONNX model folders of SenseVoice and Qwen3-ASR; the latter's name
    // ends with the first 8 digits of the revision its files come from.
    static constexpr QStringView kSenseVoiceFolderName = u"SenseVoiceSmallONNX";
    static constexpr QStringView kQwen3FolderPrefix = u"Qwen3-ASR-1.7B-ONNX-";
    static constexpr QStringView kQwen3LicenseFileName = u"LICENSE-QWEN3-ASR-APACHE-2.0.txt";
    static constexpr QStringView kParakeetFolderName = u"parakeet-tdt-0.6b-v3";

    ModelStore(FileOps& files, const SettingsStore& settings, ModelStoreLocations locations);

    FileOps& files() const { return m_files; }
    const ModelStoreLocations& locations() const { return m_locations; }

    // AS/"Murmurscribe" and AS/"Murmurscribe/Models", created with the
    // folders above them when missing; a failure to create is left to later
    // writers to report.
    QString applicationSupportProductDirectory() const;
    QString speechModelsDirectory() const;
    // The store's path, without creating anything.
    QString speechModelsPath() const;
    // The earlier edition's store, when anything is at its path.
    std::optional<QString> legacyContainerModelsDirectory() const;
    QString legacyContainerModelsPath() const;
    // Store/".downloads", not created here.
    QString modelDownloadsDirectory() const;
    // The resume file an older Qwen3-ASR downloader left in the store.
    QString qwen3LegacyResumeFileURL() const;
    // The Qwen3-ASR folder of the store: of the folders named by the prefix
    // and 8 lower-case hexadecimal digits, the first (in name order) that
    // holds a marker, else the first; without one, the prefix's own name
    // without a revision, which no install takes.
    QString qwen3ModelDirectory() const;
    QString qwen3LicenseFileURL() const;
    // Store/"parakeet-tdt-0.6b-v3", beside the other models: the install
    // lock and the staging folders of its installs go into the store too.
    QString parakeetModelDirectory() const;

    // Whether "ignoredLegacyContainerModels" holds the entry.
    bool isLegacyContainerModelIgnored(const QString& entry) const;
    // Anything at the path, a link included (lstat).
    bool exists(const QString& path) const;

    // The install check: the weight file a regular file (not a link) of
    // exactly its listed size.
    bool hasValidFiles(VirevidModel model, VirevidModelFormat format, const QString& folder) const;
    // A regular file (not a link) of exactly that many bytes (lstat).
    bool isRegularFileOfSize(const QString& path, qint64 byteCount) const;
    // The valid format (f16 first), else the format whose weight file merely
    // exists, so an incomplete install still has one.
    std::optional<VirevidModelFormat> installedFormat(VirevidModel model, const QString& folder) const;
    // The store, then the earlier edition's store unless the model is on the
    // ignore list.
    QStringList candidateDirectories(VirevidModel model) const;
    // First a folder with a valid install, then one with any weight file.
    std::optional<QString> locateInstallDirectory(VirevidModel model, const QStringList& candidates) const;
    // The weight file to load.
    std::optional<QString> resolvedFileURL(VirevidModel model) const;
    QString storeEncoderURL(VirevidModel model) const;
    std::optional<QString> resolvedEncoderURL(VirevidModel model) const;
    bool isDownloaded(VirevidModel model) const;
    // raw value + "=" + "f16", "q8_0" or "not_installed"; "@appstore" when no
    // folder is given and the install found lies outside the store.
    QString installationSummary(VirevidModel model, const std::optional<QString>& folder = std::nullopt) const;
    // Both models' summaries joined by ", ", the report line's text.
    QString installationSummaryLine() const;

private:
    std::optional<VirevidModelFormat> validFormat(VirevidModel model, const QString& folder) const;
    bool hasEitherValidFormat(VirevidModel model, const QString& folder) const;
    bool hasEitherWeightFile(VirevidModel model, const QString& folder) const;
    void ensureFolder(const QString& path) const;

    FileOps& m_files;
    const SettingsStore& m_settings;
    ModelStoreLocations m_locations;
};

// The ignore-list entry of a Virevid model: "virevid:" + raw value.
QString legacyContainerIgnoreEntry(VirevidModel model);
// Appends the entry to "ignoredLegacyContainerModels" unless it is there.
void markLegacyContainerModelIgnored(const QString& entry, SettingsStore& settings);
// The Parakeet model that ships with the program, none when it is missing.
std::optional<QString> parakeetModelResourceURL(const ResourceLocator& resources);
