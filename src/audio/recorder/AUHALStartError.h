#pragma once

#include "core/Error.h"

#include <exception>

// The microphone recorder's own start errors. Two values are equal when
// they are the same case and, for audioUnitStart, carry the same status.
class AUHALStartError final : public Error {
public:
    enum class Kind {
        // The stream would not start after every retry.
        audioUnitStart,
        // Microphone access is not granted at the moment of the start.
        microphonePermission,
        // No input device could be resolved.
        deviceUnavailable,
    };
    static AUHALStartError audioUnitStart(int status);
    static AUHALStartError microphonePermission();
    static AUHALStartError deviceUnavailable();

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }
    bool operator==(const AUHALStartError& other) const noexcept {
        return m_kind == other.m_kind && (m_kind != Kind::audioUnitStart || m_status == other.m_status);
    }

    // A short code of any start error for diagnostics: "mic_permission",
    // "device_unavailable", "audio_unit_start:<status>", "device_unavailable"
    // for RecorderError's deviceNotAvailable, "recording_start" otherwise.
    static QString diagnosticCode(std::exception_ptr error);
    static QString diagnosticCode(const std::exception& error);

private:
    AUHALStartError(Kind kind, int status);
    Kind m_kind;
    int m_status;
};
