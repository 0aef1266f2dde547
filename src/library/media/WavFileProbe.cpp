/*
 * Walks a WAV file's chunks from byte 12, takes the block size and rate from "fmt ", and turns the
 * bytes of the first "data" chunk into frames. The format must come before the data and be an
 * encoding supported here; otherwise there is no length, and a caller may try another reader.
 */
#include "library/media/WavFileProbe.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint16 kFormatPCM = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

struct ChunkHeader {
    QByteArray tag;
    quint32 size = 0;
};

// Leaves the file position at the start of the chunk's body, which `length` relies on when it
// reads the format without seeking.
std::optional<ChunkHeader> readChunkHeader(QFile& file, qint64 offset) {
    if (!file.seek(offset))
        return std::nullopt;
    const QByteArray bytes = file.read(8);
    if (bytes.size() != 8)
        return std::nullopt;
    return ChunkHeader{bytes.left(4), qFromLittleEndian<quint32>(bytes.constData() + 4)};
}

bool isSupportedEncoding(quint16 format, quint16 bitsPerSample) {
    if (format == kFormatPCM)
        return bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    if (format == kFormatFloat)
        return bitsPerSample == 32;
    return false;
}

struct Format {
    quint16 blockAlign = 0;
    quint32 sampleRate = 0;
};

std::optional<Format> parseFormat(const QByteArray& body) {
    if (body.size() < 16)
        return std::nullopt;
    const char* data = body.constData();
    quint16 format = qFromLittleEndian<quint16>(data);
    const quint16 channels = qFromLittleEndian<quint16>(data + 2);
    const quint32 sampleRate = qFromLittleEndian<quint32>(data + 4);
    const quint16 blockAlign = qFromLittleEndian<quint16>(data + 12);
    const quint16 bitsPerSample = qFromLittleEndian<quint16>(data + 14);
    if (format == kFormatExtensible) {
        // The sub-format GUID begins with the plain format tag.
        if (body.size() < 40)
            return std::nullopt;
        format = qFromLittleEndian<quint16>(data + 24);
    }
    if (!isSupportedEncoding(format, bitsPerSample) || channels == 0 || sampleRate == 0)
        return std::nullopt;
    // Stereo at 24 bits must give 2 * 3 = 6. As channels and sample bytes are not zero here, an
    // accepted block size is never 0 and can be divided by.
    if (blockAlign != channels * (bitsPerSample / 8))
        return std::nullopt;
    return Format{blockAlign, sampleRate};
}

} // namespace

std::optional<AudioFileLength> WavFileProbe::length(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;

    std::optional<Format> format;
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        const std::optional<ChunkHeader> chunk = readChunkHeader(file, offset);
        if (!chunk)
            return std::nullopt;
        const qint64 bodyOffset = offset + 8;
        if (chunk->tag == "fmt ") {
            // Checked before the read, so a false size cannot ask for more bytes than the file
            // has.
            if (bodyOffset + chunk->size > fileSize)
                return std::nullopt;
            format = parseFormat(file.read(chunk->size));
            if (!format)
                return std::nullopt;
        } else if (chunk->tag == "data") {
            if (!format)
                return std::nullopt;
            // A header that claims more than the file holds counts what is there.
            const qint64 present = std::min<qint64>(chunk->size, fileSize - bodyOffset);
            // If the header claims 4000 bytes but 1003 are there, blocks of 4 give 250 frames. An
            // empty data chunk gives a length of 0 frames.
            return AudioFileLength{present / format->blockAlign, double(format->sampleRate)};
        }
        // Odd-sized chunks are followed by one pad byte that their size does not count.
        offset = bodyOffset + chunk->size + (chunk->size & 1);
    }
    return std::nullopt;
}
