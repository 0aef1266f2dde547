#pragma once

#include "core/Error.h"

#include <QString>

#include <exception>

// The error of every system speech transcription. The user text is the
// case's localised description; the payload (a locale identifier, a stable
// snake_case code or a system error's description) is for logs and
// diagnostics and not part of it.
class AppleSpeechTranscriptionError final : public Error {
public:
    enum class Kind {
        unsupportedLocale,
        assetNotInstalled,
        audioOpenFailed,
        transcriptionFailed,
        unsupportedOS,
        unavailable,
        cancelled,
        staleSession,
        noFinalResult,
    };

    static AppleSpeechTranscriptionError unsupportedLocale(const QString& requestedIdentifier);
    static AppleSpeechTranscriptionError assetNotInstalled(const QString& localeIdentifier);
    static AppleSpeechTranscriptionError audioOpenFailed(const QString& detail);
    static AppleSpeechTranscriptionError transcriptionFailed(const QString& detail);
    static AppleSpeechTranscriptionError unsupportedOS();
    static AppleSpeechTranscriptionError unavailable();
    static AppleSpeechTranscriptionError cancelled();
    static AppleSpeechTranscriptionError staleSession();
    static AppleSpeechTranscriptionError noFinalResult();

    // The error a run ends with: a cancellation becomes `cancelled`, this
    // type passes unchanged, anything else becomes `transcriptionFailed`
    // with its description.
    static AppleSpeechTranscriptionError mapped(const std::exception_ptr& error);
    // The description a failure carries as its payload: the user text of
    // our errors, the message of any other.
    static QString describe(const std::exception_ptr& error);

    Kind kind() const noexcept { return m_kind; }
    // Empty for the cases without one.
    const QString& payload() const noexcept { return m_payload; }

    bool operator==(const AppleSpeechTranscriptionError& other) const {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

    // The detail codes the backend itself produces.
    static constexpr QStringView kInvalidFinalRange = u"invalid_final_range";
    static constexpr QStringView kOverlappingFinalRanges = u"overlapping_final_ranges";
    static constexpr QStringView kUnsupportedLiveAudioFormat = u"unsupported_live_audio_format";
    static constexpr QStringView kLiveAudioBackpressureOverflow = u"live_audio_backpressure_overflow";
    static constexpr QStringView kLiveAudioStreamTerminated = u"live_audio_stream_terminated";
    static constexpr QStringView kLiveAudioStreamUnknownYieldState = u"live_audio_stream_unknown_yield_state";
    static constexpr QStringView kInvalidMeetingChunk = u"invalid_meeting_chunk";

private:
    AppleSpeechTranscriptionError(Kind kind, QString payload);

    Kind m_kind;
    QString m_payload;
};
