#pragma once

#include "models/transfer/ResumableModelDownloadArtifact.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class FileOps;
class QSslConfiguration;
class QNetworkRequest;
class QUrl;
class QThread;
class TransferCore;

// How a transfer talks to its server. The defaults are the program's; tests
// shorten the time-outs and trust their loopback server's certificate.
struct ResumableTransferOptions {
    // Ends a request that receives nothing for this long.
    std::chrono::milliseconds idleTimeout {std::chrono::seconds(300)};
    // Ends a request that has not finished after this long.
    std::chrono::milliseconds resourceTimeout {std::chrono::hours(24)};
    // Trusted beside the system's authorities.
    QList<QSslCertificate> extraCertificateAuthorities;

    // The system's TLS defaults with the extra authorities added; peers are
    // always verified.
    QSslConfiguration tlsConfiguration() const;
    // A request whose answer vouches for a file (its published digest, a
    // folder's file list): always from the network, no cookies either way,
    // the idle time-out and this TLS. The caller's manager follows no
    // redirect, since only the origin's own answer vouches.
    QNetworkRequest vouchingRequest(const QUrl& address) const;
};

// Downloads one artifact over HTTPS into its transaction folder and survives
// interruptions: a later transfer of the same artifact continues from the
// bytes on disk with a range request guarded by the server's validator, and
// a finished payload is handed back without a request. It never hashes the
// payload; the caller does, and resets the transaction on a mismatch.
//
// One object per attempt; `start` at most once. The transaction work before
// the request runs on the caller's thread; the request runs on a thread of
// its own ("murmurscribe.model-transfer." + identifier), where the progress
// handler is called. `cancel` may come from any thread. The outcome is
// delivered once: whichever of a success, a failure or a cancel comes first.
class ResumableModelDownload {
public:
    // Bytes in "payload.part", the expected total, and the bytes kept from
    // earlier attempts. Called on the transfer's thread.
    using ProgressHandler = std::function<void(qint64 written, qint64 expected, qint64 reused)>;

    // Touches no file.
    static std::shared_ptr<ResumableModelDownload> make(FileOps& files, const Clock& clock,
                                                        ResumableModelDownloadArtifact artifact,
                                                        ProgressHandler progressHandler,
                                                        ResumableTransferOptions options = {});
    // Cancels a transfer still running and waits for its thread to end.
    ~ResumableModelDownload();
    ResumableModelDownload(const ResumableModelDownload&) = delete;
    ResumableModelDownload& operator=(const ResumableModelDownload&) = delete;

    const ResumableModelDownloadArtifact& artifact() const;

    // The path of "payload.download". Throws ResumableModelDownloadError, or
    // the file system's own error (PosixError, DurableWriteError) when the
    // transaction could not be set up or a complete "payload.part" could not
    // be promoted before any request.
    QCoro::Task<QString> start();
    void cancel();
    // The cancel, then a wait for the transfer's thread to end: once it
    // returns nothing more is written to the transaction folder, so the
    // caller may delete it.
    void cancelAndWait();

    // The transaction reset: closes the writer and deletes the payload files
    // and the receipt, so the next transfer starts from byte 0. For callers
    // whose size or digest check of the finished file failed.
    void closePartialFile();
    // The reset, then the transaction folder goes. 0, or the removal's errno.
    int discardTransaction();

private:
    explicit ResumableModelDownload(std::shared_ptr<TransferCore> core);

    std::shared_ptr<TransferCore> m_core;
    std::unique_ptr<QThread> m_thread;
};
