#include "models/ModelServerCatalogue.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "platform/resources/ResourceLocator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"ModelServerCatalogue";
constexpr qsizetype kMaximumFileBytes = 64 * 1024;

bool isSha256Hex(const QString& text) {
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// A present digest must be well formed; a missing one leaves the entry unpinned.
std::optional<QString> readDigest(const QJsonObject& object, QStringView key, const QString& keyForLog) {
    const std::optional<QString> digest = StoredJson::readString(object, key);
    if (!digest)
        return std::nullopt;
    if (!isSha256Hex(*digest))
        throw StoredJsonError(keyForLog, u"not 64 hexadecimal digits"_s);
    return digest->toLower();
}

// Only an https origin, so archives and their digests are never fetched in
// the clear; the archive paths are ours, so nothing of the text but scheme,
// host and port is kept.
QUrl decodedOrigin(const QJsonObject& object) {
    const QString key = u"origin"_s;
    const std::optional<QString> text = StoredJson::readString(object, key);
    if (!text)
        throw StoredJsonError(key, u"missing"_s);
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        throw StoredJsonError(key, u"not a URL"_s);
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0)
        throw StoredJsonError(key, u"not https"_s);
    if (url.host().isEmpty())
        throw StoredJsonError(key, u"no host"_s);
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        throw StoredJsonError(key, u"has user info"_s);
    if (!url.path().isEmpty() && url.path() != u"/"_s)
        throw StoredJsonError(key, u"has a path"_s);
    if (url.hasQuery())
        throw StoredJsonError(key, u"has a query"_s);
    if (url.hasFragment())
        throw StoredJsonError(key, u"has a fragment"_s);
    QUrl origin;
    origin.setScheme(u"https"_s);
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

struct CatalogueFileRead {
    bool present = false;
    QByteArray bytes;
    // Empty when the bytes were read.
    QString problem;
};

CatalogueFileRead readCatalogueFile(FileOps& files, const QString& path) {
    // O_NONBLOCK: a FIFO planted at the path must not hang the start-up.
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {};
        return {true, {}, u"problem=cannot be opened errno=%1"_s.arg(errnoName(error))};
    }
    CatalogueFileRead file {true, {}, {}};
    struct stat info {};
    if (files.fstat(fd, &info) != 0)
        file.problem = u"problem=cannot be read errno=%1"_s.arg(errnoName(errno));
    else if (!S_ISREG(info.st_mode))
        file.problem = u"problem=not a regular file"_s;
    // One byte past the limit, so that decoding sees the file is too large.
    else if (const int error = readUpTo(files, fd, kMaximumFileBytes + 1, file.bytes); error != 0)
        file.problem = u"problem=cannot be read errno=%1"_s.arg(errnoName(error));
    files.close(fd);
    return file;
}

} // namespace

ModelServerCatalogue ModelServerCatalogue::published(const QUrl& origin) {
    ModelServerCatalogue catalogue;
    catalogue.origin = origin;
    catalogue.largeTurbo = {u"/VirevidLargeV3Turbo-q8_0.zip"_s, 1983180593, std::nullopt};
    catalogue.small = {u"/VirevidSmall-q8_0.zip"_s, 410011125, std::nullopt};
    catalogue.senseVoice = {u"/SenseVoiceSmallMLX-fp16.zip"_s, 432228912, std::nullopt};
    catalogue.qwen3ASR17B = {u"/Qwen3-ASR-1.7B-MLX-8bit-e5450a26.zip"_s, 2467869961, std::nullopt};
    catalogue.parakeetJointDecisionPatch = {u"/ParakeetJointDecisionv3-20260710.zip"_s, 0, std::nullopt};
    catalogue.qwen3Files = Qwen3PinnedFiles::published();
    return catalogue;
}

QUrl ModelServerCatalogue::url(const ModelServerArchive& archive) const {
    QUrl address = origin;
    address.setPath(archive.path);
    return address;
}

const ModelServerArchive& ModelServerCatalogue::virevidArchive(VirevidModel model) const {
    return model == VirevidModel::largeTurbo ? largeTurbo : small;
}

ModelDownloadConfig ModelServerCatalogue::virevidConfig(VirevidModel model) const {
    const ModelServerArchive& archive = virevidArchive(model);
    return ModelDownloadConfig {url(archive), archive.sha256, archive.byteCount, model, VirevidModelFormat::q8_0};
}

std::optional<ModelServerCatalogue> ModelServerCatalogue::decoded(const QByteArray& json, QString* problem) {
    const auto refused = [problem](const QString& reason) -> std::optional<ModelServerCatalogue> {
        if (problem)
            *problem = reason;
        return std::nullopt;
    };
    if (json.size() > kMaximumFileBytes)
        return refused(u"problem=larger than %1 bytes"_s.arg(kMaximumFileBytes));
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refused(u"problem=not JSON (%1)"_s.arg(parseError.errorString()));
    if (!document.isObject())
        return refused(u"problem=not a JSON object"_s);
    const QJsonObject object = document.object();
    try {
        ModelServerCatalogue catalogue = published(decodedOrigin(object));
        if (const std::optional<QJsonObject> archives = StoredJson::readObject(object, u"archives")) {
            for (ModelServerArchive* archive :
                 {&catalogue.largeTurbo, &catalogue.small, &catalogue.senseVoice, &catalogue.qwen3ASR17B,
                  &catalogue.parakeetJointDecisionPatch})
                archive->sha256 = readDigest(*archives, archive->path, archive->path);
        }
        if (const std::optional<QJsonObject> qwen3Files = StoredJson::readObject(object, u"qwen3ASR17BFiles")) {
            for (Qwen3PinnedFile& file : catalogue.qwen3Files.modelFiles)
                file.sha256 = readDigest(*qwen3Files, file.name, u"qwen3ASR17BFiles."_s + file.name).value_or(QString());
        }
        const QString licenseKey = u"qwen3ASR17BLicense"_s;
        catalogue.qwen3Files.licenseSha256 = readDigest(object, licenseKey, licenseKey).value_or(QString());
        return catalogue;
    } catch (const StoredJsonError& error) {
        // The detail names the key and what is wrong with it, never the value.
        return refused(error.logDetail());
    }
}

// At most one line per load: the file in force and any file passed over on
// the way, so that one search finds why a catalogue was not used.
std::optional<ModelServerCatalogue> loadModelServerCatalogue(FileOps& files, const QString& userConfigFolder,
                                                             const ResourceLocator& resources) {
    struct Place {
        QString name;
        QString path;
    };
    const Place places[] = {
        {u"user"_s, userConfigFolder.isEmpty() ? QString() : userConfigFolder + u'/' + ModelServerCatalogue::kFileName.toString()},
        {u"bundled"_s, resources.locate(ModelServerCatalogue::kResourcePath.toString())},
    };
    QStringList ignored;
    std::optional<ModelServerCatalogue> catalogue;
    QString usedPlace;
    for (const Place& place : places) {
        if (place.path.isEmpty())
            continue;
        const CatalogueFileRead file = readCatalogueFile(files, place.path);
        if (!file.present)
            continue;
        QString problem = file.problem;
        if (problem.isEmpty())
            catalogue = ModelServerCatalogue::decoded(file.bytes, &problem);
        if (catalogue) {
            usedPlace = place.name;
            break;
        }
        ignored.append(u"ignored the %1 one (%2)"_s.arg(place.name, problem));
    }
    if (!catalogue && ignored.isEmpty())
        return std::nullopt;
    QStringList parts {catalogue ? u"using the %1 model server catalogue"_s.arg(usedPlace)
                                 : u"no usable model server catalogue"_s};
    parts.append(ignored);
    logLine(kTag, parts.join(u"; "_s));
    return catalogue;
}
