#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class FileOps;

// What a new transfer could reuse: "partial" bytes to resume from, or a
// complete "downloaded" payload.
enum class ResumableTransferState { partial, downloaded };

QString resumableTransferStateRawValue(ResumableTransferState state);
std::optional<ResumableTransferState> resumableTransferStateFromRaw(QStringView raw);

struct ResumableBytes {
    qint64 bytes = 0;
    std::optional<ResumableTransferState> state;

    friend bool operator==(const ResumableBytes&, const ResumableBytes&) = default;
};

// The folder name for an identifier or a version: letters, marks and digits
// of any script and "-", "_", "." stay, every other code point becomes one
// "-"; an empty result, "." and ".." become "model", so a name can never
// leave the transactions root.
QString transactionPathComponent(const QString& name);

// Names one transfer and, through its identifier and version, its
// transaction folder under `transactionsRoot`.
struct ResumableModelDownloadArtifact {
    static constexpr QStringView kPartialFileName = u"payload.part";
    static constexpr QStringView kDownloadedFileName = u"payload.download";
    static constexpr QStringView kReceiptFileName = u"transfer.json";
    // The Cache Directory Tagging marker that backup tools skip a folder by.
    static constexpr QStringView kBackupExclusionFileName = u"CACHEDIR.TAG";

    QString identifier;
    QString version;
    QUrl sourceURL;
    qint64 expectedByteCount = 0;
    // 64 hexadecimal digits of either case; compared lower-cased.
    QString expectedSHA256;
    // Absolute path of the folder holding every transaction of one kind.
    QString transactionsRoot;
    // Origins besides the source's own that a redirect may lead to, with
    // the source's scheme; not part of the transfer's receipt.
    QList<QUrl> redirectOrigins = {};

    friend bool operator==(const ResumableModelDownloadArtifact&, const ResumableModelDownloadArtifact&) = default;

    // Names something to fetch: an identifier and a version that are not
    // blank, an https address, at least one byte, and a digest of exactly 64
    // hexadecimal digits.
    bool isValid() const;

    QString sourceURLText() const;
    QString identifierFolder() const;
    QString transactionFolder() const;
    QString partialFile() const;
    QString downloadedFile() const;
    QString receiptFile() const;

    // Reads only; anything unexpected gives (0, none).
    ResumableBytes resumableBytes(FileOps& files) const;
    // Removes the transaction folder with everything in it, never following
    // a link. 0, or the errno of the removal (ENOENT when there was none).
    int discardTransaction(FileOps& files) const;
};

// The size of the regular file at `path` (lstat: a link is not followed);
// 0 when it is missing, not a regular file or cannot be read.
qint64 transferFileSize(FileOps& files, const QString& path);
