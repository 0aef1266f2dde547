/*
 * Gives SHA-256 shorthands for fileDigestHex, one throwing and one answering none.
 */
#include "models/ModelInstallWork.h"

#include "core/Error.h"
#include "models/ModelDigest.h"

QString fileSHA256Hex(FileOps& files, const QString& path) {
    return fileDigestHex(files, path, DigestAlgorithm::sha256);
}

std::optional<QString> sha256HexOfFile(FileOps& files, const QString& path) {
    // Only Error is turned into none; a std::bad_alloc still reaches the caller.
    try {
        return fileSHA256Hex(files, path);
    } catch (const Error&) {
        return std::nullopt;
    }
}
