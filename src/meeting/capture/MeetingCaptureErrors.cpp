/*
 * Gives each capture failure a stable code word and an English text, chosen by its kind. The
 * constructors look both up, hand them to the Error base and add the kind's number, so the two
 * classes differ mainly in their tables. A causing error can travel along as the underlying error:
 * CaptureError takes it in its constructor, AudioCaptureError through its
 * audioFileCreationFailed() factory.
 */
#include "meeting/capture/MeetingCaptureErrors.h"

namespace {

// The switch has no default, so a compiler can warn when a new kind lacks its word. The empty
// string after it is reached only by a value outside the enum.
QString captureCode(CaptureError::Kind kind) {
    switch (kind) {
    case CaptureError::Kind::audioFileCreationFailed:
        return QStringLiteral("audio_file_creation_failed");
    case CaptureError::Kind::streamStartFailed:
        return QStringLiteral("stream_start_failed");
    case CaptureError::Kind::appNotFound:
        return QStringLiteral("app_not_found");
    case CaptureError::Kind::alreadyCapturing:
        return QStringLiteral("already_capturing");
    case CaptureError::Kind::notCapturing:
        return QStringLiteral("not_capturing");
    case CaptureError::Kind::permissionDenied:
        return QStringLiteral("permission_denied");
    case CaptureError::Kind::noDisplayAvailable:
        return QStringLiteral("no_display_available");
    case CaptureError::Kind::noAudioFile:
        return QStringLiteral("no_audio_file");
    case CaptureError::Kind::noAvailableCaptureSource:
        return QStringLiteral("no_available_capture_source");
    case CaptureError::Kind::microphonePermissionDenied:
        return QStringLiteral("microphone_permission_denied");
    }
    return {};
}

// Three kinds end in the detail and the others ignore it. With an empty detail those three texts
// stop after the colon and space, as in "Application not found: ".
QString captureText(CaptureError::Kind kind, const QString& detail) {
    switch (kind) {
    case CaptureError::Kind::audioFileCreationFailed:
        return QStringLiteral("Failed to create audio file: ") + detail;
    case CaptureError::Kind::streamStartFailed:
        return QStringLiteral("Failed to start audio capture: ") + detail;
    case CaptureError::Kind::appNotFound:
        return QStringLiteral("Application not found: ") + detail;
    case CaptureError::Kind::alreadyCapturing:
        return QStringLiteral("Already capturing audio");
    case CaptureError::Kind::notCapturing:
        return QStringLiteral("Not currently capturing");
    case CaptureError::Kind::permissionDenied:
        return QStringLiteral("Screen Recording permission required");
    case CaptureError::Kind::noDisplayAvailable:
        return QStringLiteral("No display available for capture");
    case CaptureError::Kind::noAudioFile:
        return QStringLiteral("No audio file available");
    case CaptureError::Kind::noAvailableCaptureSource:
        return QStringLiteral("Neither system audio nor microphone capture is available");
    case CaptureError::Kind::microphonePermissionDenied:
        return QStringLiteral("Microphone permission required");
    }
    return {};
}

// Kinds that both classes have share their word, so "permission_denied" alone does not tell
// whether screen recording or system audio was refused; the class or the text does.
QString audioCaptureCode(AudioCaptureError::Kind kind) {
    switch (kind) {
    case AudioCaptureError::Kind::processNotFound:
        return QStringLiteral("process_not_found");
    case AudioCaptureError::Kind::pidTranslationFailed:
        return QStringLiteral("pid_translation_failed");
    case AudioCaptureError::Kind::processTapCreationFailed:
        return QStringLiteral("process_tap_creation_failed");
    case AudioCaptureError::Kind::aggregateDeviceCreationFailed:
        return QStringLiteral("aggregate_device_creation_failed");
    case AudioCaptureError::Kind::formatReadFailed:
        return QStringLiteral("format_read_failed");
    case AudioCaptureError::Kind::ioCallbackCreationFailed:
        return QStringLiteral("io_callback_creation_failed");
    case AudioCaptureError::Kind::deviceStartFailed:
        return QStringLiteral("device_start_failed");
    case AudioCaptureError::Kind::audioFileCreationFailed:
        return QStringLiteral("audio_file_creation_failed");
    case AudioCaptureError::Kind::alreadyCapturing:
        return QStringLiteral("already_capturing");
    case AudioCaptureError::Kind::notCapturing:
        return QStringLiteral("not_capturing");
    case AudioCaptureError::Kind::invalidAudioFormat:
        return QStringLiteral("invalid_audio_format");
    case AudioCaptureError::Kind::noAudioFile:
        return QStringLiteral("no_audio_file");
    case AudioCaptureError::Kind::permissionDenied:
        return QStringLiteral("permission_denied");
    }
    return {};
}

} // namespace

// The code word fills both the first and the third argument of the base, so the two stay equal.
// The raw detail is kept as well, because the text holds it only behind a prefix and only for some
// kinds.
CaptureError::CaptureError(Kind kind, const QString& detail, std::exception_ptr underlying)
    : Error(captureCode(kind), captureText(kind, detail), captureCode(kind)), m_kind(kind), m_detail(detail) {
    // The number is the kind's place in the enum: audioFileCreationFailed is 0 here but 7 in
    // AudioCaptureError. Reordering or inserting kinds shifts it, and it means nothing without the
    // class.
    setKindIndex(int(kind));
    // A null cause is skipped, so an error without one gets no underlying error set.
    if (underlying)
        setUnderlyingError(std::move(underlying));
}

// The constructor builds its own text here too, so an alert that calls this with the same kind and
// detail shows the same words. Only processNotFound and audioFileCreationFailed use the detail.
QString AudioCaptureError::description(Kind kind, const QString& detail) {
    switch (kind) {
    case Kind::processNotFound:
        return QStringLiteral("Process not found: ") + detail;
    case Kind::pidTranslationFailed:
        return QStringLiteral("Failed to translate the process identifier");
    case Kind::processTapCreationFailed:
        return QStringLiteral("Failed to create the process audio tap");
    case Kind::aggregateDeviceCreationFailed:
        return QStringLiteral("Failed to create the capture device");
    case Kind::formatReadFailed:
        return QStringLiteral("Failed to read the audio format");
    case Kind::ioCallbackCreationFailed:
        return QStringLiteral("Failed to create the audio callback");
    case Kind::deviceStartFailed:
        return QStringLiteral("Failed to start the capture device");
    case Kind::audioFileCreationFailed:
        return QStringLiteral("Failed to create audio file: ") + detail;
    case Kind::alreadyCapturing:
        return QStringLiteral("Already capturing");
    case Kind::notCapturing:
        return QStringLiteral("Not capturing");
    case Kind::invalidAudioFormat:
        return QStringLiteral("Invalid audio format");
    case Kind::noAudioFile:
        return QStringLiteral("No audio file");
    case Kind::permissionDenied:
        return QStringLiteral("System audio permission required");
    }
    return {};
}

// Unlike CaptureError, this class does not store the detail; it lives on only inside the text, and
// for kinds whose text ignores it, it is dropped.
AudioCaptureError::AudioCaptureError(Kind kind, const QString& detail)
    : Error(audioCaptureCode(kind), description(kind, detail), audioCaptureCode(kind)), m_kind(kind) {
    setKindIndex(int(kind));
}

AudioCaptureError AudioCaptureError::audioFileCreationFailed(std::exception_ptr cause) {
    // The description must be read before the cause is moved into the error below; afterwards
    // `cause` would be empty and its text lost.
    AudioCaptureError error(Kind::audioFileCreationFailed,
                            errorUserDescription(cause, QStringLiteral("unknown error")));
    if (cause)
        error.setUnderlyingError(std::move(cause));
    return error;
}
