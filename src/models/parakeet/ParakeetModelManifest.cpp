/*
 * Turns the JSON list of model files into a checked manifest, and computes the order and identity
 * that the integrity checks rely on. fromResources locates the file, reads it up to a limit and
 * passes it to decodeValidated, which decodes every field before judging the values. Decoding
 * errors are exceptions up to that point; fromResources turns them into an empty result, which
 * shipped keeps for the life of the process. computeManifestIdentity sorts through sortedByPath
 * first, so the listing order does not affect it.
 */
#include "models/parakeet/ParakeetModelManifest.h"

#include "core/FileOps.h"
#include "core/LinuxFileOps.h"
#include "core/LocalizedText.h"
#include "core/StoredJson.h"
#include "models/Sha256Hex.h"
#include "platform/resources/ResourceLocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kManifestUnreadableText{"ParakeetModelManifest",
                                                "The model's file list that came with the program is damaged."};

// A manifest lists a few dozen files; anything far larger is not one.
constexpr off_t kManifestReadLimit = 4 * 1024 * 1024;

// For input that cannot be decoded: not a JSON object, a missing key or a wrong type.
[[noreturn]] void corrupted(const QString& detail) {
    throw ParakeetModelManifestError(ParakeetModelManifestError::Kind::dataCorrupted, detail);
}

// For input that decoded well but holds values that are not accepted, such as another format or a
// path leaving the folder.
[[noreturn]] void refused(const QString& detail) {
    throw ParakeetModelManifestError(ParakeetModelManifestError::Kind::fileReadCorruptFile, detail);
}

// Missing keys and wrong types both fail decoding, as a strict decoder does.
template <typename Read>
auto required(const QJsonObject& object, QStringView key, Read read) {
    // An empty result from `read` means a missing key, a StoredJsonError a wrong type. Both calls
    // to corrupted() throw, so the function returns only with a value.
    try {
        if (auto value = read(object, key))
            return *value;
    } catch (const StoredJsonError&) {
        corrupted(u"wrong type key="_s + key.toString());
    }
    corrupted(u"missing key="_s + key.toString());
}

ParakeetModelManifest::Entry decodeEntry(const QJsonValue& value) {
    if (!value.isObject())
        corrupted(u"entry is not an object"_s);
    const QJsonObject object = value.toObject();
    // Braced initialisers are evaluated left to right, so with several keys missing the error
    // names the first in this order.
    return {required(object, u"path", StoredJson::readString), required(object, u"size", StoredJson::readInt64),
            required(object, u"sha256", StoredJson::readString)};
}

// Compares whole components: "a/../b" is refused, while "a..b/c" passes.
bool hasParentComponent(const QString& path) {
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    return components.contains(u".."_s);
}

} // namespace

ParakeetModelManifestError::ParakeetModelManifestError(Kind kind, const QString& detail)
    : Error(kind == Kind::dataCorrupted ? u"manifest_data_corrupted"_s : u"manifest_file_read_corrupt_file"_s,
            kManifestUnreadableText.text(), detail),
      m_kind(kind) {
    setKindIndex(static_cast<int>(kind));
}

// Entries keep the order of `files`. Nothing is validated here, so a manifest without files is
// written out but refused by decodeValidated.
QByteArray ParakeetModelManifest::toJson() const {
    QJsonArray entries;
    for (const Entry& entry : files)
        entries.append(QJsonObject{{u"path"_s, entry.path}, {u"size"_s, entry.size}, {u"sha256"_s, entry.sha256}});
    const QJsonObject object{{u"format"_s, format}, {u"model"_s, model}, {u"files"_s, entries}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ParakeetModelManifest ParakeetModelManifest::decodeValidated(const QByteArray& json) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        corrupted(u"not a JSON object"_s);
    const QJsonObject object = document.object();
    ParakeetModelManifest manifest;
    // Held in a local and judged only after all entries are decoded. Format 2 with an entry
    // lacking its size therefore reports the missing key, not the format.
    const qint64 format = required(object, u"format", StoredJson::readInt64);
    manifest.model = required(object, u"model", StoredJson::readString);
    const QJsonArray entries = required(object, u"files", StoredJson::readArray);
    for (const QJsonValue& value : entries)
        manifest.files.push_back(decodeEntry(value));

    if (format != 1)
        refused(u"format=%1"_s.arg(format));
    manifest.format = 1;
    if (manifest.files.empty())
        refused(u"no files"_s);
    for (const Entry& entry : manifest.files) {
        // Every path is joined to the model folder, so none may leave it.
        if (entry.path.isEmpty() || entry.path.startsWith(u'/') || hasParentComponent(entry.path))
            refused(u"bad path"_s);
        // Zero is allowed, as a model folder may contain empty files.
        if (entry.size < 0)
            refused(u"negative size"_s);
        // A SHA-256 digest has 32 bytes, hence 64 hex digits.
        if (entry.sha256.size() != 64)
            refused(u"bad digest length"_s);
    }
    return manifest;
}

// A file that is absent, unreadable, too large or invalid gives the same empty result, and the
// load gate then falls back to its structural check.
std::optional<ParakeetModelManifest> ParakeetModelManifest::fromResources(const ResourceLocator& resources,
                                                                          FileOps& files) {
    const QString path = resources.locate(kResourceName.toString());
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = readFileOfAtMost(files, path, kManifestReadLimit);
    if (!bytes)
        return std::nullopt;
    try {
        return decodeValidated(*bytes);
    } catch (const ParakeetModelManifestError&) {
        return std::nullopt;
    }
}

const std::optional<ParakeetModelManifest>& ParakeetModelManifest::shipped() {
    // A static local is initialised once, even with several threads calling. An empty result is
    // kept too, so a manifest that appears later is not seen until the program restarts.
    static const std::optional<ParakeetModelManifest> manifest =
        fromResources(ResourceLocator::forApplication(), LinuxFileOps::shared());
    return manifest;
}

std::vector<ParakeetModelManifest::Entry> sortedByPath(std::vector<ParakeetModelManifest::Entry> entries) {
    // Byte order of the UTF-8 paths, not QString's UTF-16 order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ParakeetModelManifest::Entry& a, const ParakeetModelManifest::Entry& b) {
                         // The orders differ beyond U+FFFF: U+FF5E sorts before U+1F600 in UTF-8
                         // (EF before F0), but after it in UTF-16 (FF5E after D83D).
                         return a.path.toUtf8() < b.path.toUtf8();
                     });
    return entries;
}

// Covers path, size and digest, but not the model name or format. Changing the separators or the
// order would change every identity, so existing receipts would stop matching and large files
// would be hashed again.
QString computeManifestIdentity(const std::vector<ParakeetModelManifest::Entry>& entries) {
    QStringList lines;
    for (const ParakeetModelManifest::Entry& entry : sortedByPath(entries))
        lines.append(entry.path + u'\t' + QString::number(entry.size) + u'\t' + entry.sha256);
    return sha256HexOfText(lines.join(u'\n'));
}

std::vector<ParakeetModelManifest::Entry> manifestEntriesUnderFolder(
    QString folder, const std::vector<ParakeetModelManifest::Entry>& entries) {
    // The closing slash keeps similar names apart: for "m", "m/a.bin" is returned as "a.bin",
    // while "mx/a.bin" is left out.
    if (!folder.endsWith(u'/'))
        folder.append(u'/');
    std::vector<ParakeetModelManifest::Entry> inside;
    for (const ParakeetModelManifest::Entry& entry : entries) {
        if (entry.path.startsWith(folder))
            inside.push_back({entry.path.mid(folder.size()), entry.size, entry.sha256});
    }
    return inside;
}
