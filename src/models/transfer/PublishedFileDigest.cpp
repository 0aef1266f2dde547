/*
 * Asks a model hub what digest and size it publishes for a file, and ties that answer to the
 * transfer that will fetch it. withPublishedDigest is the main path: it awaits
 * readPublishedFileFacts, compares the size with a pinned one, then compares the facts with the
 * receipt an earlier attempt left on disk, and only then fills in the artifact. Transfers are
 * keyed by a 64-digit SHA-256, so a digest of another algorithm is first mapped to one by
 * transferDigestOf. withPinnedDigest serves downloads whose digest is known beforehand and needs
 * neither network nor disk.
 */
#include "models/transfer/PublishedFileDigest.h"

#include "core/FileOps.h"
#include "models/Sha256Hex.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "models/transfer/ResumableModelTransferReceipt.h"
#include "models/transfer/TransferTransaction.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The SHA-256 a transfer is keyed and checked by: the digest itself, or for
// another algorithm the SHA-256 of its own text.
QString transferDigestOf(DigestAlgorithm algorithm, const QString& hex) {
    if (algorithm == DigestAlgorithm::sha256)
        return hex;
    // The result is a key and not a hash of the file: for a git blob "ab12..." it is the SHA-256
    // of the text "gitBlobSha1:ab12...". The file's bytes will not hash to it, so they have to be
    // checked against the original digest.
    return sha256HexOfText(digestAlgorithmRaw(algorithm) + u':' + hex);
}

// 2^53 and more cannot be a file the hub stores; 18 digits always fit.
constexpr qsizetype kPublishedSizeMaxDigits = 18;

// Both cases are accepted, as publishedDigestFromHeader lower-cases afterwards. The exact length
// is what tells the 64 digits of a SHA-256 from the 40 of a git blob name.
bool publishedIsHexDigest(QByteArrayView text, qsizetype length = 64) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The entity tag of the stored object: a strong tag of 64 hexadecimal
// digits, quoted as entity tags are (or bare, as some proxies pass it on).
// Anything else is no digest of the file's bytes.
// A weak tag ("W/...") names no exact bytes and is refused.
std::optional<QString> publishedDigestFromHeader(const QByteArray& header, qsizetype length = 64) {
    QByteArray value = header.trimmed();
    // A quoted tag of 66 characters becomes 64 digits. A weak tag starts with W, so its quotes
    // stay and the digit check refuses it. The size test keeps a lone quote character from
    // counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    if (!publishedIsHexDigest(value, length))
        return std::nullopt;
    return QString::fromLatin1(value).toLower();
}

std::optional<qint64> publishedSizeFromHeader(const QByteArray& header) {
    const QByteArray value = header.trimmed();
    // The digit test comes first because toLongLong would also take a sign. An absent header reads
    // as empty and gives no size; "0" passes this test and is refused below.
    if (value.isEmpty() || value.size() > kPublishedSizeMaxDigits ||
        !std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const qint64 size = value.toLongLong();
    if (size < 1)
        return std::nullopt;
    return size;
}

} // namespace

QString PublishedFileFacts::transferDigest() const {
    return transferDigestOf(algorithm, digestHex);
}

PublishedDigestError::PublishedDigestError(Kind kind, QString code, QString logDetail)
    : Error(code, u"The model server publishes no checksum that vouches for this file."_s, std::move(logDetail)),
      m_kind(kind) {
    // The index follows the order of Kind, so moving an enumerator changes the number stored here.
    setKindIndex(static_cast<int>(kind));
}

PublishedDigestError PublishedDigestError::notPublished() {
    return PublishedDigestError(Kind::notPublished, u"no_published_digest"_s, u"kind=notPublished"_s);
}

PublishedDigestError PublishedDigestError::sizeDiffers(qint64 published, qint64 pinned) {
    return PublishedDigestError(Kind::sizeDiffers, u"published_size_differs"_s,
                                u"kind=sizeDiffers published=%1 pinned=%2"_s.arg(published).arg(pinned));
}

PublishedDigestError PublishedDigestError::changedSinceEarlierAttempt() {
    return PublishedDigestError(Kind::changedSinceEarlierAttempt, u"published_digest_changed"_s,
                                u"kind=changedSinceEarlierAttempt"_s);
}

// Large files are recognised by their X-Linked headers, whether the answer is a redirect or a 200.
// The git blob name is tried after that, under narrower conditions, and whatever is left ends in
// notPublished.
QCoro::Task<PublishedFileFacts> readPublishedFileFacts(QUrl address, ResumableTransferOptions options,
                                                       PublishedDigestKinds kinds) {
    // The digest vouches for the download only when it comes from the
    // catalogue's origin itself, untouched on the way.
    if (address.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 || address.host().isEmpty())
        throw PublishedDigestError::notPublished();
    QNetworkAccessManager network;
    // The first answer carries the digest; following the redirect would ask
    // the content network, which does not vouch for the file.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request = options.vouchingRequest(address);
    // Without this header Qt asks for compressed answers on its own, and Content-Length could then
    // give a compressed length instead of the file's size.
    request.setRawHeader("Accept-Encoding", "identity");
    // HEAD brings the headers without the body, so asking costs little even for a very large file.
    // The reply is declared after the manager and is therefore destroyed before it.
    const std::unique_ptr<QNetworkReply> reply(network.head(request));

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        // The flag has to be set before abort(), because abort() emits finished, which the
        // coroutine below is waiting for.
        timedOut = true;
        raw->abort();
    });
    // Started once and not restarted, so it bounds the whole request.
    deadline.start(options.idleTimeout);
    co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status of 400 or above also sets an error on the reply, so the status is looked at first
    // to report the server's number. An unfollowed redirect is no error for Qt and passes on to
    // the headers.
    if (!status.isValid() || reply->error() != QNetworkReply::NoError) {
        if (status.isValid() && status.toInt() >= 400)
            throw ResumableModelDownloadError::server(status.toInt());
        // Qt reports both time-outs as a cancelled operation.
        const bool stoppedByTimeout = timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
                                      reply->error() == QNetworkReply::TimeoutError;
        throw ResumableModelDownloadError::network(stoppedByTimeout ? u"The request timed out."_s
                                                                    : reply->errorString());
    }
    if (status.toInt() >= 400)
        throw ResumableModelDownloadError::server(status.toInt());
    const std::optional<QString> digest = publishedDigestFromHeader(reply->rawHeader("X-Linked-Etag"));
    const std::optional<qint64> size = publishedSizeFromHeader(reply->rawHeader("X-Linked-Size"));
    // Digest and size count only together: a digest with an unreadable size vouches for nothing.
    if (digest && size)
        co_return PublishedFileFacts {*digest, *size, DigestAlgorithm::sha256};
    // Both X-Linked headers must be absent, not just unusable. A file that names a malformed
    // large-file digest thus ends in notPublished and does not fall back to its ETag.
    if (kinds == PublishedDigestKinds::largeFileStoreOrGitBlob && status.toInt() == 200 &&
        !reply->hasRawHeader("X-Linked-Etag") && !reply->hasRawHeader("X-Linked-Size")) {
        // The length passed is that of a git blob name, so an ETag of 64 digits is not taken for
        // one.
        const std::optional<QString> blob =
            publishedDigestFromHeader(reply->rawHeader("ETag"), digestHexLength(DigestAlgorithm::gitBlobSha1));
        const std::optional<qint64> length = publishedSizeFromHeader(reply->rawHeader("Content-Length"));
        if (blob && length)
            co_return PublishedFileFacts {*blob, *length, DigestAlgorithm::gitBlobSha1};
    }
    throw PublishedDigestError::notPublished();
}

ResumableModelDownloadArtifact withKeptPublishedDigest(FileOps& files, ResumableModelDownloadArtifact artifact) {
    const std::optional<ResumableModelTransferReceipt> receipt =
        ResumableModelTransferReceipt::read(files, artifact.receiptFile());
    // All four must match, or the receipt belongs to another file, source or receipt format and
    // the artifact goes back as it came. The published digest cannot be part of this test, since
    // the transfer's version does not name it.
    if (!receipt || receipt->schemaVersion != ResumableModelTransferReceipt::kSchemaVersion ||
        receipt->artifactIdentifier != artifact.identifier || receipt->artifactVersion != artifact.version ||
        receipt->sourceURL != artifact.sourceURLText())
        return artifact;
    // Lower-cased because withPublishedDigest compares it as text with a lower-case digest.
    artifact.expectedSHA256 = receipt->expectedSHA256.toLower();
    artifact.expectedByteCount = receipt->expectedByteCount;
    return artifact;
}

// `files` and `published` are used after the network wait, so both must outlive the returned task.
// If the request fails or the pinned size differs, this throws before anything on disk is read or
// changed.
QCoro::Task<ResumableModelDownloadArtifact>
withPublishedDigest(FileOps& files, ResumableModelDownloadArtifact artifact, qint64 pinnedByteCount,
                    ResumableTransferOptions options, PublishedDigestKinds kinds, PublishedFileFacts* published) {
    QCoro::Task<PublishedFileFacts> asking = readPublishedFileFacts(artifact.sourceURL, std::move(options), kinds);
    const PublishedFileFacts facts = co_await std::move(asking);
    if (pinnedByteCount > 0 && facts.byteCount != pinnedByteCount)
        throw PublishedDigestError::sizeDiffers(facts.byteCount, pinnedByteCount);

    // What an earlier attempt fetched was vouched for by the digest of its
    // time; bytes of another file must not be joined to this one's.
    const ResumableModelDownloadArtifact kept = withKeptPublishedDigest(files, artifact);
    const QString transferDigest = facts.transferDigest();
    // Compared as transfer digests, since that is the form the receipt holds; a git blob name
    // would not match it directly.
    const bool sameFile = kept.expectedSHA256 == transferDigest && kept.expectedByteCount == facts.byteCount;
    // A changed file matters only when there are bytes to resume. If the receipt names digest A
    // with 100 bytes kept and the hub now publishes B, the attempt fails; with 0 bytes kept it
    // goes on with B.
    if (!sameFile && kept.isValid() && kept.resumableBytes(files).bytes > 0) {
        // Done before the throw, or the next attempt would meet the same old bytes and fail in the
        // same way.
        TransferTransaction(files, kept).closePartialFile();
        throw PublishedDigestError::changedSinceEarlierAttempt();
    }
    artifact.expectedSHA256 = transferDigest;
    artifact.expectedByteCount = facts.byteCount;
    if (published)
        *published = facts;
    co_return artifact;
}

// The version carries the digest under its own algorithm, while expectedSHA256 carries the key
// derived from it; for SHA-256 the two hold the same digits. The hex text is used as written, so
// the same digest in another letter case would name another transfer. The expected byte count is
// left as the caller set it.
ResumableModelDownloadArtifact withPinnedDigest(ResumableModelDownloadArtifact artifact, const ModelDigest& digest) {
    artifact.version = digestAlgorithmRaw(digest.algorithm) + u'-' + digest.hex;
    artifact.expectedSHA256 = transferDigestOf(digest.algorithm, digest.hex);
    return artifact;
}
