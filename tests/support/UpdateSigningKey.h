/*
 * Generates a signing key pair with libsodium on construction, signs messages with it and wipes
 * the secret half on destruction.
 */
#pragma once

#include <QByteArray>

#include <sodium.h>

#include <stdexcept>

// A throwaway Ed25519 key pair made for one test; its secret half never
// leaves the test process.
class UpdateSigningKey {
public:
    UpdateSigningKey() : m_public(crypto_sign_PUBLICKEYBYTES, '\0'), m_secret(crypto_sign_SECRETKEYBYTES, '\0') {
        // A repeated call returns 1, so several keys can be made in one process; only a negative
        // result is a failure.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
        crypto_sign_keypair(bytes(m_public), bytes(m_secret));
    }
    // Unlike a plain memset before the memory is freed, sodium_memzero is not optimised away.
    ~UpdateSigningKey() { sodium_memzero(m_secret.data(), static_cast<size_t>(m_secret.size())); }
    UpdateSigningKey(const UpdateSigningKey&) = delete;
    UpdateSigningKey& operator=(const UpdateSigningKey&) = delete;

    const QByteArray& publicKey() const { return m_public; }

    // The detached signature of `message`.
    QByteArray sign(const QByteArray& message) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The length output may be null because an Ed25519 signature always fills
        // crypto_sign_BYTES, 64 bytes.
        crypto_sign_detached(bytes(signature), nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(m_secret.constData()));
        return signature;
    }

private:
    // For buffers libsodium writes into: data() detaches a shared array first.
    static unsigned char* bytes(QByteArray& array) { return reinterpret_cast<unsigned char*>(array.data()); }

    QByteArray m_public;
    QByteArray m_secret;
};
