#include "models/ModelDigest.h"

#include "core/FileOps.h"
#include "core/PosixError.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <openssl/evp.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kReadBytes = 1048576;

// Only an allocation can make these calls fail for the two built-in digests.
class EvpDigest {
public:
    explicit EvpDigest(DigestAlgorithm algorithm) : m_context(EVP_MD_CTX_new()) {
        const EVP_MD* kind = algorithm == DigestAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
        if (!m_context || EVP_DigestInit_ex(m_context, kind, nullptr) != 1) {
            EVP_MD_CTX_free(m_context);
            throw std::bad_alloc();
        }
    }
    ~EvpDigest() { EVP_MD_CTX_free(m_context); }
    EvpDigest(const EvpDigest&) = delete;
    EvpDigest& operator=(const EvpDigest&) = delete;

    bool add(const char* data, size_t size) { return EVP_DigestUpdate(m_context, data, size) == 1; }

    QString finalHex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_context, digest, &length) != 1)
            throw std::bad_alloc();
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
    }

private:
    EVP_MD_CTX* m_context;
};

} // namespace

QString digestAlgorithmRaw(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::sha1 ? u"sha1"_s : u"sha256"_s;
}

std::optional<DigestAlgorithm> digestAlgorithmFromRaw(QStringView raw) {
    if (raw == u"sha1")
        return DigestAlgorithm::sha1;
    if (raw == u"sha256")
        return DigestAlgorithm::sha256;
    return std::nullopt;
}

qsizetype digestHexLength(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::sha1 ? 40 : 64;
}

QString fileDigestHex(FileOps& files, const QString& path, DigestAlgorithm algorithm) {
    EvpDigest digest(algorithm);
    QByteArray buffer(kReadBytes, Qt::Uninitialized);
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        throw PosixError(errno, u"open", path);
    for (;;) {
        const ssize_t count = files.read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            files.close(fd);
            throw PosixError(error, u"read", path);
        }
        if (count == 0)
            break;
        if (!digest.add(buffer.constData(), static_cast<size_t>(count))) {
            files.close(fd);
            throw std::bad_alloc();
        }
    }
    // Every byte has been read: a failed close of a read-only descriptor
    // changes nothing about the digest.
    files.close(fd);
    return digest.finalHex();
}
