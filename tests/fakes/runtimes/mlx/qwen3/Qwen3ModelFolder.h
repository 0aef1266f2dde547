#pragma once

#include "models/Sha256Hex.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

// Generated Qwen3-ASR model folders for the scripted library: the eight
// published files at their sizes, with valid JSON and a valid safetensors
// header where the library reads them, the weights sparse after their header
// (never real weights), and the licence text.
namespace Qwen3ModelFolder {

inline constexpr qint64 kLicenseBytes = 10'763;

// The safetensors names of MLX's element types.
inline QString safetensorsDType(MlxDType type) {
    switch (type) {
    case MlxDType::boolean:
        return QStringLiteral("BOOL");
    case MlxDType::uint8:
        return QStringLiteral("U8");
    case MlxDType::uint32:
        return QStringLiteral("U32");
    case MlxDType::int8:
        return QStringLiteral("I8");
    case MlxDType::int32:
        return QStringLiteral("I32");
    case MlxDType::int64:
        return QStringLiteral("I64");
    case MlxDType::float16:
        return QStringLiteral("F16");
    case MlxDType::bfloat16:
        return QStringLiteral("BF16");
    case MlxDType::float32:
        return QStringLiteral("F32");
    }
    return {};
}

// The 8-bit model: packed integer weights with their scales, and the audio
// encoder's first convolution in bfloat16.
inline std::vector<Qwen3AsrParameter> defaultParameters() {
    return {
        {QStringLiteral("audio_tower.conv2d1.bias"), MlxDType::bfloat16},
        {QStringLiteral("audio_tower.conv2d1.weight"), MlxDType::bfloat16},
        {QStringLiteral("audio_tower.layers.0.self_attn.q_proj.scales"), MlxDType::bfloat16},
        {QStringLiteral("audio_tower.layers.0.self_attn.q_proj.weight"), MlxDType::uint32},
        {QStringLiteral("model.embed_tokens.weight"), MlxDType::uint32},
    };
}

inline QByteArray licenseText() {
    QByteArray text("Apache License\nVersion 2.0, January 2004\nhttp://www.apache.org/licenses/\n");
    while (text.size() < kLicenseBytes)
        text.append("TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION\n");
    text.truncate(kLicenseBytes);
    return text;
}

inline void writeBytes(const QString& path, const QByteArray& bytes, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.resize(size))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A JSON object padded with blanks to exactly `size` bytes.
inline void writePaddedJson(const QString& path, const QJsonObject& object, qint64 size) {
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    json.chop(1);
    json.append(QByteArray(size - json.size() - 1, ' '));
    json.append('}');
    writeBytes(path, json, size);
}

inline QByteArray safetensorsHeader(const std::vector<Qwen3AsrParameter>& parameters) {
    QJsonObject header;
    qint64 offset = 0;
    for (const Qwen3AsrParameter& parameter : parameters) {
        QJsonObject tensor;
        tensor.insert(QStringLiteral("dtype"), safetensorsDType(parameter.dtype));
        tensor.insert(QStringLiteral("shape"), QJsonArray {16, 16});
        tensor.insert(QStringLiteral("data_offsets"), QJsonArray {offset, offset + 1024});
        header.insert(parameter.name, tensor);
        offset += 1024;
    }
    header.insert(QStringLiteral("__metadata__"), QJsonObject {{QStringLiteral("format"), QStringLiteral("mlx")}});
    const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QByteArray bytes(8, '\0');
    const quint64 length = static_cast<quint64>(json.size());
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return bytes + json;
}

inline void writeWeights(const QString& path, const std::vector<Qwen3AsrParameter>& parameters, qint64 size) {
    writeBytes(path, safetensorsHeader(parameters), size);
}

// The files the scripted library reads, at the sizes the model publishes.
inline qint64 pinnedSize(const QString& name) {
    static const std::pair<const char*, qint64> kFiles[] = {
        {".gitattributes", 1519},   {"README.md", 1129},           {"config.json", 7188},
        {"merges.txt", 1671853},    {"model.safetensors", 2463307541}, {"model.safetensors.index.json", 78968},
        {"tokenizer_config.json", 12487}, {"vocab.json", 2776833},
    };
    for (const auto& [file, byteCount] : kFiles) {
        if (name == QLatin1String(file))
            return byteCount;
    }
    throw std::logic_error("not a pinned file");
}

inline void writeConfig(const QString& folder, const QString& modelType = QStringLiteral("qwen3_asr")) {
    writePaddedJson(folder + QStringLiteral("/config.json"),
                    {{QStringLiteral("model_type"), modelType},
                     {QStringLiteral("quantization"), QJsonObject {{QStringLiteral("bits"), 8}}}},
                    pinnedSize(QStringLiteral("config.json")));
}

// The eight files into `folder`, the licence at `licenseFile` (none when empty).
inline void write(const QString& folder, const QString& licenseFile,
                  const std::vector<Qwen3AsrParameter>& parameters = defaultParameters()) {
    QDir().mkpath(folder);
    writeBytes(folder + QStringLiteral("/.gitattributes"), "*.safetensors filter=lfs diff=lfs merge=lfs -text\n",
               pinnedSize(QStringLiteral(".gitattributes")));
    writeBytes(folder + QStringLiteral("/README.md"), "# Qwen3-ASR-1.7B-MLX-8bit\n",
               pinnedSize(QStringLiteral("README.md")));
    writeConfig(folder);
    writeBytes(folder + QStringLiteral("/merges.txt"), "#version: 0.2\n", pinnedSize(QStringLiteral("merges.txt")));
    writeWeights(folder + QStringLiteral("/model.safetensors"), parameters,
                 pinnedSize(QStringLiteral("model.safetensors")));
    writePaddedJson(folder + QStringLiteral("/model.safetensors.index.json"),
                    {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("total_size"), 2463307541LL}}}},
                    pinnedSize(QStringLiteral("model.safetensors.index.json")));
    writePaddedJson(folder + QStringLiteral("/tokenizer_config.json"),
                    {{QStringLiteral("tokenizer_class"), QStringLiteral("Qwen2Tokenizer")}},
                    pinnedSize(QStringLiteral("tokenizer_config.json")));
    writeBytes(folder + QStringLiteral("/vocab.json"), "{}", pinnedSize(QStringLiteral("vocab.json")));
    if (!licenseFile.isEmpty())
        writeBytes(licenseFile, licenseText(), kLicenseBytes);
}

// A tokenizer as the library caches it.
inline void writeTokenizer(const QString& folder, const QByteArray& content = "{\"version\": \"1.0\", \"model\": {}}") {
    writeBytes(folder + QStringLiteral("/tokenizer.json"), content, content.size());
}

// The marker over the regular files the folder holds now, written by the
// model manager's own writer, as a finished ONNX folder install leaves it.
// The digests are the test's own: the installed check reads no content.
inline void markOnnxFolderInstalled(FileOps& files, const QString& folder, const QString& revision) {
    std::vector<OnnxModelFolderRecord> records;
    const QDir root(folder);
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString relative = root.relativeFilePath(path);
        if (relative != kOnnxModelFolderMarkerName)
            records.push_back({relative, QFileInfo(path).size(), sha256HexOfText(QStringLiteral("recorded:") + relative)});
    }
    writeOnnxModelFolderMarker(files, folder, revision, std::move(records));
}

// The files the scripted library reads, in the ONNX folder the model manager
// names for `revision`, installed: its tokenizer among them (the speech
// runner caches nothing in the folder) and no licence beside it. The folder.
inline QString installAsOnnxFolder(FileOps& files, const QString& modelsFolder, const QString& revision,
                                   const std::vector<Qwen3AsrParameter>& parameters = defaultParameters()) {
    const QString folder = modelsFolder + u'/' + OnnxSpeechModelFolders::qwen3FolderName(revision);
    write(folder, QString(), parameters);
    writeTokenizer(folder);
    markOnnxFolderInstalled(files, folder, revision);
    return folder;
}

} // namespace Qwen3ModelFolder
