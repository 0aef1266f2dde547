#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

// A WAV file as its bytes lie, for tests that check what a writer put on
// disk: the format chunk's facts, the data chunk's declared and present
// sizes, and its samples when they are 32-bit floats (as far as both the
// declared size and the file reach). Chunks are walked, so a header with
// extra chunks reads as well.
struct FloatWavFile {
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    quint32 declaredDataBytes = 0;
    qint64 dataBytes = 0;
    std::vector<float> samples;

    double seconds() const { return rate ? double(samples.size()) / rate : 0.0; }
};

// Empty (format 0) when the file cannot be read.
inline FloatWavFile readFloatWavFile(const QString& path) {
    FloatWavFile wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            wav.format = qFromLittleEndian<quint16>(bytes.constData() + body);
            wav.channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            wav.rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
            wav.bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            wav.declaredDataBytes = size;
            wav.dataBytes = bytes.size() - body;
            if (wav.format == 3 && wav.bits == 32) {
                const qsizetype end = body + std::min<qint64>(size, wav.dataBytes);
                for (qsizetype i = body; i + 4 <= end; i += 4)
                    wav.samples.push_back(qFromLittleEndian<float>(bytes.constData() + i));
            }
            break;
        }
        at = body + qsizetype(size) + qsizetype(size % 2);
    }
    return wav;
}

// The samples of a headerless file of native 32-bit floats, as sox writes
// with `-e float -b 32 -t raw`; none when it cannot be read.
inline std::vector<float> readRawFloatSamples(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Writes 16 kHz mono 32-bit float samples as a WAV file (its folder made
// when missing), which the decoders hand back unchanged; false when it
// cannot be written.
inline bool writeFloatWavFile(const QString& path, const std::vector<float>& samples) {
    constexpr quint32 kRate = 16'000;
    QDir().mkpath(QFileInfo(path).path());
    const auto dataBytes = static_cast<quint32>(samples.size() * sizeof(float));
    QByteArray bytes;
    const auto put = [&bytes](auto value) {
        char little[sizeof value];
        qToLittleEndian(value, little);
        bytes.append(little, qsizetype(sizeof value));
    };
    bytes.append("RIFF");
    put(quint32(36 + dataBytes));
    bytes.append("WAVEfmt ");
    put(quint32(16));
    put(quint16(3)); // IEEE float
    put(quint16(1));
    put(kRate);
    put(quint32(kRate * 4));
    put(quint16(4));
    put(quint16(32));
    bytes.append("data");
    put(dataBytes);
    for (const float sample : samples)
        put(sample);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
