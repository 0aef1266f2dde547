/*
 * Runs the openssl command line to write a key and a self-signed certificate into a temporary
 * folder, then reads both back as PEM bytes. The constructor does all of this and throws at the
 * first step that fails, so an instance that exists has a loadable pair. The accessors parse the
 * stored bytes anew on each call.
 */
#include "support/TestTlsCertificate.h"
#include "support/HangBound.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray testTlsReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read what openssl wrote for the test certificate");
    return file.readAll();
}

} // namespace

const TestTlsCertificate& TestTlsCertificate::shared() {
    // Built on the first call. If the constructor throws, the static stays uninitialised and the
    // next call tries again.
    static const TestTlsCertificate certificate;
    return certificate;
}

QSslCertificate TestTlsCertificate::certificate() const {
    return QSslCertificate(m_certificatePem, QSsl::Pem);
}

QSslKey TestTlsCertificate::privateKey() const {
    // The algorithm must match the `-newkey ec` given to openssl, or the key comes back null.
    return QSslKey(m_keyPem, QSsl::Ec, QSsl::Pem);
}

QString TestTlsCertificate::certificatePath() const {
    return m_dir.filePath(u"certificate.pem"_s);
}

TestTlsCertificate::TestTlsCertificate() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a folder for the test certificate");
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
    if (openssl.isEmpty())
        throw std::runtime_error("the openssl command line tool is not installed; the TLS test server needs it "
                                 "to make its certificate (apt-get install openssl)");

    const QString keyPath = m_dir.filePath(u"key.pem"_s);
    QProcess process;
    // Puts openssl's error output into what readAll() returns, for the exception text below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(openssl, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                            u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                            u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s,
                            u"-keyout"_s, keyPath, u"-out"_s, certificatePath()});
    // The wait also returns false when openssl did not start or ran past the bound. The exit
    // status comes before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(kHangBoundMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("openssl could not make the test certificate: " +
                                 process.readAll().trimmed().toStdString());

    m_certificatePem = testTlsReadFile(certificatePath());
    m_keyPem = testTlsReadFile(keyPath);
    // Parses both once here, so that a bad pair fails at setup and not later in a TLS handshake.
    if (certificate().isNull() || privateKey().isNull())
        throw std::runtime_error("Qt cannot load the test certificate or key that openssl made");
}
