#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class FileOps;

// What a language model file looked like when its download was verified:
// the SHA-256 it matched and the file's stamp then. It lies beside the file
// as ".<file name>.murmurscribe-receipt.json", so a later load can accept
// an unchanged file from its stat alone and hash only a changed one. A
// rename keeps device, inode and modification time, so the stamp taken of
// the installed file holds until something writes to it.
struct LLMModelInstallReceipt {
    static constexpr QStringView kSuffix = u".murmurscribe-receipt.json";

    int format = 1;
    QString fileName;
    qint64 size = 0;
    qint64 device = 0;
    quint64 inode = 0;
    qint64 mtimeNanoseconds = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;

    bool operator==(const LLMModelInstallReceipt&) const = default;
    // Same file, not written to since the stamp was taken.
    bool sameStamp(const LLMModelInstallReceipt& other) const {
        return size == other.size && device == other.device && inode == other.inode &&
               mtimeNanoseconds == other.mtimeNanoseconds;
    }

    // Compact, keys in alphabetical order.
    QByteArray toJson() const;
    // None unless every key is there with its type, the format is 1 and the
    // digest is 64 lower-case hexadecimal digits.
    static std::optional<LLMModelInstallReceipt> fromJson(const QByteArray& json);

    // The receipt's path for a model file.
    static QString pathFor(const QString& modelFile);
    // The receipt of `modelFile`; none when there is none or it cannot be
    // read or decoded.
    static std::optional<LLMModelInstallReceipt> read(FileOps& files, const QString& modelFile);
    // The file as it is now, with `sha256`; none when it cannot be stat'ed
    // (`error` then holds the errno).
    static std::optional<LLMModelInstallReceipt> stampOf(FileOps& files, const QString& modelFile,
                                                         const QString& sha256, int* error = nullptr);
    // Replaces the receipt beside its file atomically. Throws DurableWriteError.
    static void write(FileOps& files, const QString& modelFile, const LLMModelInstallReceipt& receipt);
};
