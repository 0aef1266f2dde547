#pragma once

#include "library/status/MessageTranscriptionStatus.h"
#include "library/status/MessageStatusFields.h"
#include "library/status/TranscriptionState.h"

#include <QString>

#include <optional>

class Message;

// The status a note really has and whether it still shows a placeholder,
// judged by the process's status rules. GUI thread, as the note is; none of
// these changes the note.
MessageStatusFields messageStatusFields(const Message& note);
TranscriptionState storedTranscriptionState(const Message& note);
TranscriptionState resolvedTranscriptionState(const Message& note);
MessageTranscriptionStatus resolvedTranscriptionStatus(const Message& note);
std::optional<QString> resolvedTranscriptionFailureDetail(const Message& note);
std::optional<TranscriptionState> legacyInferredTranscriptionState(const Message& note);
bool isShowingStatusPlaceholder(const Message& note);
std::optional<QString> usableTranscriptText(const Message& note);
bool lacksFinalTranscript(const Message& note);
