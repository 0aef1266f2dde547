#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class FileOps;

// The digests a model server may publish for a download. `gitBlobSha1` is
// the SHA-1 of "blob <size>\0" followed by the bytes: the object name git
// gives the file, which a model hub sends as the ETag of a file it keeps in
// plain git rather than in its large-file store.
enum class DigestAlgorithm { sha1, sha256, gitBlobSha1 };

// "sha1", "sha256", "gitBlobSha1": the catalogue's key for a digest of that kind.
QString digestAlgorithmRaw(DigestAlgorithm algorithm);
std::optional<DigestAlgorithm> digestAlgorithmFromRaw(QStringView raw);
// 40 or 64: the digest's length in hexadecimal digits.
qsizetype digestHexLength(DigestAlgorithm algorithm);

// A published digest: its algorithm and its value as lower-case hexadecimal
// digits, the form digests are compared in.
struct ModelDigest {
    DigestAlgorithm algorithm = DigestAlgorithm::sha256;
    QString hex;

    friend bool operator==(const ModelDigest&, const ModelDigest&) = default;
};

// The lower-case hexadecimal digest of the file's bytes, read in pieces of
// 1 MiB so that memory stays flat for files of gigabytes. Blocking: callers
// run it on the thread pool. Hashed with OpenSSL's libcrypto, which uses the
// CPU's SHA instructions where there are any. Throws PosixError for a failed
// open or read.
QString fileDigestHex(FileOps& files, const QString& path, DigestAlgorithm algorithm);
