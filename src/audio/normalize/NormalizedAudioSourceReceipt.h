#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One fresh 16 kHz mono float copy of a source file. Not stored here:
// callers copy its figures (the decoder's raw text among them) into their
// own receipts.
struct NormalizedAudioSourceReceipt {
    enum class Decoder { avAudioFile, avAssetReader };

    // The finished ".f32" file.
    QUrl url;
    qint64 sampleCount = 0;
    // The source's duration as measured before converting, in seconds.
    double expectedDuration = 0;
    // sampleCount / 16,000 (/ the asked rate for a first-channel file).
    double decodedDuration = 0;
    // The source file's size; 0 when unknown.
    quint64 sourceByteCount = 0;
    // Always sampleCount × 4.
    quint64 normalizedByteCount = 0;
    // 64 lower-case hexadecimal digits of the file's SHA-256.
    QString sha256;
    Decoder decoder = Decoder::avAudioFile;

    bool operator==(const NormalizedAudioSourceReceipt&) const = default;
};

// "av_audio_file" for the audio-file reader, "av_asset_reader" for the asset reader.
QString normalizedAudioDecoderRawText(NormalizedAudioSourceReceipt::Decoder decoder);
std::optional<NormalizedAudioSourceReceipt::Decoder> normalizedAudioDecoderFromRaw(QStringView raw);
