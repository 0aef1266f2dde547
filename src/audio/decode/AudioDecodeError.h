#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

// The decoders' own failures, by the numbers of the "AudioDecodeError"
// domain that receipts and logs carry (codes 4 and 9 are not used). code()
// is "AudioDecodeError#<number>"; userText() is the description.
class AudioDecodeError final : public Error {
public:
    enum class Code {
        sourceBufferUnavailable = 1,
        converterUnavailable = 2,
        outputBufferUnavailable = 3,
        unsupportedFormat = 5,
        emptyOrInvalid = 6,
        targetFormatUnavailable = 7,
        tooLong = 8,
        noAudioTrack = 10,
        cannotAddTrackOutput = 11,
        readingDidNotStart = 12,
        readingStoppedEarly = 13,
        sampleWithoutData = 14,
    };

    static QString domain() { return QStringLiteral("AudioDecodeError"); }

    // Codes with a fixed description.
    explicit AudioDecodeError(Code code);

    // 2: the formats of the failed pair and the converter's reason (empty: "Unknown error").
    static AudioDecodeError converterUnavailable(double sourceRate, int sourceChannels, const QString& reason);
    // 5: the file's extension as it stands; the text shows it in upper case.
    static AudioDecodeError unsupportedFormat(const QString& extension);
    // 8: with the recovery suggestion naming the hours when they are given.
    static AudioDecodeError tooLong(std::optional<double> durationSeconds);
    // 12 and 13: the reader's reason (empty: "Unknown error").
    static AudioDecodeError readerFailed(Code code, const QString& reason);

    Code number() const noexcept { return m_number; }
    QString errorDomain() const override { return domain(); }
    qint64 domainCode() const override { return static_cast<qint64>(m_number); }
    // Empty when the code has none.
    const QString& recoverySuggestion() const noexcept { return m_recoverySuggestion; }

private:
    AudioDecodeError(Code code, QString description, QString recoverySuggestion);

    Code m_number;
    QString m_recoverySuggestion;
};

// What the decoders, the normaliser and the readers of normalised files
// share. code() is the case's name in snake_case; userText() its description.
class NormalizedAudioSourceError final : public Error {
public:
    enum class Kind { insufficientDiskSpace, incompleteDecode, invalidPayloadSize, invalidDuration, emptyOutput };

    static NormalizedAudioSourceError insufficientDiskSpace(qint64 required, qint64 available);
    static NormalizedAudioSourceError incompleteDecode(double expected, double actual);
    static NormalizedAudioSourceError invalidPayloadSize(qint64 byteCount);
    static NormalizedAudioSourceError invalidDuration();
    static NormalizedAudioSourceError emptyOutput();

    Kind kind() const noexcept { return m_kind; }
    // insufficientDiskSpace: bytes; incompleteDecode: seconds; invalidPayloadSize: the byte count as first.
    double first() const noexcept { return m_first; }
    double second() const noexcept { return m_second; }

private:
    NormalizedAudioSourceError(Kind kind, QString code, QString description, double first, double second);

    Kind m_kind;
    double m_first;
    double m_second;
};
