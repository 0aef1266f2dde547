#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How a recording's stream was obtained.
enum class AUHALReadinessStartPath { unknown, coldSetup, sampleRateRebuild, prewarmed };
enum class AUHALReadinessInputRoute { builtIn, bluetooth, externalOrUnknown };
// Why a stretch of a recording was silent, in the order they are told apart.
enum class AUHALSilenceCause { noFrames, renderFailing, exactZero, lowLevel, inputMuted };
enum class AUHALRenderErrorClass { none, invalidElement, other };

// "unknown", "cold_setup", "sample_rate_rebuild", "prewarmed".
QString rawText(AUHALReadinessStartPath path);
// "built_in", "bluetooth", "external_or_unknown".
QString rawText(AUHALReadinessInputRoute route);
// "no_frames", "render_failing", "exact_zero", "low_level", "input_muted".
QString rawText(AUHALSilenceCause cause);
// "none", "invalid_element", "other".
QString rawText(AUHALRenderErrorClass errorClass);

// 0 is none; the invalid-element status (−10877) has its own class.
AUHALRenderErrorClass renderErrorClass(int status);

// The readiness record of one recording, built at its stop.
struct VoiceTypingAudioReadinessMetrics {
    AUHALReadinessInputRoute actualInputRoute = AUHALReadinessInputRoute::externalOrUnknown;
    AUHALReadinessStartPath startPath = AUHALReadinessStartPath::unknown;
    std::optional<qint64> requestToFirstFrameMs;
    std::optional<qint64> startToFirstFrameMs;
    std::optional<qint64> requestToFirstVoiceMs;
    std::uint64_t renderErrorCount = 0;
    AUHALRenderErrorClass renderErrorClass = AUHALRenderErrorClass::none;
    int lastRenderStatus = 0;
    qint64 framesReceived = 0;
    int peakSampleMagnitude = 0;
    std::optional<AUHALSilenceCause> silenceAlertCause;
    // "not_determined", "restricted", "denied", "authorized" or "unknown".
    QString microphoneAuthorization;
    // "automatic" or "manual".
    QString inputSelection;
    // A device kind's raw text, or "unknown" without a device.
    QString inputDeviceCategory;
    bool inputMuted = false;

    bool operator==(const VoiceTypingAudioReadinessMetrics&) const = default;

    // At least one frame, and every one of them zero.
    bool isExactZeroSession() const { return framesReceived > 0 && peakSampleMagnitude == 0; }
    // "none" without frames, "-inf" for a zero peak, else dBFS with "%.1f".
    QString peakDBFSText() const;
    // The "[AUHALReadiness] route=… input_muted=…" line.
    QString logLine() const;
};
