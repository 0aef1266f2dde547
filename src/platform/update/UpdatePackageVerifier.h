#pragma once

#include <QByteArray>
#include <QString>

struct AppcastItem;

// The checks a package passes before the desktop ever sees it. Every
// function throws UpdaterError; any thread, no QObject is touched.
namespace UpdatePackageVerifier {

// An Ed25519 public key that libsodium accepts.
bool isUsablePublicKey(const QByteArray& publicKey);
// The item names a length, a SHA-256 digest and an Ed25519 signature.
void requireVerifiableItem(const AppcastItem& item);
// The file has exactly the item's length, its SHA-256 digest and a valid
// Ed25519 signature of its bytes by `publicKey`.
void verifyFile(const QString& path, const AppcastItem& item, const QByteArray& publicKey);

} // namespace UpdatePackageVerifier
