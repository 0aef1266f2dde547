/*
 * Writes and checks the marker that makes a folder of model files count as installed. The writer
 * stores each file's size, SHA-256 and modification time, with a digest over the revision and the
 * list. Reading has two levels: decodedMarker looks at the marker alone, while installedMarker
 * also compares its list with what lies in the folder. File contents are not hashed here; size and
 * modification time stand in for them. The functions for the speech models add their own rules on
 * file and folder names.
 */
#include "models/onnx/OnnxModelFolderMarker.h"

#include "core/DurableFile.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "models/ModelCatalogue.h"
#include "models/ModelStore.h"
#include "models/Sha256Hex.h"
#include "models/onnx/VerifiedInstallMarker.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Marker = VerifiedInstallMarker;
using VerifiedFile = VerifiedInstallMarker::File;

// Seconds from 1970-01-01 to 2001-01-01, the marker's epoch.
constexpr qint64 kMarkerEpochOffset = 978307200;
constexpr QStringView kIgnoredEntry = u".DS_Store";

// Uses lstat, so a link is described as itself and the callers' tests for a regular file or a
// folder turn it away.
std::optional<struct stat> entryAttributes(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// A file changed at 978307201 seconds and 500000000 nanoseconds gives 1.5. The offset is
// subtracted as an integer first, which leaves the double more precision for the fraction.
double markerTime(const struct stat& info) {
    return static_cast<double>(static_cast<qint64>(info.st_mtim.tv_sec) - kMarkerEpochOffset) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// The digest over the revision and the file list, so a marker whose list
// was changed by hand is no longer its own.
QString folderListDigest(const QString& revision, const std::vector<VerifiedFile>& recorded) {
    // The order of the files enters the digest, so the writer sorts them first. The path is filled
    // in last, so a percent sign in it is not taken for a placeholder. Any change to this text
    // would make existing markers fail decodedMarker.
    QString text = revision + u'\n';
    for (const VerifiedFile& file : recorded)
        text += u"%1 %2 %3\n"_s.arg(file.sha256).arg(file.byteCount).arg(file.relativePath);
    return sha256HexOfText(text);
}

// Every entry under `folder`, by relative path, with links and folders told
// apart (lstat); false when a listing fails.
bool listTree(FileOps& files, const QString& folder, const QString& prefix, std::set<QString>& regular,
              std::set<QString>& other) {
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return false;
    for (const QByteArray& encodedName : *names) {
        const QString name = QFile::decodeName(encodedName);
        const QString relative = prefix + name;
        const std::optional<struct stat> info = entryAttributes(files, folder + u'/' + name);
        // An entry that vanishes between the listing and this call fails the whole walk, and the
        // folder then counts as not installed.
        if (!info)
            return false;
        // A folder itself enters neither set, so an empty one does not affect the outcome.
        if (S_ISDIR(info->st_mode)) {
            if (!listTree(files, folder + u'/' + name, relative + u'/', regular, other))
                return false;
        } else if (S_ISREG(info->st_mode)) {
            regular.insert(relative);
        } else {
            other.insert(relative);
        }
    }
    return true;
}

// The marker's bytes, through the file layer; none when it cannot be read
// or is larger than any marker of a model folder.
std::optional<QByteArray> markerBytes(FileOps& files, const QString& folder) {
    constexpr off_t kMarkerByteLimit = 1024 * 1024;
    const QByteArray path = QFile::encodeName(folder + u'/' + kOnnxModelFolderMarkerName.toString());
    // With O_NOFOLLOW a marker that is a link fails to open and is treated as unreadable.
    const int fd = files.open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return std::nullopt;
    const FileOpsDescriptor descriptor(files, fd);
    QByteArray bytes;
    // Asks for one byte more than the limit to tell a full marker from an oversized one: 1048576
    // bytes pass, while a longer file yields 1048577 and is refused without being read to its end.
    if (readUpTo(files, fd, kMarkerByteLimit + 1, bytes) != 0 || bytes.size() > kMarkerByteLimit)
        return std::nullopt;
    return bytes;
}

// A marker that decodes and whose list digest is its own; the files are not
// looked at.
std::optional<Marker> decodedMarker(FileOps& files, const QString& folder) {
    const std::optional<struct stat> folderInfo = entryAttributes(files, folder);
    if (!folderInfo || !S_ISDIR(folderInfo->st_mode))
        return std::nullopt;
    const std::optional<QByteArray> bytes = markerBytes(files, folder);
    if (!bytes)
        return std::nullopt;
    std::optional<Marker> marker = Marker::fromJson(*bytes);
    // An empty list is refused because it would match a folder holding nothing but the marker. The
    // digest is computed again from the marker's own revision and list, in the stored order.
    if (!marker || marker->schemaVersion != 2 || marker->files.empty() ||
        marker->artifactMerkleSHA256 != folderListDigest(marker->modelRevision, marker->files))
        return std::nullopt;
    return marker;
}

std::optional<Marker> installedMarker(FileOps& files, const QString& folder) {
    const std::optional<Marker> marker = decodedMarker(files, folder);
    if (!marker)
        return std::nullopt;
    std::set<QString> regular;
    std::set<QString> other;
    // Anything that is neither a file nor a folder, such as a link, rules the folder out even
    // though the marker never mentions it.
    if (!listTree(files, folder, QString(), regular, other) || !other.empty())
        return std::nullopt;
    // The marker is written after its list is complete and so cannot be in it; left in the set, it
    // would make every comparison below fail.
    regular.erase(kOnnxModelFolderMarkerName.toString());
    // Matches at the top level only: "sub/.DS_Store" stays in the set and counts as an unrecorded
    // file.
    regular.erase(kIgnoredEntry.toString());
    std::set<QString> recorded;
    for (const VerifiedFile& entry : marker->files) {
        // A path listed twice would vanish in the set and go unnoticed in the comparison below.
        if (!recorded.insert(entry.relativePath).second)
            return std::nullopt;
        const std::optional<struct stat> info = entryAttributes(files, folder + u'/' + entry.relativePath);
        // The tolerance absorbs rounding in a time kept as a double: 0.4 milliseconds apart
        // passes, 2 milliseconds does not. A copy of the folder that does not preserve
        // modification times therefore does not count as installed.
        if (!info || !S_ISREG(info->st_mode) || static_cast<qint64>(info->st_size) != entry.byteCount ||
            std::abs(markerTime(*info) - entry.modificationTime) >= 0.001)
            return std::nullopt;
    }
    // Catches files the marker does not list; a recorded file that is gone has already failed
    // above.
    if (recorded != regular)
        return std::nullopt;
    return marker;
}

// decodedMarker refuses an empty list, so an empty result can only mean that there was no
// acceptable marker.
std::vector<OnnxModelFolderRecord> recordsOf(const std::optional<Marker>& marker) {
    std::vector<OnnxModelFolderRecord> records;
    if (marker) {
        for (const VerifiedFile& file : marker->files)
            records.push_back(OnnxModelFolderRecord {file.relativePath, file.byteCount, file.sha256});
    }
    return records;
}

} // namespace

void writeOnnxModelFolderMarker(FileOps& files, const QString& folder, const QString& revision,
                                std::vector<OnnxModelFolderRecord> checked) {
    std::vector<VerifiedFile> recorded;
    for (OnnxModelFolderRecord& file : checked)
        recorded.push_back(VerifiedFile {std::move(file.relativePath), file.byteCount, std::move(file.sha256), 0});
    for (VerifiedFile& entry : recorded) {
        const std::optional<struct stat> info = entryAttributes(files, folder + u'/' + entry.relativePath);
        // Compares the size again, so a file cut short or replaced by a link since the caller's
        // check stops the install. The SHA-256 is taken from the caller as it is.
        if (!info || !S_ISREG(info->st_mode) || static_cast<qint64>(info->st_size) != entry.byteCount)
            throw ModelError::verificationFailed(u"staged_file_changed"_s);
        entry.modificationTime = markerTime(*info);
    }
    // Must come before the digest, which depends on the order. isSenseVoiceFolderInstalled relies
    // on the sorted list as well.
    std::sort(recorded.begin(), recorded.end(),
              [](const VerifiedFile& a, const VerifiedFile& b) { return a.relativePath < b.relativePath; });
    Marker marker;
    marker.schemaVersion = 2;
    marker.modelRevision = revision;
    marker.artifactMerkleSHA256 = folderListDigest(revision, recorded);
    marker.files = std::move(recorded);
    // Written last, so a file refused above leaves no new marker behind.
    writeFileDurably(folder + u'/' + kOnnxModelFolderMarkerName.toString(), marker.toJson(), files);
}

bool isOnnxModelFolderInstalled(FileOps& files, const QString& folder) {
    return installedMarker(files, folder).has_value();
}

std::optional<QString> onnxModelFolderRevision(FileOps& files, const QString& folder) {
    const std::optional<Marker> marker = installedMarker(files, folder);
    if (!marker)
        return std::nullopt;
    return marker->modelRevision;
}

std::vector<QString> onnxModelFolderFiles(FileOps& files, const QString& folder) {
    std::vector<QString> paths;
    for (OnnxModelFolderRecord& record : onnxModelFolderRecords(files, folder))
        paths.push_back(std::move(record.relativePath));
    return paths;
}

std::vector<OnnxModelFolderRecord> onnxModelFolderRecords(FileOps& files, const QString& folder) {
    return recordsOf(installedMarker(files, folder));
}

// Returns what the marker lists even when files have since changed or gone, so unlike
// onnxModelFolderRecords it does not show that the folder is installed.
std::vector<OnnxModelFolderRecord> onnxModelFolderMarkedRecords(FileOps& files, const QString& folder) {
    return recordsOf(decodedMarker(files, folder));
}

namespace OnnxSpeechModelFolders {

// Compares the whole list in order: a further recorded file makes this false, and the model's name
// has to sort before that of the tokens.
bool isSenseVoiceFolderInstalled(FileOps& files, const QString& folder) {
    return onnxModelFolderFiles(files, folder) ==
           std::vector<QString> {kSenseVoiceModelFileName.toString(), kSenseVoiceTokensFileName.toString()};
}

// Only the first eight characters count: a revision "0123456789ab" gives the prefix followed by
// "01234567".
QString qwen3FolderName(const QString& revision) { return ModelStore::kQwen3FolderPrefix.toString() + revision.left(8); }

// A revision shorter than eight characters is refused, as it could not fill the part of the folder
// name taken from it.
std::optional<QString> installedQwen3FolderRevision(FileOps& files, const QString& folder) {
    std::optional<QString> revision = onnxModelFolderRevision(files, folder);
    // A folder renamed by hand no longer names the files it holds.
    if (!revision || revision->size() < 8 || QFileInfo(folder).fileName() != qwen3FolderName(*revision))
        return std::nullopt;
    return revision;
}

bool isQwen3FolderInstalled(FileOps& files, const QString& folder) {
    return installedQwen3FolderRevision(files, folder).has_value();
}

} // namespace OnnxSpeechModelFolders
