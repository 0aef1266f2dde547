#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A self-signed certificate for 127.0.0.1 and localhost with its private key,
// made with the openssl command line once per test process and kept in a
// temporary folder until the process ends.
class TestTlsCertificate {
public:
    // Throws when openssl is missing or fails.
    static const TestTlsCertificate& shared();

    QSslCertificate certificate() const;
    QSslKey privateKey() const;
    // The certificate as a PEM file, for a child process or `curl --cacert`.
    QString certificatePath() const;

    TestTlsCertificate(const TestTlsCertificate&) = delete;
    TestTlsCertificate& operator=(const TestTlsCertificate&) = delete;

private:
    TestTlsCertificate();

    QTemporaryDir m_dir;
    // Kept as PEM text: certificate and key objects belong to the TLS backend
    // plugin, which may be gone by the time a static is destroyed.
    QByteArray m_certificatePem;
    QByteArray m_keyPem;
};
