#pragma once

#include "core/Error.h"
#include "models/transfer/ResumableModelDownload.h"
#include "models/transfer/ResumableModelDownloadArtifact.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <QUrl>

class FileOps;

// What a model hub publishes for a file it serves: the SHA-256 and the size
// of the stored object, sent with its first answer to a request for the
// file's address ("X-Linked-Etag" and "X-Linked-Size", before it redirects
// to its content network).
struct PublishedFileFacts {
    // 64 lower-case hexadecimal digits.
    QString sha256;
    qint64 byteCount = 0;

    friend bool operator==(const PublishedFileFacts&, const PublishedFileFacts&) = default;
};

// Why what the server publishes cannot vouch for a download. The model
// managers report it as their own verification failure; `reason()` goes
// into their log detail.
class PublishedDigestError final : public Error {
public:
    enum class Kind {
        // No digest or size with the answer, or one that is not well formed.
        notPublished,
        // The published size is not the one the catalogue pins.
        sizeDiffers,
        // Bytes an earlier attempt kept were fetched for another digest.
        changedSinceEarlierAttempt,
    };

    static PublishedDigestError notPublished();
    static PublishedDigestError sizeDiffers(qint64 published, qint64 pinned);
    static PublishedDigestError changedSinceEarlierAttempt();

    Kind kind() const noexcept { return m_kind; }
    // "no_published_digest", "published_size_differs", "published_digest_changed".
    const QString& reason() const noexcept { return code(); }

private:
    PublishedDigestError(Kind kind, QString code, QString logDetail);

    Kind m_kind;
};

// The transfer version of a download whose digest the server publishes: the
// digest is not known before the server is asked, so the transaction folder
// is named by this instead, and what it keeps is checked against the digest
// published at each attempt.
inline constexpr QStringView kPublishedDigestTransferVersion = u"published-sha256";

// Asks the file's address on its own origin, over https only, for the
// digest and size published with it: one HEAD request, no redirect
// followed, so nothing is sent beyond that origin. Throws
// ResumableModelDownloadError (network for a failed or timed-out request,
// server for a status of 400 or above) or PublishedDigestError::notPublished.
QCoro::Task<PublishedFileFacts> readPublishedFileFacts(QUrl address, ResumableTransferOptions options);

// The artifact of a published-digest download as its transaction kept it:
// with the digest and size of its receipt, so that the bytes an earlier
// attempt left can be measured before the server is asked. Unchanged when
// the transaction keeps no receipt of this file.
ResumableModelDownloadArtifact withKeptPublishedDigest(FileOps& files, ResumableModelDownloadArtifact artifact);

// The artifact completed with what the server publishes for its source now.
// Refused (PublishedDigestError) when nothing usable is published, when
// `pinnedByteCount` (0: none) is not the published size, and when bytes kept
// by an earlier attempt were fetched for another digest or size: those are
// deleted then, so the next attempt starts afresh. Throws what
// readPublishedFileFacts throws.
QCoro::Task<ResumableModelDownloadArtifact> withPublishedDigest(FileOps& files, ResumableModelDownloadArtifact artifact,
                                                                qint64 pinnedByteCount, ResumableTransferOptions options);
