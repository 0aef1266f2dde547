/*
 * Writes a marker that describes a checked model folder and later decides from that marker whether
 * the folder is still the same. Writing combines the pinned sizes and digests with modification
 * times read from the disk; checking reads the JSON back and compares it with the pinned values,
 * the folder's listing and fresh file attributes. The tokenizer has no pinned digest, so its
 * record is made from the file itself, and validateCachedTokenizer is the step that hashes it
 * again. Errors are thrown by the methods that change the folder, while the yes-or-no checks turn
 * them into false.
 */
#include "recognition/qwen3model/Qwen3ASR17BModelIntegrity.h"

#include "core/DurableFile.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "models/ModelInstallWork.h"
#include "models/Sha256Hex.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using VerifiedFile = Qwen3ASR17BModelIntegrity::VerifiedFile;
using VerifiedInstallMarker = Qwen3ASR17BModelIntegrity::VerifiedInstallMarker;

// A marker lists nine small records; anything this large is not one.
constexpr off_t kMarkerByteLimit = 1 << 20;
// Kept as an integer so that it can be subtracted from tv_sec exactly, before the result becomes a
// double.
constexpr qint64 kReferenceDateOffset = static_cast<qint64>(StoredJson::kReferenceDateOffset);
// In seconds. Times 0.0004 apart match and times 0.002 apart do not.
constexpr double kModificationTimeTolerance = 0.001;

QString tokenizerName() {
    return kQwen3GeneratedTokenizerFileName.toString();
}

QString inFolder(const QString& folder, const QString& name) {
    return folder + u'/' + name;
}

// The entry's own attributes (a link is not followed); errno stays set
// when there are none.
std::optional<struct stat> attributesOf(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

struct stat attributesOrThrow(FileOps& files, const QString& path) {
    const std::optional<struct stat> info = attributesOf(files, path);
    if (!info)
        throw PosixError(errno, u"lstat", path);
    return *info;
}

// Whether anything is at `path`; a failure other than "no such entry"
// counts as something there, so the caller's next step reports it.
bool entryExists(FileOps& files, const QString& path) {
    return attributesOf(files, path) || errno != ENOENT;
}

// Content modification time in seconds since 2001-01-01 UTC; the whole
// seconds are moved to that epoch first, so nothing is lost to rounding.
double referenceModificationTime(const struct stat& info) {
    // A file modified 10 whole seconds after the reference date with tv_nsec 500000000 gives 10.5.
    // Earlier files give negative values, which compare in the same way.
    return static_cast<double>(static_cast<qint64>(info.st_mtim.tv_sec) - kReferenceDateOffset) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// lstat's regular-file flag is never set for a link.
bool isRegularOfSize(const struct stat& info, qint64 byteCount) {
    return S_ISREG(info.st_mode) && static_cast<qint64>(info.st_size) == byteCount;
}

bool timesMatch(double actual, double recorded) {
    return std::abs(actual - recorded) < kModificationTimeTolerance;
}

QJsonObject fileToJson(const VerifiedFile& file) {
    QJsonObject object;
    object.insert(u"relativePath"_s, file.relativePath);
    object.insert(u"byteCount"_s, file.byteCount);
    object.insert(u"sha256"_s, file.sha256);
    object.insert(u"modificationTime"_s, file.modificationTime);
    return object;
}

// One missing field discards the record. A StoredJsonError raised in here passes up to fromJson,
// whose try block encloses the call.
std::optional<VerifiedFile> fileFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> path = StoredJson::readString(object, u"relativePath");
    const std::optional<qint64> byteCount = StoredJson::readInt64(object, u"byteCount");
    const std::optional<QString> sha256 = StoredJson::readString(object, u"sha256");
    const std::optional<double> time = StoredJson::readDouble(object, u"modificationTime");
    if (!path || !byteCount || !sha256 || !time)
        return std::nullopt;
    return VerifiedFile {*path, *byteCount, *sha256, *time};
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// changed.
const VerifiedFile* firstRecordNamed(const std::vector<VerifiedFile>& files, const QString& name) {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const VerifiedFile& file) { return file.relativePath == name; });
    return found == files.end() ? nullptr : &*found;
}

} // namespace

bool isLowercaseSHA256Hex(QStringView text) {
    // 64 digits of 4 bits make up the 256 bits of the digest. Upper-case digits are refused
    // because digests are compared as plain strings in this file.
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

QByteArray VerifiedInstallMarker::toJson() const {
    QJsonArray records;
    for (const VerifiedFile& file : files)
        records.append(fileToJson(file));
    // QJsonObject keeps its keys sorted, which is the order the marker is
    // written in.
    QJsonObject object;
    object.insert(u"schemaVersion"_s, schemaVersion);
    object.insert(u"modelRevision"_s, modelRevision);
    object.insert(u"artifactMerkleSHA256"_s, artifactMerkleSHA256);
    object.insert(u"files"_s, records);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<VerifiedInstallMarker> VerifiedInstallMarker::fromJson(const QByteArray& json) {
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // The try block also covers the records in the loop, so a field the readers reject by throwing
    // ends as "no marker" too.
    try {
        const std::optional<qint64> version = StoredJson::readInt64(object, u"schemaVersion");
        const std::optional<QString> revision = StoredJson::readString(object, u"modelRevision");
        const std::optional<QString> artifact = StoredJson::readString(object, u"artifactMerkleSHA256");
        const std::optional<QJsonArray> records = StoredJson::readArray(object, u"files");
        if (!version || !revision || !artifact || !records)
            return std::nullopt;
        VerifiedInstallMarker marker {*version, *revision, *artifact, {}};
        // One bad record rejects the whole marker, so a caller does not see a partial file list.
        // Duplicate names and unknown schema versions still pass here; isInstallVerifiedOrThrow
        // turns those down.
        for (const QJsonValue& record : *records) {
            std::optional<VerifiedFile> file = fileFromJson(record);
            if (!file)
                return std::nullopt;
            marker.files.push_back(std::move(*file));
        }
        return marker;
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

Qwen3ASR17BModelIntegrity::Qwen3ASR17BModelIntegrity(FileOps& files, const Qwen3PinnedFiles& pinned)
    : m_files(files), m_pinned(pinned) {}

QString Qwen3ASR17BModelIntegrity::markerPath(const QString& folder) {
    return inFolder(folder, kQwen3VerifiedInstallMarkerName.toString());
}

bool Qwen3ASR17BModelIntegrity::pinnedValuesAreWellFormed() const {
    // The empty list needs its own test, because all_of below is true for an empty range.
    if (m_pinned.modelFiles.empty() || !isLowercaseSHA256Hex(m_pinned.licenseSha256))
        return false;
    return std::all_of(m_pinned.modelFiles.begin(), m_pinned.modelFiles.end(),
                       [](const Qwen3PinnedFile& file) { return isLowercaseSHA256Hex(file.sha256); });
}

QString Qwen3ASR17BModelIntegrity::pinnedArtifactDigest() const {
    if (!pinnedValuesAreWellFormed())
        return {};
    // The digest depends on this exact text: the revision line, one line per file with name, size
    // and digest separated by tabs, then the license line. Files are listed in catalogue order, so
    // reordering them or changing the format gives another digest, and markers already on disk
    // stop matching.
    QString listing = kQwen3ModelRevision.toString() + u'\n';
    for (const Qwen3PinnedFile& file : m_pinned.modelFiles)
        listing += u"%1\t%2\t%3\n"_s.arg(file.name).arg(file.byteCount).arg(file.sha256);
    listing += u"license\t%1\t%2\n"_s.arg(m_pinned.licenseByteCount).arg(m_pinned.licenseSha256);
    return sha256HexOfText(listing);
}

QString Qwen3ASR17BModelIntegrity::sha256HexOfFile(const QString& path) const {
    return fileSHA256Hex(m_files, path);
}

bool Qwen3ASR17BModelIntegrity::hasExpectedModelDigest(const QString& licenseFile) const {
    const std::optional<struct stat> info = attributesOf(m_files, licenseFile);
    if (!info || !isRegularOfSize(*info, m_pinned.licenseByteCount) || !isLowercaseSHA256Hex(m_pinned.licenseSha256))
        return false;
    try {
        return sha256HexOfFile(licenseFile) == m_pinned.licenseSha256;
    } catch (const std::exception&) {
        // A license file that cannot be read counts as a mismatch.
        return false;
    }
}

bool Qwen3ASR17BModelIntegrity::hasAllModelFiles(const QString& folder) const {
    for (const Qwen3PinnedFile& file : m_pinned.modelFiles) {
        const std::optional<struct stat> info = attributesOf(m_files, inFolder(folder, file.name));
        if (!info || !isRegularOfSize(*info, file.byteCount))
            return false;
    }
    // With no pinned files the loop finds nothing wrong, so the empty list is turned into false
    // here.
    return !m_pinned.modelFiles.empty();
}

std::optional<VerifiedInstallMarker> Qwen3ASR17BModelIntegrity::readMarker(const QString& folder) const {
    const QString path = markerPath(folder);
    const int fd = m_files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const FileOpsDescriptor descriptor(m_files, fd);
    QByteArray json;
    // Reading one byte past the limit tells a marker of exactly 1048576 bytes, which passes, from
    // a larger one, without loading the rest of a huge file.
    if (readUpTo(m_files, fd, kMarkerByteLimit + 1, json) != 0 || json.size() > kMarkerByteLimit)
        return std::nullopt;
    return VerifiedInstallMarker::fromJson(json);
}

bool Qwen3ASR17BModelIntegrity::isInstallVerified(const QString& folder) const {
    try {
        // An exception on the way, such as a failed folder listing, means the folder could not be
        // confirmed, which callers see as not verified.
        return isInstallVerifiedOrThrow(folder);
    } catch (const std::exception&) {
        return false;
    }
}

// The steps go from the pinned values to the marker, then to the set of names, and last to the
// attributes of each file. The later lookups with at() rely on the earlier comparison of names, so
// that order must stay.
bool Qwen3ASR17BModelIntegrity::isInstallVerifiedOrThrow(const QString& folder) const {
    if (!pinnedValuesAreWellFormed() || !hasAllModelFiles(folder))
        return false;
    const std::optional<VerifiedInstallMarker> marker = readMarker(folder);
    if (!marker || (marker->schemaVersion != 1 && marker->schemaVersion != 2))
        return false;
    if (marker->modelRevision != kQwen3ModelRevision || marker->artifactMerkleSHA256 != pinnedArtifactDigest())
        return false;

    // The map points into marker->files, so the marker must stay alive and unchanged until the end
    // of the method. A name recorded twice fails the emplace and rejects the marker.
    std::map<QString, const VerifiedFile*> recorded;
    for (const VerifiedFile& file : marker->files) {
        if (!recorded.emplace(file.relativePath, &file).second)
            return false;
    }
    const QString tokenizer = tokenizerName();
    // Asked once and used twice: for the records the marker should hold and for the entries the
    // folder should hold.
    const bool tokenizerExists = entryExists(m_files, inFolder(folder, tokenizer));
    // A tokenizer record belongs to schema version 2 only. When a version 2 marker records the
    // tokenizer but the file is gone, the record is unexpected and the names differ below.
    const bool tokenizerExpected = marker->schemaVersion == 2 && tokenizerExists;

    std::set<QString> expected;
    for (const Qwen3PinnedFile& file : m_pinned.modelFiles)
        expected.insert(file.name);
    std::set<QString> recordedNames;
    for (const auto& [name, file] : recorded)
        recordedNames.insert(name);
    std::set<QString> expectedRecords = expected;
    if (tokenizerExpected)
        expectedRecords.insert(tokenizer);
    // Set equality catches both a pinned file without a record and a record for a file that does
    // not belong here.
    if (recordedNames != expectedRecords)
        return false;

    const std::optional<std::vector<QByteArray>> listed = listFolderNames(m_files, folder);
    if (!listed)
        return false;
    // The marker file is itself an entry of the folder, so it joins the expected names below. A
    // stray file, such as a leftover partial download, makes the sets differ.
    std::set<QString> present;
    for (const QByteArray& name : *listed) {
        const QString decoded = QFile::decodeName(name);
        if (decoded != kQwen3IgnoredFolderEntry)
            present.insert(decoded);
    }
    std::set<QString> expectedEntries = expected;
    expectedEntries.insert(kQwen3VerifiedInstallMarkerName.toString());
    if (tokenizerExists)
        expectedEntries.insert(tokenizer);
    if (present != expectedEntries)
        return false;

    for (const Qwen3PinnedFile& pinned : m_pinned.modelFiles) {
        // at() cannot fail, since the recorded names were found equal to the expected ones above.
        const VerifiedFile& record = *recorded.at(pinned.name);
        // The marker's artifact digest covers the pinned list, not these records, so their size
        // and digest are compared on their own.
        if (record.byteCount != pinned.byteCount || record.sha256 != pinned.sha256)
            return false;
        const std::optional<struct stat> info = attributesOf(m_files, inFolder(folder, pinned.name));
        if (!info || !isRegularOfSize(*info, pinned.byteCount) ||
            !timesMatch(referenceModificationTime(*info), record.modificationTime))
            return false;
    }
    if (!tokenizerExpected)
        return true;
    // The tokenizer is expected here, so the comparison of names has already shown that its record
    // exists.
    const VerifiedFile& record = *recorded.at(tokenizer);
    // With no pinned digest to compare against, only the form of the recorded one is tested, and
    // the contents are not read. An empty tokenizer is refused here as it is when the marker is
    // written.
    return record.byteCount >= 1 && isLowercaseSHA256Hex(record.sha256) &&
           fileMatchesVerifiedRecord(record.byteCount, inFolder(folder, tokenizer), record.modificationTime);
}

bool Qwen3ASR17BModelIntegrity::fileMatchesVerifiedRecord(qint64 byteCount, const QString& path,
                                                          double modificationTime) const {
    const std::optional<struct stat> info = attributesOf(m_files, path);
    return info && isRegularOfSize(*info, byteCount) &&
           timesMatch(referenceModificationTime(*info), modificationTime);
}

void Qwen3ASR17BModelIntegrity::writeVerifiedInstallMarker(const QString& folder) const {
    // Without well-formed pinned digests there is nothing to vouch with.
    if (!pinnedValuesAreWellFormed())
        throw Qwen3ASR17BError::modelNotLoaded();
    VerifiedInstallMarker marker {2, kQwen3ModelRevision.toString(), pinnedArtifactDigest(), {}};
    for (const Qwen3PinnedFile& pinned : m_pinned.modelFiles) {
        // A missing file surfaces as a PosixError from lstat, while a file of the wrong kind or
        // size is reported as modelNotLoaded.
        const struct stat info = attributesOrThrow(m_files, inFolder(folder, pinned.name));
        if (!isRegularOfSize(info, pinned.byteCount))
            throw Qwen3ASR17BError::modelNotLoaded();
        // The digest is copied from the pinned values, not computed here; just the modification
        // time comes from the disk.
        marker.files.push_back({pinned.name, pinned.byteCount, pinned.sha256, referenceModificationTime(info)});
    }
    const QString tokenizer = inFolder(folder, tokenizerName());
    if (entryExists(m_files, tokenizer)) {
        const struct stat info = attributesOrThrow(m_files, tokenizer);
        if (!S_ISREG(info.st_mode) || info.st_size <= 0)
            throw Qwen3ASR17BError::modelNotLoaded();
        // The attributes were read before hashing starts. If the file is rewritten meanwhile, its
        // new modification time no longer fits the recorded one, and the next check notices.
        marker.files.push_back({tokenizerName(), static_cast<qint64>(info.st_size), sha256HexOfFile(tokenizer),
                                referenceModificationTime(info)});
    }
    // Makes the marker's order independent of the catalogue's. Verification goes by name and does
    // not need it.
    std::sort(marker.files.begin(), marker.files.end(),
              [](const VerifiedFile& a, const VerifiedFile& b) { return a.relativePath < b.relativePath; });
    // The folder's listing is part of the check: the temporary goes beside it.
    writeFileDurablyThrough(markerPath(folder), marker.toJson(), m_files, QFileInfo(folder).absolutePath());
}

void Qwen3ASR17BModelIntegrity::removeVerifiedInstallMarker(const QString& folder) const {
    const QString path = markerPath(folder);
    if (m_files.unlink(QFile::encodeName(path).constData()) != 0)
        throw PosixError(errno, u"unlink", path);
}

void Qwen3ASR17BModelIntegrity::removeCachedTokenizer(const QString& folder) const {
    const QString path = inFolder(folder, tokenizerName());
    const int error = removeFileTree(m_files, path);
    // An absent tokenizer is already the wanted state. The error arrives as a return value here,
    // not through errno.
    if (error != 0 && error != ENOENT)
        throw PosixError(error, u"remove", path);
}

void Qwen3ASR17BModelIntegrity::validateCachedTokenizer(const QString& folder) const {
    const QString tokenizer = inFolder(folder, tokenizerName());
    if (!entryExists(m_files, tokenizer))
        return;
    const std::optional<VerifiedInstallMarker> marker = readMarker(folder);
    // An unreadable marker, a version 1 marker and a marker without a tokenizer record all leave
    // this null, and the tokenizer is then deleted below.
    const VerifiedFile* record =
        marker && marker->schemaVersion == 2 ? firstRecordNamed(marker->files, tokenizerName()) : nullptr;
    // The digest's form is tested first, so a malformed record costs no hashing of the file.
    if (record && isLowercaseSHA256Hex(record->sha256) && sha256HexOfFile(tokenizer) == record->sha256)
        return;
    // Deletion must come first: writeVerifiedInstallMarker records whatever tokenizer it finds, so
    // the reverse order would vouch for the very file that failed. The rewrite is needed as well,
    // because the old marker may still list the deleted file and would then fail verification.
    removeCachedTokenizer(folder);
    writeVerifiedInstallMarker(folder);
}
