#pragma once

#include "models/VirevidModel.h"
#include "support/TempDir.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFloat16>
#include <QString>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

// The small model's q8_0 weight file at the size the store checks it
// against, made for each case. The library reads tensor records up to
// the end of the file, so it cannot be padded at its end: the generated
// model is shaped to come within 2 MB of the size (a broad state with one
// layer on each side, so that most of its bytes lie in the token table),
// and the rest is the text of one more vocabulary entry, the end-of-text
// token, whose text never reaches a transcript.
//
// Random weights never end their text: every attempt of a note would run
// to the token limit with all its beams and fall back through every
// temperature, thousands of passes over the token table, minutes on a
// loaded machine. The decoder's last norm therefore gives one fixed state
// whatever it reads, and the token table scores that state highest for
// the first timestamp and then the end of the text: a note is one pass of
// the encoder and a few of the decoder, and ends without a word.
struct VirevidSmallWeightFile {
    static inline const QString kFileName = QStringLiteral("ggml-small-q8_0.bin");
    // The size the store checks the small model's q8_0 weight file against.
    static qint64 expectedSize() {
        return virevidModelExpectedFiles(VirevidModel::small, VirevidModelFormat::q8_0).front().byteCount;
    }

    static constexpr int kState = 1344;
    static constexpr qint64 kMostPadding = 8 << 20;

    TempDir folder;
    QString path = folder.file(kFileName);
    qint64 size = expectedSize();
    QString sha256;

    VirevidSmallWeightFile() {
        VirevidSpeechModelShape shape;
        shape.n_audio_state = shape.n_text_state = kState;
        shape.n_audio_head = shape.n_text_head = 8;
        shape.n_audio_layer = 1;
        shape.n_text_layer = 1;
        const VirevidModelFileLayout layout =
            writeVirevidSpeechModel(QFile::encodeName(path).toStdString(), shape, 29);
        const qint64 padding = size - qint64(layout.fileSize);
        if (padding < 8 || padding > kMostPadding)
            throw std::runtime_error("the generated model has " + std::to_string(layout.fileSize) +
                                     " bytes, not a little less than " + std::to_string(size));
        appendEndOfTextToken(layout, padding);
        endTextAtOnce(layout, shape, padding);
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.size() != size || !file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            throw std::runtime_error("cannot hash the weight file");
        sha256 = QString::fromLatin1(hash.result().toHex());
    }

    // The decoder's last norm scales what it reads by nought and adds ones;
    // the token table's row of the end of the text and that of the first
    // timestamp lie along those ones, far above any random row. The
    // library keeps the end of the text from starting a note and lets a
    // lone timestamp be followed only by text or the end.
    void endTextAtOnce(const VirevidModelFileLayout& layout, const VirevidSpeechModelShape& shape,
                       qint64 padding) const {
        const auto dataOf = [&](const std::string& name) {
            const auto tensor = std::find_if(layout.tensors.cbegin(), layout.tensors.cend(),
                                             [&](const auto& candidate) { return candidate.name == name; });
            if (tensor == layout.tensors.cend())
                throw std::runtime_error("the generated model has no " + name);
            return std::pair{qint64(tensor->dataOffset) + padding, qint64(tensor->dataSize)};
        };
        const int state = shape.n_text_state;
        // The text tokens, then the end of the text; the timestamps close
        // the vocabulary, one for every 20 ms of a 30 s window.
        const qint64 endOfText = qint64(virevidGeneratedTextTokens().size());
        const qint64 firstTimestamp = shape.n_vocab - 1501;
        QFile file(path);
        const auto write = [&](qint64 at, const QByteArray& bytes) {
            if (!file.seek(at) || file.write(bytes) != bytes.size())
                throw std::runtime_error("cannot write the decoder's ending");
        };
        const auto f32Values = [&](float value) {
            QByteArray bytes;
            for (int i = 0; i < state; ++i)
                bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
            return bytes;
        };
        const auto f16Row = [&](float value) {
            const qfloat16 half(value);
            QByteArray bytes;
            for (int i = 0; i < state; ++i)
                bytes.append(reinterpret_cast<const char*>(&half), sizeof half);
            return bytes;
        };
        const auto [weightAt, weightSize] = dataOf("decoder.ln.weight");
        const auto [biasAt, biasSize] = dataOf("decoder.ln.bias");
        const auto [tableAt, tableSize] = dataOf("decoder.token_embedding.weight");
        const qint64 rowBytes = qint64(state) * qint64(sizeof(qfloat16));
        if (shape.ftype != 1 || weightSize != state * 4 || biasSize != state * 4 ||
            tableSize != rowBytes * shape.n_vocab || !file.open(QIODevice::ReadWrite))
            throw std::runtime_error("the generated decoder is not laid out as expected");
        write(weightAt, f32Values(0.0f));
        write(biasAt, f32Values(1.0f));
        // Random rows score about ±2 against the ones, and at most about 10.
        write(tableAt + endOfText * rowBytes, f16Row(0.1f));
        write(tableAt + firstTimestamp * rowBytes, f16Row(0.09f));
        if (!file.flush())
            throw std::runtime_error("cannot write the decoder's ending");
    }

    // One vocabulary entry more after the text tokens, `padding` bytes long
    // with its length field: the tensors move up in place, from the end.
    void appendEndOfTextToken(const VirevidModelFileLayout& layout, qint64 padding) const {
        qint64 entries = 0;
        const std::vector<std::string> tokens = virevidGeneratedTextTokens();
        for (const std::string& token : tokens)
            entries += 4 + qint64(token.size());
        const qint64 countAt = qint64(layout.tensorsBegin) - entries - 4;
        const qint64 tensorsAt = qint64(layout.tensorsBegin);
        QFile file(path);
        quint32 count = 0;
        if (!file.open(QIODevice::ReadWrite) || !file.seek(countAt) ||
            file.read(reinterpret_cast<char*>(&count), sizeof count) != sizeof count || count != tokens.size())
            throw std::runtime_error("the generated vocabulary is not where it was looked for");
        if (!file.resize(qint64(layout.fileSize) + padding))
            throw std::runtime_error("cannot lengthen the generated model");
        for (qint64 end = qint64(layout.fileSize); end > tensorsAt;) {
            const qint64 start = std::max(tensorsAt, end - (qint64(1) << 22));
            const QByteArray chunk = file.seek(start) ? file.read(end - start) : QByteArray();
            if (chunk.size() != end - start || !file.seek(start + padding) || file.write(chunk) != chunk.size())
                throw std::runtime_error("cannot move the generated model's tensors");
            end = start;
        }
        const auto writeU32 = [&](quint32 value) {
            if (file.write(reinterpret_cast<const char*>(&value), sizeof value) != sizeof value)
                throw std::runtime_error("cannot write the vocabulary entry");
        };
        file.seek(countAt);
        writeU32(count + 1);
        file.seek(tensorsAt);
        writeU32(quint32(padding - 4));
        if (file.write(QByteArray(padding - 4, 'z')) != padding - 4 || !file.flush())
            throw std::runtime_error("cannot write the vocabulary entry");
    }
};

