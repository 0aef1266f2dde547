#pragma once

#include "library/status/MessageTranscriptionStatus.h"

#include <QString>

#include <optional>

// The fields of a note that decide which status it really has and whether it
// shows a placeholder; the note hands them over to ask.
struct MessageStatusFields {
    QString text;
    // The edited text when present and not empty, else the raw text.
    QString effectiveTranscriptText;
    MessageTranscriptionStatus transcriptionStatus = MessageTranscriptionStatus::normal;
    std::optional<QString> transcriptionFailureDetail;
    bool transcriptionStatusIsAuthoritative = false;
    bool hasVideoImportRecoveryState = false;
    bool isAudioImportInterruptedOrFailed = false;

    bool operator==(const MessageStatusFields&) const = default;
};
