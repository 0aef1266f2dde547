#pragma once

#include <QString>

#include <optional>
#include <vector>

class FileOps;

// The lower-case hexadecimal SHA-256 of the file's bytes, read in pieces of
// 1 MiB so that memory stays flat for archives of gigabytes. Blocking: the
// manager runs it on the thread pool. Throws PosixError for a failed open,
// read or close.
QString fileSHA256Hex(FileOps& files, const QString& path);
// The same, or none when the file cannot be read.
std::optional<QString> sha256HexOfFile(FileOps& files, const QString& path);

// One file of the published Qwen3-ASR model: its name in the model folder,
// its exact byte count and its SHA-256 (64 lower-case hexadecimal digits).
struct Qwen3PinnedFile {
    QString name;
    qint64 byteCount = 0;
    QString sha256;
};

// What a verified Qwen3-ASR install holds: the model folder's files in the
// order they are checked, and the licence text beside the folder.
struct Qwen3PinnedFiles {
    std::vector<Qwen3PinnedFile> modelFiles;
    qint64 licenseByteCount = 0;
    QString licenseSha256;

    // The published model's names and sizes. The digests are release data
    // that come with the model server's catalogue; without them (empty) no
    // folder verifies.
    static Qwen3PinnedFiles published();
    bool hasDigests() const;
};

// The marker the Qwen3-ASR engine writes beside the model files, and the
// Finder's entry, are the only other entries a verified folder may hold.
inline constexpr QStringView kQwen3VerifiedInstallMarkerName = u".murmurscribe-verified-v1.json";
inline constexpr QStringView kQwen3IgnoredFolderEntry = u".DS_Store";
// Made by the engine's tokenizer at load time; not a published file.
inline constexpr QStringView kQwen3GeneratedTokenizerFileName = u"tokenizer.json";
