#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <stdexcept>

// Writes small PCM WAV fixtures: 16-bit samples of a quiet saw tone. With
// `brokenSizes` the RIFF and data sizes stay 0, as a recorder that was killed
// before it could finish its header leaves them.
struct WavWriter {
    int sampleRate = 16'000;
    int channels = 1;
    int bitsPerSample = 16;
    bool brokenSizes = false;

    // The bytes of a file holding `frames` frames.
    QByteArray bytes(qint64 frames) const {
        const int blockAlign = channels * bitsPerSample / 8;
        const qint64 dataBytes = frames * blockAlign;
        QByteArray out;
        out.append("RIFF");
        appendLE32(out, brokenSizes ? 0 : quint32(36 + dataBytes));
        out.append("WAVEfmt ");
        appendLE32(out, 16);
        appendLE16(out, 1);
        appendLE16(out, quint16(channels));
        appendLE32(out, quint32(sampleRate));
        appendLE32(out, quint32(sampleRate * blockAlign));
        appendLE16(out, quint16(blockAlign));
        appendLE16(out, quint16(bitsPerSample));
        out.append("data");
        appendLE32(out, brokenSizes ? 0 : quint32(dataBytes));
        for (qint64 i = 0; i < dataBytes; ++i)
            out.append(char(i % 64));
        return out;
    }

    void write(const QString& path, qint64 frames) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes(frames)) < 0)
            throw std::runtime_error("cannot write the WAV fixture");
    }

    static void appendLE16(QByteArray& out, quint16 value) {
        char b[2];
        qToLittleEndian(value, b);
        out.append(b, 2);
    }
    static void appendLE32(QByteArray& out, quint32 value) {
        char b[4];
        qToLittleEndian(value, b);
        out.append(b, 4);
    }
};
