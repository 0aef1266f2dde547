/*
 * Decides whether a package file is the one the feed described and the key's owner signed.
 * verifyFile runs the checks from cheap to costly: the item's fields, the key, the file's length,
 * its digest and last the signature. The first one that fails throws an UpdaterError of its own
 * kind.
 */
#include "platform/update/UpdatePackageVerifier.h"

#include "platform/update/Appcast.h"
#include "platform/update/UpdaterError.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The static local runs sodium_init once, even when threads arrive together. It returns 1 when the
// library was already initialised, so only a negative result is a failure.
bool sodiumReady() {
    // sodium_init is safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

// A failed libsodium start makes every key unusable, which also stops verifyFile before it calls
// the signature function.
bool UpdatePackageVerifier::isUsablePublicKey(const QByteArray& publicKey) {
    return sodiumReady() && publicKey.size() == crypto_sign_PUBLICKEYBYTES;
}

void UpdatePackageVerifier::requireVerifiableItem(const AppcastItem& item) {
    if (item.length == 0 || item.sha256.size() != crypto_hash_sha256_BYTES ||
        item.edSignature.size() != crypto_sign_BYTES)
        throw UpdaterError(UpdaterError::Kind::notSigned,
                           u"item version=%1 length=%2 sha256=%3 signature=%4"_s.arg(item.version)
                               .arg(item.length)
                               .arg(item.sha256.isEmpty() ? u"absent"_s : u"present"_s)
                               .arg(item.edSignature.isEmpty() ? u"absent"_s : u"present"_s));
}

void UpdatePackageVerifier::verifyFile(const QString& path, const AppcastItem& item, const QByteArray& publicKey) {
    requireVerifiableItem(item);
    if (!isUsablePublicKey(publicKey))
        throw UpdaterError(UpdaterError::Kind::noSigningKey, u"verify: no usable public key"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdaterError(UpdaterError::Kind::storageFailed, u"verify: cannot open the package"_s);
    const qint64 size = file.size();
    // The sign is tested before the cast, which would turn a negative size into a huge one. Since
    // the item's length is not 0, the mapping below is not empty either.
    if (size < 0 || static_cast<quint64>(size) != item.length)
        throw UpdaterError(UpdaterError::Kind::wrongLength,
                           u"verify: length=%1 expected=%2"_s.arg(size).arg(item.length));
    // The signature call needs the whole message in one piece, and the mapping provides that
    // without a read buffer. It stays valid until file is destroyed, so the digest and the
    // signature cover the same mapping.
    const uchar* bytes = file.map(0, size);
    if (!bytes)
        throw UpdaterError(UpdaterError::Kind::storageFailed, u"verify: cannot map the package"_s);
    const QByteArrayView content(bytes, size);
    if (QCryptographicHash::hash(content, QCryptographicHash::Sha256) != item.sha256)
        throw UpdaterError(UpdaterError::Kind::digestMismatch, u"verify: sha256 differs"_s);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(item.edSignature.constData()), bytes,
                                    static_cast<unsigned long long>(size),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        throw UpdaterError(UpdaterError::Kind::badSignature, u"verify: signature invalid"_s);
}
