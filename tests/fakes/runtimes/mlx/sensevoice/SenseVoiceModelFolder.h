#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <vector>

// Generated SenseVoice model folders for tests: every file of its exact
// published size, the weights a valid safetensors file whose tensor data is
// a hole (the file is extended with ftruncate, so it costs no disk space).
namespace SenseVoiceModelFolder {

inline constexpr qint64 kFp16WeightBytes = 468101574;
inline constexpr qint64 kFp32WeightBytes = 936100124;

struct Tensor {
    QString name;
    // "F32", "F16", "BF16" or "I32".
    QString dtype;
    std::vector<qint64> shape;
};

inline qint64 elementSize(const QString& dtype) {
    return dtype == QStringLiteral("F16") || dtype == QStringLiteral("BF16") ? 2 : 4;
}

inline qint64 byteCount(const Tensor& tensor) {
    qint64 elements = 1;
    for (qint64 extent : tensor.shape)
        elements *= extent;
    return elements * elementSize(tensor.dtype);
}

inline QByteArray headerJson(const std::vector<Tensor>& tensors) {
    QJsonObject header {
        {QStringLiteral("__metadata__"), QJsonObject {{QStringLiteral("format"), QStringLiteral("mlx")}}}};
    qint64 offset = 0;
    for (const Tensor& tensor : tensors) {
        QJsonArray shape;
        for (qint64 extent : tensor.shape)
            shape.append(extent);
        const qint64 end = offset + byteCount(tensor);
        header.insert(tensor.name, QJsonObject {{QStringLiteral("dtype"), tensor.dtype},
                                                {QStringLiteral("shape"), shape},
                                                {QStringLiteral("data_offsets"), QJsonArray {offset, end}}});
        offset = end;
    }
    return QJsonDocument(header).toJson(QJsonDocument::Compact);
}

inline void writeFileOfSize(const QString& path, const QByteArray& head, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size() || !file.resize(size))
        throw std::runtime_error("cannot write the model file " + path.toStdString());
}

// A safetensors file of exactly `totalBytes`: the fixed tensors, then a 1-D
// tensor of `fillerDtype` that takes up the rest of the data.
inline void writeSafetensors(const QString& path, std::vector<Tensor> tensors, const QString& fillerDtype,
                             qint64 totalBytes) {
    qint64 fixed = 0;
    for (const Tensor& tensor : tensors)
        fixed += byteCount(tensor);
    const qint64 element = elementSize(fillerDtype);
    tensors.push_back({QStringLiteral("encoder.encoders.0.feed_forward.w_1.weight"), fillerDtype, {0}});
    qint64 elements = (totalBytes - 8 - fixed) / element;
    // The header's length depends on the filler's size and the other way
    // round; blanks after the JSON (which the format allows) settle both.
    for (int round = 0; round < 8; ++round) {
        tensors.back().shape = {elements};
        const QByteArray json = headerJson(tensors);
        for (qsizetype pad = 0; pad < 16; ++pad) {
            const qint64 rest = totalBytes - 8 - (json.size() + pad) - fixed;
            if (rest <= 0 || rest % element != 0)
                continue;
            if (rest / element == elements) {
                QByteArray head(8, '\0');
                const quint64 length = static_cast<quint64>(json.size() + pad);
                for (int i = 0; i < 8; ++i)
                    head[i] = static_cast<char>((length >> (8 * i)) & 0xff);
                head += json + QByteArray(pad, ' ');
                writeFileOfSize(path, head, totalBytes);
                return;
            }
            elements = rest / element;
            break;
        }
    }
    throw std::runtime_error("no safetensors layout fits " + std::to_string(totalBytes) + " bytes");
}

// The small tensors of every generated model: floats of `floatDtype` and
// one integer buffer.
inline std::vector<Tensor> standardTensors(const QString& floatDtype) {
    return {
        {QStringLiteral("embed.weight"), floatDtype, {16, 8}},
        {QStringLiteral("encoder.after_norm.bias"), floatDtype, {8}},
        {QStringLiteral("encoder.position_ids"), QStringLiteral("I32"), {4}},
    };
}

inline void writeAuxiliaryFiles(const QString& folder) {
    writeFileOfSize(folder + QStringLiteral("/am.mvn"), QByteArray("<Nnet>\n<AddShift> 560 560\n"), 11203);
    QByteArray config = QJsonDocument(QJsonObject {{QStringLiteral("model_type"), QStringLiteral("sensevoice")},
                                                   {QStringLiteral("vocab_size"), 25055},
                                                   {QStringLiteral("input_size"), 560}})
                            .toJson(QJsonDocument::Compact);
    config += QByteArray(517 - config.size(), ' ');
    writeFileOfSize(folder + QStringLiteral("/config.json"), config, 517);
    writeFileOfSize(folder + QStringLiteral("/chn_jpn_yue_eng_ko_spectok.bpe.model"), QByteArray("\n\x0e<unk>"),
                    377341);
}

// An intact model folder whose weights are stored in fp16 or fp32.
inline void write(const QString& folder, bool fp32Weights = false) {
    const QString dtype = fp32Weights ? QStringLiteral("F32") : QStringLiteral("F16");
    writeSafetensors(folder + QStringLiteral("/model.safetensors"), standardTensors(dtype), dtype,
                     fp32Weights ? kFp32WeightBytes : kFp16WeightBytes);
    writeAuxiliaryFiles(folder);
}

} // namespace SenseVoiceModelFolder
