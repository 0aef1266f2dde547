#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class FileOps;
struct Qwen3PinnedFiles;

// The model repository's revision the Qwen3-ASR files come from; every
// marker carries it, and its first eight digits end the model folder's name.
inline constexpr QStringView kQwen3ModelRevision = u"e5450a26d1fd417c45fc9c405651ddc3180a27a6";

// Exactly 64 characters, each "0"-"9" or "a"-"f".
bool isLowercaseSHA256Hex(QStringView text);

// Whether a Qwen3-ASR model folder is the pinned model, and the verified
// install marker that records it: the folder's contents are hashed once
// (by the model manager, after a download or a re-verification), and from
// then on only each file's kind, size and modification time are compared
// with the marker. The one file that is not pinned, the tokenizer the
// library caches as "tokenizer.json", is recorded with its own digest.
//
// Pinned values come from the release's catalogue; an empty or malformed one
// (not 64 lower-case hex digits) never verifies and never gets a marker.
// The checks never throw and leave the folder as it is. Blocking file work,
// no state of its own: any thread.
class Qwen3ASR17BModelIntegrity {
public:
    // One file as the marker records it; modification times in seconds
    // since 2001-01-01 UTC.
    struct VerifiedFile {
        QString relativePath;
        qint64 byteCount = 0;
        QString sha256;
        double modificationTime = 0;
        bool operator==(const VerifiedFile&) const = default;
    };

    struct VerifiedInstallMarker {
        // 2 when written; 1 and 2 are read.
        qint64 schemaVersion = 2;
        QString modelRevision;
        QString artifactMerkleSHA256;
        std::vector<VerifiedFile> files;
        bool operator==(const VerifiedInstallMarker&) const = default;

        // Keys sorted, pretty-printed.
        QByteArray toJson() const;
        // None for anything but an object with every key of the right type
        // (unknown keys are ignored).
        static std::optional<VerifiedInstallMarker> fromJson(const QByteArray& json);
    };

    Qwen3ASR17BModelIntegrity(FileOps& files, const Qwen3PinnedFiles& pinned);

    // The pinned artifact digest: the SHA-256 of the pinned revision and the
    // pinned file list (names, sizes, digests, licence digest), so a marker
    // written for any other artifact never matches. Empty when a pinned value
    // is malformed.
    QString pinnedArtifactDigest() const;

    // The file's SHA-256, read in pieces of 1 MiB; throws PosixError.
    QString sha256HexOfFile(const QString& path) const;
    // The licence text is a regular file of its pinned size (checked before
    // it is read) with its pinned digest.
    bool hasExpectedModelDigest(const QString& licenseFile) const;
    // Every pinned file is a regular file (not a link) of its exact size.
    bool hasAllModelFiles(const QString& folder) const;
    // The marker is valid for the pinned artifact, the folder holds nothing
    // else, and no recorded file has changed its kind, size or time.
    bool isInstallVerified(const QString& folder) const;
    // Records the pinned files (vouched for by their pinned digests, so only
    // after their contents were checked) and the cached tokenizer, hashed
    // now; replaces the marker atomically. Throws Qwen3ASR17BError
    // modelNotLoaded for a file that is not as pinned, else the file error.
    void writeVerifiedInstallMarker(const QString& folder) const;
    // Throws PosixError, also when there is no marker.
    void removeVerifiedInstallMarker(const QString& folder) const;
    // Deletes "tokenizer.json" when it is there; throws PosixError.
    void removeCachedTokenizer(const QString& folder) const;
    // Keeps "tokenizer.json" only when the marker vouches for its digest;
    // otherwise deletes it and rewrites the marker. Throws what the
    // deletion, hashing or writing throws.
    void validateCachedTokenizer(const QString& folder) const;
    // A regular file (not a link) of that size whose modification time is
    // less than 1 ms from the given one.
    bool fileMatchesVerifiedRecord(qint64 byteCount, const QString& path, double modificationTime) const;

    // The marker as stored; none when it cannot be read or decoded.
    std::optional<VerifiedInstallMarker> readMarker(const QString& folder) const;
    static QString markerPath(const QString& folder);

private:
    bool pinnedValuesAreWellFormed() const;
    bool isInstallVerifiedOrThrow(const QString& folder) const;

    FileOps& m_files;
    const Qwen3PinnedFiles& m_pinned;
};
