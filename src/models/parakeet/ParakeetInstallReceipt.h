#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class FileOps;

// What a verified folder's large files looked like when they were hashed, so
// a later check can accept an unchanged file from its stat alone. A rename
// keeps device, inode and modification time, so a staged folder's receipt
// stays valid once it becomes the model folder.
struct ParakeetInstallReceipt {
    struct Stamp {
        QString path;
        qint64 size = 0;
        qint64 device = 0;
        quint64 inode = 0;
        qint64 mtimeNanoseconds = 0;
        // The SHA-256 the file was verified against (64 lower-case
        // hexadecimal digits), so that a later check has it without the
        // catalogue or the server; receipts written before it have none.
        std::optional<QString> sha256 = std::nullopt;
        bool operator==(const Stamp&) const = default;
    };

    static constexpr QStringView kFileName = u".murmurscribe-parakeet-receipt.json";

    int format = 1;
    QString manifestIdentity;
    std::vector<Stamp> files;

    bool operator==(const ParakeetInstallReceipt&) const = default;

    // Compact, keys in alphabetical order.
    QByteArray toJson() const;
    // None unless every key is there with its type and the format is 1; a
    // stamp's "sha256" may be missing, but one that is there is 64 lower-case
    // hexadecimal digits.
    static std::optional<ParakeetInstallReceipt> fromJson(const QByteArray& json);
    // The receipt inside `folder`; none when it cannot be read or decoded.
    static std::optional<ParakeetInstallReceipt> read(FileOps& files, const QString& folder);
    // Replaces the receipt inside `folder` atomically. Throws DurableWriteError.
    static void writeReceipt(FileOps& files, const QString& folder, const ParakeetInstallReceipt& receipt);
};
