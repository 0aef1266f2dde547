/*
 * Exercises how a download learns its digest and size from the hub before any content is fetched,
 * against a loopback hub over TLS. readPublishedFileFacts turns the response headers into facts or
 * throws; withPublishedDigest builds on it, compares the size with a pinned one and the digest
 * with what an earlier attempt left on disk, and returns a completed artifact.
 * withKeptPublishedDigest fills in the same fields from the kept receipt alone. The fixture
 * supplies the served file, the options that accept the hub's certificate, and an artifact still
 * lacking digest and size.
 */
#include "models/transfer/PublishedFileDigest.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "models/transfer/ResumableModelTransferReceipt.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kPublishedTimeout = std::chrono::seconds(30);
const QString kPublishedPath = u"/org/repo/resolve/main/model.bin"_s;

QString publishedSha256(const QByteArray& bytes) {
    // toHex gives 64 lower-case digits. The tests compare against this form even when the hub
    // sends upper case.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class PublishedFileDigestTest : public ::testing::Test {
protected:
    // Without the hub's certificate authority in the options, the TLS connection is refused and
    // the requests below end in a network error.
    void SetUp() override {
        writeFileBytes(served, bytes);
        options.extraCertificateAuthorities = hub.certificateAuthorities();
    }

    // Registers the file with the given headers, then asks for its facts. A PublishedDigestError
    // passes through to the caller, which the refusal cases rely on.
    PublishedFileFacts read(const LoopbackModelHub::Published& published) {
        hub.serveFile(kPublishedPath, served, published);
        return runTask(readPublishedFileFacts(hub.origin().resolved(QUrl(kPublishedPath)), options), kPublishedTimeout);
    }

    // The transfer of the served file as a manager names it before the hub is asked.
    ResumableModelDownloadArtifact unaskedArtifact() const {
        // The byte count and digest are placeholders for withPublishedDigest to fill in. The rest
        // already names the transfer, so kept files can be found before the digest is known.
        return {u"parakeet-tdt-0.6b-v3-q8_0"_s,
                kPublishedDigestTransferVersion.toString(),
                hub.origin().resolved(QUrl(kPublishedPath)),
                0,
                QString(),
                root.path() + u"/.downloads"_s,
                {hub.contentOrigin()}};
    }

    // What an interrupted earlier attempt left: half the bytes and a partial
    // receipt for `sha256`.
    void keepHalfFetchedFor(const QString& sha256) {
        // Digest and size are set before the receipt is built, because the receipt carries them to
        // the next attempt, where withKeptPublishedDigest reads them back. With 50014 bytes in the
        // file, the partial file holds 25007.
        ResumableModelDownloadArtifact artifact = unaskedArtifact();
        artifact.expectedSHA256 = sha256;
        artifact.expectedByteCount = bytes.size();
        writeFileBytes(artifact.partialFile(), bytes.left(bytes.size() / 2));
        ResumableModelRemoteValidator validator;
        validator.etag = u"\"content-1\""_s;
        const ResumableModelTransferReceipt receipt = ResumableModelTransferReceipt::forAcceptedResponse(
            artifact, validator, bytes.size() / 2, 0, std::nullopt, 1'700'000'000.0);
        writeFileBytes(artifact.receiptFile(), receipt.encoded());
        // Proves that the partial file and receipt are accepted as a resumable pair, so that later
        // checks don't pass on a broken setup. A failed ASSERT returns from this helper only, and
        // the calling test still goes on.
        ASSERT_EQ(artifact.resumableBytes(files).bytes, bytes.size() / 2);
    }

    // Members are initialised in declaration order: root has to precede served, which takes its
    // path, and bytes has to precede digest, which hashes it.
    TempDir root;
    FaultInjectingFileOps files;
    LoopbackModelHub hub;
    ResumableTransferOptions options;
    // 14 bytes of text and 50000 of padding make the 50014 that the size headers below spell out.
    const QByteArray bytes = QByteArray("ggml parakeet ") + QByteArray(50'000, 'p');
    const QString digest = publishedSha256(bytes);
    const QString served = root.path() + u"/served.bin"_s;
};

} // namespace

// What the hub sends is read only as the hub writes it: a strong tag of a
// SHA-256 and a plain decimal size.
TEST_F(PublishedFileDigestTest, readsOnlyAWellFormedDigestAndSize) {
    const QByteArray hex = digest.toLatin1();
    struct Case {
        const char* label;
        LoopbackModelHub::Published published;
        std::optional<PublishedFileFacts> expected;
    };
    // Upper-case digits and spaces around the size are tolerated and normalised. Several refusals
    // isolate one rule: 63 digits plus a g have the right length but not the right alphabet, and
    // 40 digits are valid hexadecimal but too short. The 19-digit size would still fit a signed
    // 64-bit integer, whose maximum is 9223372036854775807, so it is refused for its length and
    // not for overflow.
    const Case cases[] = {
        {"quoted", {'"' + hex + '"', "50014"}, PublishedFileFacts {digest, 50014}},
        {"bare", {hex, "50014"}, PublishedFileFacts {digest, 50014}},
        {"upper case", {'"' + hex.toUpper() + '"', " 50014 "}, PublishedFileFacts {digest, 50014}},
        {"no digest", {std::nullopt, "50014"}, std::nullopt},
        {"no size", {'"' + hex + '"', std::nullopt}, std::nullopt},
        {"weak tag", {"W/\"" + hex + '"', "50014"}, std::nullopt},
        {"a SHA-1", {'"' + hex.left(40) + '"', "50014"}, std::nullopt},
        {"not hexadecimal", {'"' + hex.left(63) + "g\"", "50014"}, std::nullopt},
        {"one quote", {'"' + hex, "50014"}, std::nullopt},
        {"size zero", {'"' + hex + '"', "0"}, std::nullopt},
        {"negative size", {'"' + hex + '"', "-5"}, std::nullopt},
        {"size with a unit", {'"' + hex + '"', "50014 bytes"}, std::nullopt},
        {"size too long", {'"' + hex + '"', "1234567890123456789"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.expected) {
            EXPECT_EQ(read(c.published), *c.expected);
            continue;
        }
        try {
            read(c.published);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run. An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const PublishedDigestError& error) {
            EXPECT_EQ(error.kind(), PublishedDigestError::Kind::notPublished);
            EXPECT_EQ(error.reason(), u"no_published_digest"_s);
        }
    }
}

// A file the hub keeps in plain git is vouched for by its git blob name and
// its length, where the caller takes that kind; never on a redirect, whose
// bytes lie in the large-file store, and never by a weak tag.
TEST_F(PublishedFileDigestTest, readsTheGitBlobNameOfAFileTheHubServesItself) {
    const QString blob = LoopbackModelHub::gitBlobName(bytes);
    const QUrl address = hub.origin().resolved(QUrl(kPublishedPath));
    // The accepted kinds are passed explicitly, unlike in read, which leaves them to the default.
    // Each call serves the file again with its own tag.
    const auto readGit = [&](const QByteArray& etag, PublishedDigestKinds kinds) {
        hub.serveGitFile(kPublishedPath, served, etag);
        return runTask(readPublishedFileFacts(address, options, kinds), kPublishedTimeout);
    };
    // The tag is sent in upper case, yet the facts must hold the name exactly as gitBlobName
    // spells it.
    const PublishedFileFacts facts =
        readGit('"' + blob.toUpper().toLatin1() + '"', PublishedDigestKinds::largeFileStoreOrGitBlob);
    EXPECT_EQ(facts, (PublishedFileFacts {blob, bytes.size(), DigestAlgorithm::gitBlobSha1}));
    EXPECT_EQ(facts.digest(), (ModelDigest {DigestAlgorithm::gitBlobSha1, blob}));
    // A blob name has 40 hexadecimal digits, but the transfer digest has 64, the length of a
    // SHA-256. It also depends on the algorithm: the same name and size under the default
    // algorithm must give another value, so the two kinds can't be confused.
    EXPECT_EQ(facts.transferDigest().size(), 64);
    EXPECT_NE(facts.transferDigest(), (PublishedFileFacts {blob, bytes.size()}.transferDigest()));

    struct Case {
        const char* label;
        QByteArray etag;
        PublishedDigestKinds kinds;
    };
    // The first row sends a well-formed tag and is refused purely because the caller didn't accept
    // git blobs; the other two accept them and fail on the tag itself.
    const Case refused[] = {
        {"not asked for", '"' + blob.toLatin1() + '"', PublishedDigestKinds::largeFileStore},
        {"weak tag", "W/\"" + blob.toLatin1() + '"', PublishedDigestKinds::largeFileStoreOrGitBlob},
        {"not a blob name", "\"content-1\"", PublishedDigestKinds::largeFileStoreOrGitBlob},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(readGit(c.etag, c.kinds), PublishedDigestError);
    }
    // A redirect without the large-file store's headers vouches for nothing,
    // whatever tag it carries.
    LoopbackHttpServer::Resource redirect;
    // The tag is strong and names the right blob, so the redirect status is what makes the answer
    // unacceptable.
    redirect.fault.status = 302;
    redirect.fault.headers.append({"Location", hub.content.url(u"/objects/x"_s).toEncoded()});
    redirect.fault.headers.append({"ETag", '"' + blob.toLatin1() + '"'});
    hub.hub.serveResource(kPublishedPath, redirect);
    EXPECT_THROW(runTask(readPublishedFileFacts(address, options, PublishedDigestKinds::largeFileStoreOrGitBlob),
                         kPublishedTimeout),
                 PublishedDigestError);
}

TEST_F(PublishedFileDigestTest, aGitBlobDownloadIsNamedByItsTransferDigestAndReportsItsFacts) {
    const QString blob = LoopbackModelHub::gitBlobName(bytes);
    hub.serveGitFile(kPublishedPath, served, '"' + blob.toLatin1() + '"');
    // Filled in through the pointer passed below, since the artifact alone doesn't tell which kind
    // of digest the hub published.
    PublishedFileFacts facts;
    const ResumableModelDownloadArtifact artifact =
        runTask(withPublishedDigest(files, unaskedArtifact(), bytes.size(), options,
                                    PublishedDigestKinds::largeFileStoreOrGitBlob, &facts),
                kPublishedTimeout);
    EXPECT_EQ(facts.digest(), (ModelDigest {DigestAlgorithm::gitBlobSha1, blob}));
    // For a git blob, expectedSHA256 holds the derived transfer digest and not a SHA-256 of the
    // content. Code that verifies the bytes has to use facts.digest() instead.
    EXPECT_EQ(artifact.expectedSHA256, facts.transferDigest());
    EXPECT_EQ(artifact.expectedByteCount, bytes.size());
    EXPECT_TRUE(artifact.isValid());
}

// One HEAD to the catalogue's origin: the redirect is not followed, so the
// content network is never asked and nothing but the address is sent.
TEST_F(PublishedFileDigestTest, asksTheOriginOnceWithoutFollowingItsRedirect) {
    EXPECT_EQ(read(LoopbackModelHub::published(digest, bytes.size())), (PublishedFileFacts {digest, bytes.size()}));
    const QList<LoopbackHttpServer::ReceivedRequest> asked = hub.hubRequests(kPublishedPath);
    // Stops the test here if the count is wrong, because front() on an empty list is undefined.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().method, QByteArray("HEAD"));
    EXPECT_FALSE(asked.front().headers.contains("range"));
    EXPECT_FALSE(asked.front().headers.contains("authorization"));
    EXPECT_TRUE(hub.content.receivedRequests().isEmpty());
}

// An HTTP failure keeps its status code and the download error type, so callers can tell it from a
// hub that answered without a usable digest.
TEST_F(PublishedFileDigestTest, aFailedAnswerIsTheTransfersOwnError) {
    LoopbackHttpServer::Resource gone;
    gone.fault.status = 404;
    hub.hub.serveResource(kPublishedPath, gone);
    try {
        runTask(readPublishedFileFacts(hub.origin().resolved(QUrl(kPublishedPath)), options), kPublishedTimeout);
        ADD_FAILURE() << "a 404 was accepted";
    } catch (const ResumableModelDownloadError& error) {
        EXPECT_EQ(error.kind(), ResumableModelDownloadError::Kind::server);
        EXPECT_EQ(error.statusCode(), 404);
    }
}

// The digest must come over a verified connection, or anyone on the way
// could vouch for any file.
TEST_F(PublishedFileDigestTest, trustsOnlyAVerifiedTlsPeerAndOnlyHttps) {
    hub.serveFile(kPublishedPath, served, LoopbackModelHub::published(digest, bytes.size()));
    try {
        // Default options lack the hub's certificate authority, so the handshake fails before a
        // request is sent.
        runTask(readPublishedFileFacts(hub.origin().resolved(QUrl(kPublishedPath)), ResumableTransferOptions {}),
                kPublishedTimeout);
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const ResumableModelDownloadError& error) {
        EXPECT_EQ(error.kind(), ResumableModelDownloadError::Kind::network);
    }
    // Plain http is refused with a digest error and not a network one. The empty request list
    // afterwards covers both attempts.
    QUrl plain = hub.origin().resolved(QUrl(kPublishedPath));
    plain.setScheme(u"http"_s);
    EXPECT_THROW(runTask(readPublishedFileFacts(plain, options), kPublishedTimeout), PublishedDigestError);
    EXPECT_TRUE(hub.hub.receivedRequests().isEmpty());
}

TEST_F(PublishedFileDigestTest, completesTheArtifactAndHoldsThePublishedSizeToAPinnedOne) {
    hub.serveFile(kPublishedPath, served, LoopbackModelHub::published(digest.toUpper(), bytes.size()));
    // The 0 stands for no pinned size, so whatever size the hub publishes is taken.
    const ResumableModelDownloadArtifact completed =
        runTask(withPublishedDigest(files, unaskedArtifact(), 0, options), kPublishedTimeout);
    EXPECT_EQ(completed.expectedSHA256, digest);
    EXPECT_EQ(completed.expectedByteCount, bytes.size());
    EXPECT_EQ(completed.version, kPublishedDigestTransferVersion.toString());
    EXPECT_TRUE(completed.isValid());
    // A pinned size equal to the published one changes nothing in the result.
    EXPECT_EQ(runTask(withPublishedDigest(files, unaskedArtifact(), bytes.size(), options), kPublishedTimeout),
              completed);

    try {
        // Pinning 50015 against the published 50014 is refused, even though the digest is well
        // formed.
        runTask(withPublishedDigest(files, unaskedArtifact(), bytes.size() + 1, options), kPublishedTimeout);
        ADD_FAILURE() << "a size other than the pinned one was accepted";
    } catch (const PublishedDigestError& error) {
        EXPECT_EQ(error.kind(), PublishedDigestError::Kind::sizeDiffers);
        EXPECT_EQ(error.reason(), u"published_size_differs"_s);
    }
}

TEST_F(PublishedFileDigestTest, keptBytesOfTheSameDigestStayForTheResume) {
    keepHalfFetchedFor(digest);
    // Runs before the file is served and without a task: digest and size come from the receipt on
    // disk, not from the hub.
    const ResumableModelDownloadArtifact kept = withKeptPublishedDigest(files, unaskedArtifact());
    EXPECT_EQ(kept.expectedSHA256, digest);
    EXPECT_EQ(kept.expectedByteCount, bytes.size());

    hub.serveFile(kPublishedPath, served, LoopbackModelHub::published(digest, bytes.size()));
    const ResumableModelDownloadArtifact completed =
        runTask(withPublishedDigest(files, unaskedArtifact(), 0, options), kPublishedTimeout);
    // The published digest matches the receipt, so asking the hub gives the same artifact and the
    // 25007 kept bytes remain resumable.
    EXPECT_EQ(completed, kept);
    EXPECT_EQ(completed.resumableBytes(files).bytes, bytes.size() / 2);
}

TEST_F(PublishedFileDigestTest, keptBytesOfAnotherDigestAreDeletedAndTheAttemptRefused) {
    // The receipt names the digest of other content, as if the hub's file had been replaced
    // between two attempts.
    keepHalfFetchedFor(publishedSha256("the file as it was"));
    hub.serveFile(kPublishedPath, served, LoopbackModelHub::published(digest, bytes.size()));
    try {
        runTask(withPublishedDigest(files, unaskedArtifact(), 0, options), kPublishedTimeout);
        ADD_FAILURE() << "bytes of another digest were kept";
    } catch (const PublishedDigestError& error) {
        EXPECT_EQ(error.kind(), PublishedDigestError::Kind::changedSinceEarlierAttempt);
    }
    const ResumableModelDownloadArtifact artifact = unaskedArtifact();
    // Both files must go. Resuming from the old half would join bytes of two different files, and
    // a leftover receipt would make the next attempt fail in the same way.
    EXPECT_FALSE(QFileInfo::exists(artifact.partialFile()));
    EXPECT_FALSE(QFileInfo::exists(artifact.receiptFile()));
    // With no receipt left, the artifact comes back unchanged, its digest and size still to be
    // asked for.
    EXPECT_EQ(withKeptPublishedDigest(files, artifact), artifact);

    // With nothing kept, the next attempt goes on with the new digest.
    EXPECT_EQ(runTask(withPublishedDigest(files, artifact, 0, options), kPublishedTimeout).expectedSHA256, digest);
}
