#pragma once

#include "diagnostics/BuildProvenance.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringView>

#include <functional>
#include <mutex>
#include <optional>

// The receipt "BuildProvenance.json" the build writes beside the executable,
// read once, and the executable's own SHA-256, computed once per object on
// Qt's global thread pool when it is first asked for. The composition root
// makes one for the process, so the program hashes itself at most once.
// Callable from any thread; the digest is awaited on the caller's thread.
class JsonBuildProvenance final : public BuildProvenance {
public:
    // Blocking; takes a file path, gives the digest or none.
    using FileHasher = std::function<std::optional<QString>(const QString& path)>;

    static constexpr QStringView kFileName = u"BuildProvenance.json";
    // The executable as the kernel mapped it, even when its file has since
    // been replaced or removed.
    static constexpr QStringView kRunningExecutable = u"/proc/self/exe";

    // An empty executable path means there is nothing to hash.
    explicit JsonBuildProvenance(QString receiptPath, QString executablePath = kRunningExecutable.toString(),
                                 FileHasher hasher = fileSHA256Hex);

    std::optional<BuildProvenanceReceipt> loadBundleReceipt() const override;
    // For the launch: reads the receipt, so that it is the launch's. The
    // digest waits for the first report that asks for it, since hashing the
    // whole executable takes a core for a second or more and most runs never
    // report it.
    void prepareAtLaunch() const;
    // The first call starts the hash if nothing did; every call gets that
    // one hash's result, an absent one too (it is never retried).
    QCoro::Task<std::optional<QString>> executableSHA256() const override;

    // The receipt's JSON: an object with the nine required keys of their
    // types; the optional keys may be missing or null. Anything else, or a
    // key of the wrong type, gives none. Other keys are ignored.
    static std::optional<BuildProvenanceReceipt> decodeReceipt(const QByteArray& bytes);
    // Reads the file in 1 MiB blocks; none when it cannot be opened or read.
    static std::optional<QString> fileSHA256Hex(const QString& path);

private:
    QFuture<std::optional<QString>> hashStartedOnce() const;

    const QString m_receiptPath;
    const QString m_executablePath;
    const FileHasher m_hasher;
    mutable std::once_flag m_receiptLoaded;
    mutable std::optional<BuildProvenanceReceipt> m_receipt;
    mutable std::mutex m_hashMutex;
    mutable std::optional<QFuture<std::optional<QString>>> m_hash;
};
