#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class FileOps;

// The marker written into an installed ONNX model folder, in the verified
// install marker's format: the revision, a digest over the file list, and
// each file's size, SHA-256 and modification time.
inline constexpr QStringView kOnnxModelFolderMarkerName = u".murmurscribe-verified-v1.json";

// One checked file as the marker records it; its time is read when the
// marker is written.
struct OnnxModelFolderRecord {
    // Inside the model folder, "/"-separated plain names.
    QString relativePath;
    qint64 byteCount = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;
};

// Writes the marker of `folder` for exactly these files, each of which must
// be a regular file of its recorded size there, durably and in one step.
// Throws ModelError::verificationFailed for a file that is not, or the
// file system's PosixError.
void writeOnnxModelFolderMarker(FileOps& files, const QString& folder, const QString& revision,
                                std::vector<OnnxModelFolderRecord> recorded);

// An installed folder: a marker that decodes, whose file list digest is its
// own, and a folder that holds exactly its files (".DS_Store" aside), each
// a regular file (not a link) of its recorded size and modification time.
// Reads no file's content; never throws.
bool isOnnxModelFolderInstalled(FileOps& files, const QString& folder);
// The revision the installed folder's marker records; none when not installed.
std::optional<QString> onnxModelFolderRevision(FileOps& files, const QString& folder);
// The files the marker records, by relative path; empty when not installed.
std::vector<QString> onnxModelFolderFiles(FileOps& files, const QString& folder);
// The same files with the size and SHA-256 the marker records for each, in
// the marker's order (by path); empty when not installed.
std::vector<OnnxModelFolderRecord> onnxModelFolderRecords(FileOps& files, const QString& folder);
// What the marker of `folder` records, when it decodes and its list digest
// is its own, whatever the folder holds: for a caller with its own rule for
// the files. Never throws.
std::vector<OnnxModelFolderRecord> onnxModelFolderMarkedRecords(FileOps& files, const QString& folder);

// The ONNX speech model folders of the store (named by ModelStore).
namespace OnnxSpeechModelFolders {

// SenseVoice Small: the hub's int8 model and its token table.
inline constexpr QStringView kSenseVoiceModelFileName = u"model.int8.onnx";
inline constexpr QStringView kSenseVoiceTokensFileName = u"tokens.txt";

// The installed SenseVoice folder: exactly the model and the token table.
bool isSenseVoiceFolderInstalled(FileOps& files, const QString& folder);
// Where the Qwen3-ASR 1.7B ONNX files come from: a ModelScope repository and
// the folder in it that holds them.
inline constexpr QStringView kQwen3SourceRepository = u"zengshuishui/Qwen3-ASR-onnx";
inline constexpr QStringView kQwen3SourceFolder = u"model_1.7B";

// ModelStore's prefix + the first 8 characters of `revision`.
QString qwen3FolderName(const QString& revision);
// The installed Qwen3-ASR folder, whose name ends with its marker's revision.
bool isQwen3FolderInstalled(FileOps& files, const QString& folder);
// The revision of the installed Qwen3-ASR folder; none when it is not installed.
std::optional<QString> installedQwen3FolderRevision(FileOps& files, const QString& folder);

} // namespace OnnxSpeechModelFolders
