/*
 * Hashes a file in pieces with libcrypto and maps digest algorithms to and from their catalogue
 * keys. The path through fileDigestHex is fixed: set up the digest, open the file, feed the git
 * header if one is wanted, feed the bytes until the end of the file, then close and finish. The
 * descriptor is a plain number with no owner object, so each failure after the open closes it by
 * hand before throwing.
 */
#include "models/ModelDigest.h"

#include "core/FileOps.h"
#include "core/PosixError.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <openssl/evp.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kReadBytes = 1048576;

// Only an allocation can make these calls fail for the two built-in digests.
class EvpDigest {
public:
    explicit EvpDigest(DigestAlgorithm algorithm) : m_context(EVP_MD_CTX_new()) {
        // gitBlobSha1 takes the SHA-1 branch as well; it differs only in the header that
        // fileDigestHex feeds first.
        const EVP_MD* kind = algorithm == DigestAlgorithm::sha256 ? EVP_sha256() : EVP_sha1();
        if (!m_context || EVP_DigestInit_ex(m_context, kind, nullptr) != 1) {
            // A constructor that throws gets no destructor call, so the context is freed here;
            // freeing a null one does nothing.
            EVP_MD_CTX_free(m_context);
            throw std::bad_alloc();
        }
    }
    ~EvpDigest() { EVP_MD_CTX_free(m_context); }
    // A copy would share the raw context, and the second destructor would free it again.
    EvpDigest(const EvpDigest&) = delete;
    EvpDigest& operator=(const EvpDigest&) = delete;

    // Reports failure as false instead of throwing, which lets the caller close its descriptor
    // first.
    bool add(const char* data, size_t size) { return EVP_DigestUpdate(m_context, data, size) == 1; }

    // To be called once, after the last add: finishing ends the context's computation.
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
    switch (algorithm) {
    case DigestAlgorithm::sha1:
        return u"sha1"_s;
    case DigestAlgorithm::sha256:
        return u"sha256"_s;
    case DigestAlgorithm::gitBlobSha1:
        return u"gitBlobSha1"_s;
    }
    return {};
}

// The match is exact and case-sensitive, so "SHA256" gives none.
std::optional<DigestAlgorithm> digestAlgorithmFromRaw(QStringView raw) {
    if (raw == u"sha1")
        return DigestAlgorithm::sha1;
    if (raw == u"sha256")
        return DigestAlgorithm::sha256;
    if (raw == u"gitBlobSha1")
        return DigestAlgorithm::gitBlobSha1;
    return std::nullopt;
}

qsizetype digestHexLength(DigestAlgorithm algorithm) {
    // Two digits per byte: 32 bytes for SHA-256, 20 for both SHA-1 kinds.
    return algorithm == DigestAlgorithm::sha256 ? 64 : 40;
}

QString fileDigestHex(FileOps& files, const QString& path, DigestAlgorithm algorithm) {
    EvpDigest digest(algorithm);
    // Digest and buffer are allocated before the open, so a failed allocation leaves no descriptor
    // behind.
    QByteArray buffer(kReadBytes, Qt::Uninitialized);
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        throw PosixError(errno, u"open", path);
    if (algorithm == DigestAlgorithm::gitBlobSha1) {
        // The header names the size the bytes read below must have; a file
        // that grows or shrinks meanwhile hashes to a name git never gave it.
        struct stat info {};
        if (files.fstat(fd, &info) != 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            files.close(fd);
            throw PosixError(error, u"fstat", path);
        }
        // The zero byte is part of the hashed header: a 12-byte file gives "blob 12" and the zero,
        // 8 bytes in all.
        const QByteArray header = "blob " + QByteArray::number(static_cast<qint64>(info.st_size)) + '\0';
        if (!digest.add(header.constData(), static_cast<size_t>(header.size()))) {
            files.close(fd);
            throw std::bad_alloc();
        }
    }
    for (;;) {
        const ssize_t count = files.read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (count < 0) {
            // A signal interrupted the read before any byte arrived; the same read is simply tried
            // again.
            if (errno == EINTR)
                continue;
            const int error = errno;
            files.close(fd);
            throw PosixError(error, u"read", path);
        }
        if (count == 0)
            break;
        // Only the bytes just read are hashed, since a read may fill less than the buffer.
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
