#pragma once

#include "library/status/MessageTranscriptionStatus.h"

#include <QString>

#include <optional>

// A transcription status with the failure detail that goes with it (only a
// failed status carries one).
struct TranscriptionState {
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    std::optional<QString> failureDetail;

    bool operator==(const TranscriptionState&) const = default;
};
