/*
 * Builds the exceptions that audio decoding reports, turning a code or a few measured values into
 * translated user text, an identifying code string and a log line. Every public way of making
 * either error ends in one private constructor of its class, which hands these three strings to
 * the Error base and keeps the typed values beside them. Fixed texts are looked up by code, while
 * factories compose the texts that need a rate, a duration, a size or a reader's reason. Texts are
 * translated when the error is constructed, so an existing error keeps its wording if the language
 * changes later.
 */
#include "audio/decode/AudioDecodeError.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixes the translation context for this class's texts, so the literals passed here must match the
// catalogue's source strings exactly. Without a matching translation Qt returns the English text
// itself.
QString tr(const char* text) {
    return QCoreApplication::translate("AudioDecodeError", text);
}

// Fixed text per code. unsupportedFormat is empty because its sentence needs the file extension,
// which only its factory has. The two reading codes end in a colon and a space because
// readerFailed() appends the reason directly to them. With no default branch, the compiler can
// warn when a new enumerator is left out.
QString describe(AudioDecodeError::Code code) {
    using Code = AudioDecodeError::Code;
    switch (code) {
    case Code::sourceBufferUnavailable: return tr("Failed to create source audio buffer");
    case Code::converterUnavailable: return tr("Failed to create audio converter");
    case Code::outputBufferUnavailable: return tr("Failed to create output audio buffer for converter");
    case Code::unsupportedFormat: return {};
    case Code::emptyOrInvalid: return tr("Audio file appears to be empty or invalid");
    case Code::targetFormatUnavailable: return tr("Failed to create output audio format (16kHz mono)");
    case Code::tooLong:
        // Calls translate() directly because the third argument, the disambiguation, is part of
        // the lookup key; going through tr() would search for a different entry.
        return QCoreApplication::translate("AudioDecodeError", "Audio file is too long to process",
                                           "Error when audio file exceeds maximum duration");
    case Code::noAudioTrack: return tr("No audio track found in file");
    case Code::cannotAddTrackOutput: return tr("Cannot add track output to asset reader");
    case Code::readingDidNotStart: return tr("Failed to start reading audio: ");
    case Code::readingStoppedEarly: return tr("Asset reader stopped before completion: ");
    case Code::sampleWithoutData: return tr("Fallback decoder returned an audio sample without data");
    }
    // Reached only by a value cast to Code that matches no enumerator.
    return {};
}

// Only emptyOrInvalid has fixed advice. For other codes the suggestion stays empty unless a
// factory supplies one.
QString suggestionFor(AudioDecodeError::Code code) {
    if (code == AudioDecodeError::Code::emptyOrInvalid)
        return tr("Please check that the file contains valid audio data.");
    return {};
}

QString orUnknown(const QString& reason) {
    return reason.isEmpty() ? tr("Unknown error") : reason;
}

// 44100 prints as "44100.0", 22050.5 as it is.
QString rateText(double rate) {
    // A whole rate keeps one decimal. Infinities equal their own floor, so the finite test comes
    // first and sends them, like NaN, to the general format below.
    if (std::isfinite(rate) && rate == std::floor(rate))
        return QString::number(rate, 'f', 1);
    return QString::number(rate, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Suits codes whose text needs no run-time values; those that do need them have factories.
AudioDecodeError::AudioDecodeError(Code code) : AudioDecodeError(code, describe(code), suggestionFor(code)) {}

// Composes the code string, such as "AudioDecodeError#6" for emptyOrInvalid, and the log line. The
// description is read by two arguments of the base constructor, whose evaluation order is
// unspecified, so it is copied there and must not be moved. It is also substituted last, so a
// percent marker inside it stays as it is.
AudioDecodeError::AudioDecodeError(Code code, QString description, QString recoverySuggestion)
    : Error(domain() + u'#' + QString::number(static_cast<int>(code)), description,
            u"domain=AudioDecodeError code=%1 description=%2"_s.arg(static_cast<int>(code)).arg(description)),
      m_number(code), m_recoverySuggestion(std::move(recoverySuggestion)) {}

// For 44100 Hz stereo the text reads "from 44100.0Hz/2ch to 16000.0Hz/1ch.", followed by the
// reason. The reason has to stay the last argument: chained arg() calls replace the lowest marker
// left, so a "%1" inside an earlier insertion would be taken for a placeholder.
AudioDecodeError AudioDecodeError::converterUnavailable(double sourceRate, int sourceChannels, const QString& reason) {
    const QString description = tr("Failed to create audio converter from %1Hz/%2ch to %3Hz/%4ch. %5")
                                    .arg(rateText(sourceRate))
                                    .arg(sourceChannels)
                                    .arg(rateText(16'000.0))
                                    .arg(1)
                                    .arg(orUnknown(reason));
    return AudioDecodeError(Code::converterUnavailable, description,
                            tr("The audio format may not be compatible. Try converting to MP3 or WAV format."));
}

AudioDecodeError AudioDecodeError::unsupportedFormat(const QString& extension) {
    // The text names no platform: the formats it lists are what every build reads.
    const QString description = tr("The format '%1' may not be supported. Supported formats include: MP3, WAV, M4A, "
                                   "AAC, AIFF. For video files, try MP4 or MOV.")
                                    .arg(extension.toUpper());
    return AudioDecodeError(Code::unsupportedFormat, description,
                            tr("Please convert the file to a supported format (MP3, WAV, M4A, AAC) and try again."));
}

// The suggestion states the length in hours with one decimal, so 23400 seconds shows as 6.5.
// Without a duration it stays empty, while the description is the same in both cases.
AudioDecodeError AudioDecodeError::tooLong(std::optional<double> durationSeconds) {
    QString suggestion;
    if (durationSeconds)
        suggestion = QCoreApplication::translate("AudioDecodeError",
                                                 "This file is %1 hours long. The maximum supported duration is 6 "
                                                 "hours. Please split the file into shorter segments.",
                                                 "Recovery suggestion for too-long audio")
                         .arg(QString::number(*durationSeconds / 3600.0, 'f', 1));
    return AudioDecodeError(Code::tooLong, describe(Code::tooLong), suggestion);
}

// Joins the reason to the fixed text with no separator of its own, so it fits only codes whose
// text ends in one: readingDidNotStart and readingStoppedEarly.
AudioDecodeError AudioDecodeError::readerFailed(Code code, const QString& reason) {
    return AudioDecodeError(code, describe(code) + orUnknown(reason), {});
}

// The code can be moved since nothing else reads it, but the description also goes into the log
// line and is therefore copied. The meaning and unit of the two numbers depend on the kind.
NormalizedAudioSourceError::NormalizedAudioSourceError(Kind kind, QString code, QString description, double first,
                                                       double second)
    : Error(std::move(code), description, u"NormalizedAudioSourceError: "_s + description), m_kind(kind),
      m_first(first), m_second(second) {}

// The text prints the exact integers; the stored doubles are exact up to 2^53 bytes.
NormalizedAudioSourceError NormalizedAudioSourceError::insufficientDiskSpace(qint64 required, qint64 available) {
    return NormalizedAudioSourceError(
        Kind::insufficientDiskSpace, u"insufficient_disk_space"_s,
        QCoreApplication::translate("NormalizedAudioSourceError",
                                    "Not enough free disk space to prepare long audio (required %1 bytes, available "
                                    "%2 bytes)")
            .arg(required)
            .arg(available),
        static_cast<double>(required), static_cast<double>(available));
}

// Both values are seconds. The text rounds them to two decimals, so 421.337 shows as 421.34, while
// first() and second() keep them unrounded.
NormalizedAudioSourceError NormalizedAudioSourceError::incompleteDecode(double expected, double actual) {
    return NormalizedAudioSourceError(
        Kind::incompleteDecode, u"incomplete_decode"_s,
        QCoreApplication::translate("NormalizedAudioSourceError", "Audio decoder stopped early (expected %1s, decoded %2s)")
            .arg(QString::number(expected, 'f', 2), QString::number(actual, 'f', 2)),
        expected, actual);
}

// Only first() carries a value here; second() is a plain zero.
NormalizedAudioSourceError NormalizedAudioSourceError::invalidPayloadSize(qint64 byteCount) {
    return NormalizedAudioSourceError(
        Kind::invalidPayloadSize, u"invalid_payload_size"_s,
        QCoreApplication::translate("NormalizedAudioSourceError",
                                    "Normalized audio has an invalid Float32 payload size (%1 bytes)")
            .arg(byteCount),
        static_cast<double>(byteCount), 0);
}

// There is no usable number to report, so both values are zero and the kind alone tells the case.
NormalizedAudioSourceError NormalizedAudioSourceError::invalidDuration() {
    return NormalizedAudioSourceError(
        Kind::invalidDuration, u"invalid_duration"_s,
        QCoreApplication::translate("NormalizedAudioSourceError", "Audio file has no valid duration"), 0, 0);
}

NormalizedAudioSourceError NormalizedAudioSourceError::emptyOutput() {
    return NormalizedAudioSourceError(
        Kind::emptyOutput, u"empty_output"_s,
        QCoreApplication::translate("NormalizedAudioSourceError", "Audio decoder produced no samples"), 0, 0);
}
