#include "models/ModelInstallWork.h"

#include "core/Error.h"
#include "core/FileOps.h"
#include "core/PosixError.h"
#include "models/Sha256Hex.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kReadBytes = 1048576;

} // namespace

QString fileSHA256Hex(FileOps& files, const QString& path) {
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        throw PosixError(errno, u"open", path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kReadBytes, Qt::Uninitialized);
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
        hash.addData(QByteArrayView(buffer.constData(), count));
    }
    // Every byte has been read: a failed close of a read-only descriptor
    // changes nothing about the digest.
    files.close(fd);
    return sha256Hex(hash.result());
}

std::optional<QString> sha256HexOfFile(FileOps& files, const QString& path) {
    try {
        return fileSHA256Hex(files, path);
    } catch (const Error&) {
        return std::nullopt;
    }
}

Qwen3PinnedFiles Qwen3PinnedFiles::published() {
    return Qwen3PinnedFiles {
        {
            {u".gitattributes"_s, 1519, {}},
            {u"README.md"_s, 1129, {}},
            {u"config.json"_s, 7188, {}},
            {u"merges.txt"_s, 1671853, {}},
            {u"model.safetensors"_s, 2463307541, {}},
            {u"model.safetensors.index.json"_s, 78968, {}},
            {u"tokenizer_config.json"_s, 12487, {}},
            {u"vocab.json"_s, 2776833, {}},
        },
        10763,
        {},
    };
}

bool Qwen3PinnedFiles::hasDigests() const {
    if (licenseSha256.isEmpty())
        return false;
    for (const Qwen3PinnedFile& file : modelFiles) {
        if (file.sha256.isEmpty())
            return false;
    }
    return true;
}
