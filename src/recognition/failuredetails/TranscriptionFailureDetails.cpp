#include "recognition/failuredetails/TranscriptionFailureDetails.h"

#include "audio/decode/AudioDecodeError.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "import/VideoError.h"
#include "library/status/FailureDetailSanitizer.h"
#include "models/ParakeetLoadFailure.h"
#include "models/parakeet/ParakeetError.h"
#include "platform/media/MediaDecoder.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "recognition/virevid/VirevidError.h"

#include <QStringList>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kEmptyAudioLine{"VirevidState", "transcription_error_empty_audio",
                                        "Grey detail line: the audio file had no readable content",
                                        "The audio file had no readable content."};
constexpr LocalizedText kConvertLine{"VirevidState", "transcription_error_convert",
                                     "Grey detail line: the audio could not be converted to the format the model needs",
                                     "The audio could not be converted to the format the speech model needs."};
constexpr LocalizedText kModelLine{
    "VirevidState", "transcription_error_model",
    "Grey detail line: the ASR model was missing, still loading, or refused the request",
    "The speech model was missing, still loading or refused the request."};
constexpr LocalizedText kBusyLine{"VirevidState", "retry_busy_hint",
                                  "Retry refused because another transcription is running",
                                  "Another transcription is running. Try again when it has finished."};

bool containsAny(const QString& text, std::initializer_list<QStringView> fragments) {
    for (QStringView fragment : fragments) {
        if (text.contains(fragment))
            return true;
    }
    return false;
}

// The reading of an error as a system error value: its domain, its code and
// its localised description.
struct SystemErrorValue {
    QString domain;
    qint64 code = 0;
    QString description;
};

SystemErrorValue systemErrorValue(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return {ours->errorDomain(), ours->domainCode(), ours->userText()};
    return {dynamicTypeName(error), 0, QString::fromUtf8(error.what())};
}

std::optional<QString> audioDecodeDetail(qint64 code, const QString& description) {
    switch (code) {
    case 5:
    case 6:
    case 10:
    case 11:
    case 12:
    case 13:
        return transcriptionEmptyAudioLine();
    case 1:
    case 2:
    case 3:
    case 7:
        return transcriptionConvertLine();
    case 8:
        // The decoder's own words that the file is too long to process.
        return description;
    default:
        return std::nullopt;
    }
}

// The file-read failures that mean the audio cannot be had at all: gone, not
// readable by us, unreadable, or no file.
bool isUnreadableFileErrno(qint64 code) {
    return code == ENOENT || code == EACCES || code == EPERM || code == EIO || code == EISDIR;
}

std::optional<QString> systemErrorDetail(const std::exception& error) {
    const SystemErrorValue value = systemErrorValue(error);
    if (value.domain == u"TranscriptionModelLoad") {
        if (std::optional<QString> detail = sanitizedFailureDetail(value.description))
            return detail;
        return transcriptionModelLine();
    }
    if (value.domain == AudioDecodeError::domain()) {
        if (std::optional<QString> detail = audioDecodeDetail(value.code, value.description))
            return detail;
    } else if (value.domain == u"WAVDecodeError") {
        return transcriptionEmptyAudioLine();
    } else if (value.domain == u"ResampleError") {
        return transcriptionConvertLine();
    } else if (dynamic_cast<const PosixError*>(&error)) {
        if (isUnreadableFileErrno(value.code))
            return transcriptionEmptyAudioLine();
    } else if (dynamic_cast<const MediaError*>(&error)) {
        // The media libraries' failures play the part of the system's audio
        // framework status codes: the audio could not be read.
        return transcriptionEmptyAudioLine();
    }
    if (std::optional<QString> line = transcriptionFailureDetailLine(value.description))
        return line;
    logLine(u"TranscriptionFailure", u"unclassified error domain=%1 code=%2 \u2014 no detail line"_s.arg(
                                         value.domain, QString::number(value.code)));
    return std::nullopt;
}

} // namespace

QString transcriptionEmptyAudioLine() {
    return kEmptyAudioLine.text();
}

QString transcriptionConvertLine() {
    return kConvertLine.text();
}

QString transcriptionModelLine() {
    return kModelLine.text();
}

QString transcriptionBusyLine() {
    return kBusyLine.text();
}

std::optional<QString> transcriptionFailureDetailLine(const QString& text) {
    const QString emptyAudio = transcriptionEmptyAudioLine();
    const QString convert = transcriptionConvertLine();
    const QString model = transcriptionModelLine();
    for (const QString& line : {emptyAudio, convert, model}) {
        if (!line.isEmpty() && text.contains(line))
            return line;
    }
    const QString lowered = text.toLower();
    if (containsAny(lowered, {u"empty or invalid", u"empty or unreadable", u"invalid wav", u"no audio track",
                              u"audio file not found", u"invalid audio file", u"decoded empty audio"}))
        return emptyAudio;
    if (containsAny(lowered, {u"audio converter", u"audio buffer", u"output format", u"resampl"}))
        return convert;
    if (containsAny(lowered, {u"model not loaded", u"model not ready", u"model not cached", u"context unavailable",
                              u"model load timed out", u"model not available"}))
        return model;
    return std::nullopt;
}

std::optional<QString> failureDetailForError(const std::exception& error) {
    if (dynamic_cast<const CancelledError*>(&error))
        return std::nullopt;
    if (const auto* senseVoice = dynamic_cast<const SenseVoiceError*>(&error)) {
        switch (senseVoice->kind()) {
        case SenseVoiceError::Kind::modelNotLoaded:
            return transcriptionModelLine();
        case SenseVoiceError::Kind::backendDisabled:
            return senseVoice->userText();
        case SenseVoiceError::Kind::transcriptionFailed:
            return transcriptionFailureDetailLine(senseVoice->message());
        }
        return std::nullopt;
    }
    if (const auto* qwen3 = dynamic_cast<const Qwen3ASR17BError*>(&error)) {
        switch (qwen3->kind()) {
        case Qwen3ASR17BError::Kind::runtimeUnsupported:
        case Qwen3ASR17BError::Kind::modelNotLoaded:
        case Qwen3ASR17BError::Kind::backendDisabled:
            return qwen3->errorDescription();
        case Qwen3ASR17BError::Kind::generationLimitReached:
            return std::nullopt;
        case Qwen3ASR17BError::Kind::transcriptionFailed:
            return transcriptionFailureDetailLine(qwen3->message());
        }
        return std::nullopt;
    }
    if (const auto* parakeet = dynamic_cast<const ParakeetError*>(&error)) {
        switch (parakeet->kind()) {
        case ParakeetError::Kind::transcriptionFailed:
        case ParakeetError::Kind::patchFailed:
            // The user text holds the message after the engine's prefix.
            return transcriptionFailureDetailLine(parakeet->userText());
        case ParakeetError::Kind::modelIntegrityRefused:
        case ParakeetError::Kind::modelNotLoaded:
            return transcriptionModelLine();
        case ParakeetError::Kind::notSupported:
            return parakeet->userText();
        }
        return std::nullopt;
    }
    if (dynamic_cast<const ParakeetLoadFailure*>(&error) || dynamic_cast<const VirevidError*>(&error))
        return transcriptionModelLine();
    if (const auto* video = dynamic_cast<const VideoUtils::VideoError*>(&error)) {
        if (video->kind() == VideoUtils::VideoError::Kind::cancelled)
            return std::nullopt;
        return video->userText();
    }
    if (dynamic_cast<const TranscriptionOperationGateError*>(&error))
        return transcriptionBusyLine();
    if (const auto* appleSpeech = dynamic_cast<const AppleSpeechTranscriptionError*>(&error))
        return appleSpeech->userText();
    if (const auto* capability = dynamic_cast<const AppleSpeechCapabilityError*>(&error))
        return capability->userText();
    return systemErrorDetail(error);
}

std::optional<QString> failureDetailForError(const std::exception_ptr& error) {
    std::optional<QString> detail;
    const bool held = visitError(error, [&](const std::exception& caught) { detail = failureDetailForError(caught); });
    if (!held && error) {
        logLine(u"TranscriptionFailure", u"unclassified error domain=unknown code=0 \u2014 no detail line");
    }
    return detail;
}

QString modelLoadErrorDetailLine(const std::optional<QString>& loadError) {
    if (loadError) {
        if (std::optional<QString> detail = sanitizedFailureDetail(*loadError))
            return *detail;
    }
    return transcriptionModelLine();
}
