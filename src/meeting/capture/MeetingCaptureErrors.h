#pragma once

#include "core/Error.h"

#include <QString>

#include <exception>

// The capture's failures to start or stop.
class CaptureError final : public Error {
public:
    enum class Kind {
        audioFileCreationFailed, streamStartFailed, appNotFound, alreadyCapturing, notCapturing, permissionDenied,
        noDisplayAvailable, noAudioFile, noAvailableCaptureSource, microphonePermissionDenied
    };
    // `detail` is the app name for appNotFound, the wrapped error's
    // description for audioFileCreationFailed and streamStartFailed.
    explicit CaptureError(Kind kind, const QString& detail = {}, std::exception_ptr underlying = {});
    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};

// The errors of a running capture that the capture-failure alert presents.
class AudioCaptureError final : public Error {
public:
    enum class Kind {
        processNotFound, pidTranslationFailed, processTapCreationFailed, aggregateDeviceCreationFailed,
        formatReadFailed, ioCallbackCreationFailed, deviceStartFailed, audioFileCreationFailed, alreadyCapturing,
        notCapturing, invalidAudioFormat, noAudioFile, permissionDenied
    };
    // `detail`: the process name for processNotFound, the wrapped error's
    // description for audioFileCreationFailed.
    explicit AudioCaptureError(Kind kind, const QString& detail = {});
    // audioFileCreationFailed with the error that caused it, which stays
    // reachable as the underlying error; the text ends in that error's own
    // description.
    static AudioCaptureError audioFileCreationFailed(std::exception_ptr cause);
    Kind kind() const { return m_kind; }

    // Also the localised description the alert shows.
    static QString description(Kind kind, const QString& detail);

private:
    Kind m_kind;
};
