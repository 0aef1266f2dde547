#pragma once

#include <QString>

#include <optional>

class Message;

// One recent transcription in the diagnostics report: how the note was
// routed and how it ended, from fixed vocabularies, numbers, the receipt's
// machine values and a character count. Never the note's text, title or
// file names. GUI thread, as the note is.
struct TranscriptionReceiptLine {
    // The receipt's time, seconds since 1970: the report sorts by it.
    double createdAt = 0;
    QString line;
    bool operator==(const TranscriptionReceiptLine&) const = default;
};

// None for a note without a route receipt. `noSpeechText` is the localized
// placeholder a note shows when nothing was heard: a note whose text is
// exactly that counts as no speech whatever its status says.
std::optional<TranscriptionReceiptLine> transcriptionReceiptLine(const Message& note, const QString& noSpeechText);
