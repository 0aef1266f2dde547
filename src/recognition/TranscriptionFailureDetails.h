#pragma once

#include <QString>

#include <optional>

// The grey detail line a failed transcription shows under its note, chosen
// from the failure's description ("transcription_error_empty_audio",
// "transcription_error_convert", "transcription_error_model" and the other
// failure texts). The dispatch subsystem implements it; until then the null
// has no line for any failure.
class TranscriptionFailureDetails {
public:
    virtual ~TranscriptionFailureDetails() = default;
    virtual std::optional<QString> detailLine(const QString& failureDescription) const = 0;
};

class NullTranscriptionFailureDetails final : public TranscriptionFailureDetails {
public:
    std::optional<QString> detailLine(const QString&) const override { return std::nullopt; }
};
