#include "models/ModelInstallWork.h"

#include "core/Error.h"
#include "models/ModelDigest.h"

using namespace Qt::Literals::StringLiterals;

QString fileSHA256Hex(FileOps& files, const QString& path) {
    return fileDigestHex(files, path, DigestAlgorithm::sha256);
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
