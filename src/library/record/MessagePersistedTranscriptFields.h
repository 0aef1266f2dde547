#pragma once

#include "library/status/MessageTranscriptionStatus.h"

#include <QString>

#include <optional>

// The transcript fields of a note as a library save stores them: what a note
// held before work that shows a placeholder in their place began, so that
// a save meanwhile (or a kill after it) never keeps the placeholder.
struct MessagePersistedTranscriptFields {
    QString text;
    std::optional<QString> timestampedText;
    std::optional<QString> rawTimestampedText;
    std::optional<QString> translatedText;
    std::optional<QString> transcriptionFailureDetail;
    MessageTranscriptionStatus transcriptionStatus = MessageTranscriptionStatus::normal;
    bool operator==(const MessagePersistedTranscriptFields&) const = default;
};
