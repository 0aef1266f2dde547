/*
 * Answers whether the engines' model files are installed, by asking the store, the folder helpers
 * and the file system through FileOps. SenseVoice needs the most work: one method picks the root
 * folder, and it relies on the variant check to judge an earlier copy. That check tries the ONNX
 * folder first and then a fixed set of files by exact size.
 */
#include "models/checks/EngineModelChecks.h"

#include "core/FileOps.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/parakeet/ParakeetModelFolders.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct PinnedFile {
    QStringView name;
    qint64 byteCount;
};

constexpr qint64 kSenseVoiceFp32WeightBytes = 936100124;
constexpr qint64 kSenseVoiceFp16WeightBytes = 468101574;
constexpr PinnedFile kSenseVoiceSupportFiles[] = {
    {u"am.mvn", 11203},
    {u"config.json", 517},
    {u"chn_jpn_yue_eng_ko_spectok.bpe.model", 377341},
};

} // namespace

// Counts the smaller fp16 weights, not the fp32 ones. The sum is formed once, on the first call.
qint64 senseVoiceExpectedModelByteCount() {
    static const qint64 total = [] {
        qint64 sum = kSenseVoiceFp16WeightBytes;
        for (const PinnedFile& file : kSenseVoiceSupportFiles)
            sum += file.byteCount;
        return sum;
    }();
    return total;
}

// Keeps a reference to the store, which must therefore outlive this object.
StoreEngineModelChecks::StoreEngineModelChecks(const ModelStore& store, std::function<bool()> installParakeetModel)
    : m_store(store), m_installParakeetModel(std::move(installParakeetModel)) {}

bool StoreEngineModelChecks::ensureParakeetModelInstalledFromResources() {
    // With an installer its answer is returned as it stands; the files are not looked up again
    // here.
    if (m_installParakeetModel)
        return m_installParakeetModel();
    return parakeetModelFilesExist(m_store.parakeetModelDirectory());
}

bool StoreEngineModelChecks::parakeetModelFilesExist(const QString& folder) const {
    return ParakeetModelFolders::modelFilesExist(m_store.files(), folder);
}

QString StoreEngineModelChecks::senseVoiceModelDirectory() const {
    const QString store = m_store.speechModelsDirectory();
    // Whatever stands there counts, a link followed: a dangling one does not,
    // so it cannot hide an intact model of the earlier edition.
    struct stat present {};
    const QByteArray here = QFile::encodeName(store + u'/' + ModelStore::kSenseVoiceFolderName.toString());
    if (m_store.files().stat(here.constData(), &present) == 0)
        return store;
    // An earlier copy that is marked as ignored is not used, however intact it is.
    if (m_store.isLegacyContainerModelIgnored(u"sensevoice"_s))
        return store;
    const QString legacy = m_store.legacyContainerModelsPath();
    // The earlier root is returned only when it holds a complete variant; otherwise the answer is
    // the store, which is also where a new install would go.
    if (senseVoiceInstalledVariant(legacy + u'/' + ModelStore::kSenseVoiceFolderName.toString()))
        return legacy;
    return store;
}

std::optional<EngineModelChecks::SenseVoiceVariant>
StoreEngineModelChecks::senseVoiceInstalledVariant(const QString& modelFolder) const {
    // Asked first, so a folder that meets both descriptions is reported as int8.
    if (OnnxSpeechModelFolders::isSenseVoiceFolderInstalled(m_store.files(), modelFolder))
        return SenseVoiceVariant::int8;
    // The engine's runtime seam still loads the safetensors file set, so a
    // folder of exactly those files counts as well.
    struct stat info {};
    // With lstat a link to a folder is refused here, unlike in the root lookup above, which
    // follows links.
    if (m_store.files().lstat(QFile::encodeName(modelFolder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    for (const PinnedFile& file : kSenseVoiceSupportFiles) {
        if (!m_store.isRegularFileOfSize(modelFolder + u'/' + file.name.toString(), file.byteCount))
            return std::nullopt;
    }
    // Both precisions use this one file name, so the exact size is what tells them apart. Another
    // size means no variant.
    const QString weights = modelFolder + u"/model.safetensors"_s;
    if (m_store.isRegularFileOfSize(weights, kSenseVoiceFp32WeightBytes))
        return SenseVoiceVariant::fp32;
    if (m_store.isRegularFileOfSize(weights, kSenseVoiceFp16WeightBytes))
        return SenseVoiceVariant::fp16;
    return std::nullopt;
}

bool StoreEngineModelChecks::qwen3IsInstallVerified(const QString& modelFolder) const {
    return OnnxSpeechModelFolders::isQwen3FolderInstalled(m_store.files(), modelFolder);
}
