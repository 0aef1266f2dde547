/*
 * Feeds the package verifier one file and one feed entry at a time and compares the kind of
 * refusal, or its absence, with a table. Each bad case starts from a genuine entry and spoils one
 * thing, so the refusal shows which check caught it. The signing keys are created by the tests
 * themselves, so no real key is involved. A separate test covers the size check for public keys.
 */
#include "platform/update/UpdatePackageVerifier.h"

#include "platform/update/Appcast.h"
#include "platform/update/UpdaterError.h"
#include "support/TempDir.h"
#include "support/UpdateSigningKey.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kPackage = "the package bytes, as the maker signed them";

// Builds the entry a feed would carry for exactly these bytes: length, SHA-256 and signature all
// agree, so the result verifies against the public half of the given key.
AppcastItem itemFor(const UpdateSigningKey& key, const QByteArray& package) {
    AppcastItem item;
    item.version = u"1.6.2"_s;
    item.url = QUrl(u"https://example.com/p.deb"_s);
    item.length = static_cast<quint64>(package.size());
    item.sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
    item.edSignature = key.sign(package);
    return item;
}

// Every call writes to the same path and truncates it, so a case never sees bytes of a longer
// package before it. The file is closed when the function returns, which flushes it before the
// verifier opens it.
QString writeFile(const TempDir& dir, const QByteArray& bytes) {
    const QString path = dir.file(u"package.deb"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the package");
    return path;
}

} // namespace

TEST(UpdatePackageVerifier, acceptsOnlyAPackageThatMatchesLengthDigestAndSignature) {
    UpdateSigningKey key;
    UpdateSigningKey otherKey;
    TempDir dir;
    struct Case {
        const char* name;
        QByteArray onDisk;
        AppcastItem item;
        QByteArray publicKey;
        std::optional<UpdaterError::Kind> refusal;
    };
    AppcastItem longer = itemFor(key, kPackage);
    longer.length += 1;
    AppcastItem otherDigest = itemFor(key, kPackage);
    otherDigest.sha256 = QCryptographicHash::hash("other", QCryptographicHash::Sha256);
    AppcastItem flippedSignature = itemFor(key, kPackage);
    // Flipping one bit keeps the signature's length, so the case is about a wrong signature and
    // not a missing or short one.
    flippedSignature.edSignature[10] = static_cast<char>(flippedSignature.edSignature[10] ^ 0x01);
    AppcastItem unsigned_ = itemFor(key, kPackage);
    unsigned_.edSignature.clear();
    AppcastItem noDigest = itemFor(key, kPackage);
    noDigest.sha256.clear();
    // Only the first letter changes, from t to T, so the length still matches and cannot be what
    // refuses the package.
    QByteArray tampered = kPackage;
    tampered[0] = 'T';
    AppcastItem digestOfTampered = itemFor(key, kPackage);
    digestOfTampered.sha256 = QCryptographicHash::hash(tampered, QCryptographicHash::Sha256);

    // The truncated package fails the digest and the signature as well; expecting wrongLength pins
    // that the length is judged first.
    const Case cases[] = {
        {"genuine", kPackage, itemFor(key, kPackage), key.publicKey(), std::nullopt},
        {"truncated download", kPackage.left(10), itemFor(key, kPackage), key.publicKey(),
         UpdaterError::Kind::wrongLength},
        {"feed announces more", kPackage, longer, key.publicKey(), UpdaterError::Kind::wrongLength},
        {"digest differs", kPackage, otherDigest, key.publicKey(), UpdaterError::Kind::digestMismatch},
        {"signed by another key", kPackage, itemFor(otherKey, kPackage), key.publicKey(),
         UpdaterError::Kind::badSignature},
        {"signature altered", kPackage, flippedSignature, key.publicKey(), UpdaterError::Kind::badSignature},
        // The feed's digest was replaced along with the package; only the
        // signature still catches it.
        {"tampered with a matching digest", tampered, digestOfTampered, key.publicKey(),
         UpdaterError::Kind::badSignature},
        {"no signature", kPackage, unsigned_, key.publicKey(), UpdaterError::Kind::notSigned},
        {"no digest", kPackage, noDigest, key.publicKey(), UpdaterError::Kind::notSigned},
        {"no key in this build", kPackage, itemFor(key, kPackage), QByteArray(), UpdaterError::Kind::noSigningKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, c.onDisk);
        try {
            UpdatePackageVerifier::verifyFile(path, c.item, c.publicKey);
            // Reached only when nothing was thrown, so a case that names a refusal fails here.
            EXPECT_FALSE(c.refusal.has_value()) << "accepted";
        } catch (const UpdaterError& error) {
            // For the genuine case the refusal is empty, which equals no kind, so an unexpected
            // refusal fails here and prints its detail.
            EXPECT_EQ(std::optional(error.kind()), c.refusal) << error.logDetail().toStdString();
            EXPECT_FALSE(error.userText().isEmpty());
        }
    }
}

TEST(UpdatePackageVerifier, acceptsOnlyKeysOfEd25519Size) {
    UpdateSigningKey key;
    EXPECT_TRUE(UpdatePackageVerifier::isUsablePublicKey(key.publicKey()));
    // An Ed25519 public key has 32 bytes; 31, 33 and 0 are all turned down.
    EXPECT_FALSE(UpdatePackageVerifier::isUsablePublicKey(key.publicKey().left(31)));
    EXPECT_FALSE(UpdatePackageVerifier::isUsablePublicKey(key.publicKey() + 'x'));
    EXPECT_FALSE(UpdatePackageVerifier::isUsablePublicKey(QByteArray()));
}
