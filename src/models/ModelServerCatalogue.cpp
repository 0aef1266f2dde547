#include "models/ModelServerCatalogue.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "platform/resources/ResourceLocator.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kModelServerCatalogueTag = u"ModelServerCatalogue";
constexpr qsizetype kMaximumFileBytes = 64 * 1024;

bool isHexDigits(const QString& text, qsizetype length) {
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

QString checkedDigest(const QString& text, DigestAlgorithm algorithm, const QString& keyForLog) {
    const qsizetype length = digestHexLength(algorithm);
    if (!isHexDigits(text, length))
        throw StoredJsonError(keyForLog, u"not %1 hexadecimal digits"_s.arg(length));
    return text.toLower();
}

// A present digest must be well formed; a missing one leaves the entry unpinned.
std::optional<QString> readDigest(const QJsonObject& object, QStringView key, const QString& keyForLog) {
    const std::optional<QString> digest = StoredJson::readString(object, key);
    if (!digest)
        return std::nullopt;
    return checkedDigest(*digest, DigestAlgorithm::sha256, keyForLog);
}

// What an entry object may hold; a misspelt key must not pass unseen.
void refuseOtherKeys(const QJsonObject& entry, std::initializer_list<QStringView> allowed, const QString& keyForLog) {
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            throw StoredJsonError(keyForLog, u"unknown key in the entry"_s);
    }
}

// The exact size, a whole number of bytes above 0.
qint64 readByteCount(const QJsonObject& entry, const QString& keyForLog) {
    const QString key = keyForLog + u".byteCount"_s;
    const QJsonValue value = entry.value(u"byteCount"_s);
    if (!value.isDouble())
        throw StoredJsonError(key, u"missing or not a number"_s);
    const double number = value.toDouble();
    // 2^53: above it a JSON number no longer holds every byte count exactly.
    if (!(number >= 1 && number <= 9007199254740992.0) || std::floor(number) != number)
        throw StoredJsonError(key, u"not a whole number of bytes above 0"_s);
    return static_cast<qint64>(number);
}

// Exactly one of the two digests, or, where the entry may say so, none but
// the one the server publishes.
void readEntryDigest(const QJsonObject& entry, ModelServerArchive& archive, const QString& keyForLog,
                     bool mayBePublished) {
    archive.sha256.reset();
    archive.sha1.reset();
    archive.digestPublishedByServer = false;
    if (mayBePublished) {
        const QJsonValue published = entry.value(u"publishedDigest"_s);
        if (!published.isUndefined() && !published.isNull()) {
            if (!published.isBool())
                throw StoredJsonError(keyForLog + u".publishedDigest"_s, u"not true or false"_s);
            archive.digestPublishedByServer = published.toBool();
        }
    }
    for (const DigestAlgorithm algorithm : {DigestAlgorithm::sha256, DigestAlgorithm::sha1}) {
        const QString name = digestAlgorithmRaw(algorithm);
        const QJsonValue value = entry.value(name);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            throw StoredJsonError(keyForLog + u'.' + name, u"not a string"_s);
        const QString digest = checkedDigest(value.toString(), algorithm, keyForLog + u'.' + name);
        (algorithm == DigestAlgorithm::sha256 ? archive.sha256 : archive.sha1) = digest;
    }
    if (archive.sha256 && archive.sha1)
        throw StoredJsonError(keyForLog, u"two digests"_s);
    if (!archive.sha256 && !archive.sha1 && !archive.digestPublishedByServer)
        throw StoredJsonError(keyForLog, u"no digest"_s);
}

// An archive's entry: its SHA-256 alone (the published size stays), or an
// entry object with the exact size and one digest.
void readArchiveEntry(const QJsonObject& archives, ModelServerArchive& archive) {
    const QString& key = archive.path;
    const QJsonValue value = archives.value(key);
    if (!value.isObject()) {
        archive.sha256 = readDigest(archives, key, key);
        return;
    }
    const QJsonObject entry = value.toObject();
    refuseOtherKeys(entry, {u"byteCount", u"sha256", u"sha1"}, key);
    archive.byteCount = readByteCount(entry, key);
    readEntryDigest(entry, archive, key, false);
}

// A path on the origin's host, written as it goes on the wire: characters
// that would need percent-encoding, a query, a fragment or a dot segment
// make it unusable, so the URL asked for is exactly the one written.
QString readServerPath(const QJsonObject& entry, const QString& keyForLog) {
    const QString key = keyForLog + u".path"_s;
    const QJsonValue value = entry.value(u"path"_s);
    if (!value.isString())
        throw StoredJsonError(key, u"missing or not a string"_s);
    const QString path = value.toString();
    if (!path.startsWith(u'/') || path.startsWith(u"//"))
        throw StoredJsonError(key, u"not an absolute path"_s);
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           QStringView(u"-._~!$&'()*+,;=:@/").contains(c);
        if (!plain)
            throw StoredJsonError(key, u"has a character that is not plain in a URL path"_s);
    }
    for (const QStringView segment : QStringView(path).split(u'/')) {
        if (segment == u"." || segment == u"..")
            throw StoredJsonError(key, u"has a dot segment"_s);
    }
    return path;
}

struct WeightFileName {
    VirevidModel model;
    VirevidModelFormat format;
};

std::optional<WeightFileName> weightFileNamed(const QString& name) {
    for (const VirevidModel model : kAllVirevidModels) {
        for (const VirevidModelFormat format : kAllVirevidModelFormats) {
            if (name == virevidModelFileName(model, format))
                return WeightFileName {model, format};
        }
    }
    return std::nullopt;
}

// The Parakeet weight file's format, by its name.
std::optional<VirevidModelFormat> parakeetWeightFileNamed(const QString& name) {
    if (name == kParakeetF16ModelFileName)
        return VirevidModelFormat::f16;
    if (name == kParakeetQ8ModelFileName)
        return VirevidModelFormat::q8_0;
    return std::nullopt;
}

// Where a file's size may be left out: a Parakeet file is then checked at
// the size the server publishes, the language model keeps its catalogue size.
enum class FileSize { required, mayBePublished };

ModelServerArchive readFileEntry(const QJsonValue& value, const QString& key, std::optional<VirevidModelFormat> format,
                                 FileSize sizeRule) {
    if (!value.isObject())
        throw StoredJsonError(key, u"not an entry object"_s);
    const QJsonObject entry = value.toObject();
    refuseOtherKeys(entry, {u"path", u"byteCount", u"sha256", u"sha1", u"publishedDigest"}, key);
    ModelServerArchive file;
    file.path = readServerPath(entry, key);
    readEntryDigest(entry, file, key, true);
    const QJsonValue byteCount = entry.value(u"byteCount"_s);
    const bool sizeLeftOut = byteCount.isUndefined() || byteCount.isNull();
    if (!sizeLeftOut || sizeRule == FileSize::required || !file.verifiesPublishedDigest())
        file.byteCount = readByteCount(entry, key);
    file.weightFile = format;
    return file;
}

// Each named weight file becomes its model's download in place of the
// archive, and the language model's file takes the place of its archive.
void readFiles(const QJsonObject& files, ModelServerCatalogue& catalogue) {
    std::optional<VirevidModel> seen[2];
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (it.value().isNull())
            continue;
        const QString key = u"files."_s + it.key();
        // No size is published for the Parakeet file: the entry's own pins
        // it, or the server's when it publishes the digest.
        if (const std::optional<VirevidModelFormat> parakeet = parakeetWeightFileNamed(it.key())) {
            catalogue.parakeetWeightFiles.push_back(readFileEntry(it.value(), key, *parakeet, FileSize::mayBePublished));
            continue;
        }
        if (it.key() == ModelServerCatalogue::kGemma4E4BFileName) {
            const qint64 catalogueSize = catalogue.gemma4E4B.byteCount;
            catalogue.gemma4E4B = readFileEntry(it.value(), key, std::nullopt, FileSize::mayBePublished);
            if (catalogue.gemma4E4B.byteCount == 0)
                catalogue.gemma4E4B.byteCount = catalogueSize;
            continue;
        }
        if (it.key() == ModelServerCatalogue::kSpeakerSegmentationName) {
            catalogue.speakerSegmentation = readFileEntry(it.value(), key, std::nullopt, FileSize::mayBePublished);
            continue;
        }
        if (it.key() == ModelServerCatalogue::kSpeakerEmbeddingName) {
            catalogue.speakerEmbedding = readFileEntry(it.value(), key, std::nullopt, FileSize::mayBePublished);
            continue;
        }
        const std::optional<WeightFileName> named = weightFileNamed(it.key());
        if (!named)
            continue;
        const ModelServerArchive file = readFileEntry(it.value(), key, named->format, FileSize::required);
        // The store takes a weight file of one exact size only: a download
        // of any other size could never be installed.
        if (file.byteCount != virevidModelExpectedFiles(named->model, named->format).front().byteCount)
            throw StoredJsonError(key + u".byteCount"_s, u"not the size of this weight file"_s);
        std::optional<VirevidModel>& slot = seen[named->model == VirevidModel::small ? 0 : 1];
        if (slot)
            throw StoredJsonError(u"files"_s, u"two weight files for one model"_s);
        slot = named->model;
        (named->model == VirevidModel::small ? catalogue.small : catalogue.largeTurbo) = file;
    }
    // The smaller download first, whatever order the file lists them in.
    std::stable_sort(catalogue.parakeetWeightFiles.begin(), catalogue.parakeetWeightFiles.end(),
                     [](const ModelServerArchive& a, const ModelServerArchive& b) {
                         return a.weightFile == VirevidModelFormat::q8_0 && b.weightFile != VirevidModelFormat::q8_0;
                     });
}

// Only an https origin, so archives and their digests are never fetched in
// the clear; the archive paths are ours, so nothing of the text but scheme,
// host and port is kept.
QUrl originFromText(const QString& key, const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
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

QUrl decodedOrigin(const QJsonObject& object) {
    const QString key = u"origin"_s;
    const std::optional<QString> text = StoredJson::readString(object, key);
    if (!text)
        throw StoredJsonError(key, u"missing"_s);
    return originFromText(key, *text);
}

// The other origins a download of this catalogue may be sent on to, each
// held to the rules of "origin".
QList<QUrl> decodedRedirectOrigins(const QJsonObject& object) {
    const QString key = u"redirectOrigins"_s;
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw StoredJsonError(key, u"not an array"_s);
    QList<QUrl> origins;
    const QJsonArray entries = value.toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString entryKey = key + u'[' + QString::number(i) + u']';
        if (!entries.at(i).isString())
            throw StoredJsonError(entryKey, u"not a string"_s);
        origins.append(originFromText(entryKey, entries.at(i).toString()));
    }
    return origins;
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

std::optional<ModelDigest> ModelServerArchive::digest() const {
    if (sha256)
        return ModelDigest {DigestAlgorithm::sha256, *sha256};
    if (sha1)
        return ModelDigest {DigestAlgorithm::sha1, *sha1};
    return std::nullopt;
}

ModelServerCatalogue ModelServerCatalogue::published(const QUrl& origin) {
    ModelServerCatalogue catalogue;
    catalogue.origin = origin;
    const auto archive = [](const QString& path, qint64 byteCount) {
        ModelServerArchive published;
        published.path = path;
        published.byteCount = byteCount;
        return published;
    };
    catalogue.largeTurbo = archive(u"/VirevidLargeV3Turbo-q8_0.zip"_s, 1983180593);
    catalogue.small = archive(u"/VirevidSmall-q8_0.zip"_s, 410011125);
    catalogue.parakeetJointDecisionPatch = archive(u"/ParakeetJointDecisionv3-20260710.zip"_s, 0);
    catalogue.gemma4E4B = archive(u'/' + kGemma4E4BFileName.toString(), 5101718208);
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

const ModelServerArchive* ModelServerCatalogue::parakeetWeightFile(std::optional<VirevidModelFormat> format) const {
    for (const ModelServerArchive& file : parakeetWeightFiles) {
        if (!format || file.weightFile == format)
            return &file;
    }
    return nullptr;
}

ModelDownloadConfig ModelServerCatalogue::virevidConfig(VirevidModel model) const {
    const ModelServerArchive& archive = virevidArchive(model);
    return ModelDownloadConfig {url(archive),
                                archive.digest(),
                                archive.byteCount,
                                model,
                                archive.weightFile.value_or(VirevidModelFormat::q8_0),
                                archive.weightFile.has_value(),
                                archive.verifiesPublishedDigest()};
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
        catalogue.redirectOrigins = decodedRedirectOrigins(object);
        if (const std::optional<QString> modelScope = StoredJson::readString(object, u"modelScopeOrigin"))
            catalogue.modelScopeOrigin = originFromText(u"modelScopeOrigin"_s, *modelScope);
        if (const std::optional<QJsonObject> archives = StoredJson::readObject(object, u"archives")) {
            for (ModelServerArchive* archive :
                 {&catalogue.largeTurbo, &catalogue.small, &catalogue.parakeetJointDecisionPatch,
                  &catalogue.gemma4E4B})
                readArchiveEntry(*archives, *archive);
        }
        if (const std::optional<QJsonObject> files = StoredJson::readObject(object, u"files"))
            readFiles(*files, catalogue);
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
    logLine(kModelServerCatalogueTag, parts.join(u"; "_s));
    return catalogue;
}
