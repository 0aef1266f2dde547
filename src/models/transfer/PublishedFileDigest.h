#pragma once

#include "core/Error.h"
#include "models/ModelDigest.h"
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
// to its content network). A small file the hub keeps in plain git it
// serves itself, with its git blob name as the "ETag" and its size as the
// "Content-Length" of that answer.
struct PublishedFileFacts {
    // 64 (SHA-256) or 40 (git blob SHA-1) lower-case hexadecimal digits.
    QString digestHex;
    qint64 byteCount = 0;
    DigestAlgorithm algorithm = DigestAlgorithm::sha256;

    ModelDigest digest() const { return ModelDigest {algorithm, digestHex}; }
    // How a transfer of this file is named: the SHA-256 itself, or the
    // SHA-256 of "gitBlobSha1:" and the blob name, as unique as the name.
    QString transferDigest() const;
    friend bool operator==(const PublishedFileFacts&, const PublishedFileFacts&) = default;
};

// Which of the hub's answers vouch for a file: only its large-file store's
// SHA-256, or also the git blob name of a file it serves from plain git.
enum class PublishedDigestKinds { largeFileStore, largeFileStoreOrGitBlob };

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
// followed, so nothing is sent beyond that origin. The git blob name counts
// only where `kinds` says so, and only on an answer of 200: a redirect
// means the bytes lie in the large-file store, whose digest must come with
// it. Throws ResumableModelDownloadError (network for a failed or timed-out
// request, server for a status of 400 or above) or
// PublishedDigestError::notPublished.
QCoro::Task<PublishedFileFacts> readPublishedFileFacts(QUrl address, ResumableTransferOptions options,
                                                       PublishedDigestKinds kinds = PublishedDigestKinds::largeFileStore);

// The artifact of a download whose digest is pinned rather than published:
// its transfer is named by that digest, so bytes fetched for another one are
// never joined to these, and checked against it (a digest other than
// SHA-256 through the SHA-256 of its own text, as transfers are keyed).
ResumableModelDownloadArtifact withPinnedDigest(ResumableModelDownloadArtifact artifact, const ModelDigest& digest);

// The artifact of a published-digest download as its transaction kept it:
// with the digest and size of its receipt, so that the bytes an earlier
// attempt left can be measured before the server is asked. Unchanged when
// the transaction keeps no receipt of this file.
ResumableModelDownloadArtifact withKeptPublishedDigest(FileOps& files, ResumableModelDownloadArtifact artifact);

// The artifact completed with what the server publishes for its source now.
// Refused (PublishedDigestError) when nothing usable is published, when
// `pinnedByteCount` (0: none) is not the published size, and when bytes kept
// by an earlier attempt were fetched for another digest or size: those are
// deleted then, so the next attempt starts afresh. The artifact's digest is
// the facts' transferDigest(); `published`, when given, receives the facts
// the download must be checked against. Throws what readPublishedFileFacts
// throws.
QCoro::Task<ResumableModelDownloadArtifact>
withPublishedDigest(FileOps& files, ResumableModelDownloadArtifact artifact, qint64 pinnedByteCount,
                    ResumableTransferOptions options, PublishedDigestKinds kinds = PublishedDigestKinds::largeFileStore,
                    PublishedFileFacts* published = nullptr);
