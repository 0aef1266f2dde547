#pragma once

#include <QString>

#include <exception>
#include <optional>

// The grey detail line a failed transcription shows under its note: one
// plain sentence, or none when nothing safe and useful can be said. All of
// these are pure and may be called from any thread; the fixed lines are
// looked up in the current interface language on every call.

// One of the empty-audio, convert and model lines, chosen from the wording of
// a free-text failure message; none when the message fits none of them. A
// line produced here before is given back unchanged.
std::optional<QString> transcriptionFailureDetailLine(const QString& text);

// The line for an error a transcription ended with; none for a cancellation
// and for failures that have nothing to tell the user. An error no rule
// knows is logged once with its domain and code.
std::optional<QString> failureDetailForError(const std::exception& error);
std::optional<QString> failureDetailForError(const std::exception_ptr& error);

// The model-load error text when it is safe to show, else the model line.
QString modelLoadErrorDetailLine(const std::optional<QString>& loadError);

// The fixed lines themselves.
QString transcriptionEmptyAudioLine();
QString transcriptionConvertLine();
QString transcriptionModelLine();
// Another transcription held the gate for the whole wait.
QString transcriptionBusyLine();

// The detail line of a failure known only by its description, as the import
// flow asks for it.
class TranscriptionFailureDetails {
public:
    virtual ~TranscriptionFailureDetails() = default;
    virtual std::optional<QString> detailLine(const QString& failureDescription) const = 0;
};

// The wording rules above.
class WordingTranscriptionFailureDetails final : public TranscriptionFailureDetails {
public:
    std::optional<QString> detailLine(const QString& failureDescription) const override {
        return transcriptionFailureDetailLine(failureDescription);
    }
};

class NullTranscriptionFailureDetails final : public TranscriptionFailureDetails {
public:
    std::optional<QString> detailLine(const QString&) const override { return std::nullopt; }
};
