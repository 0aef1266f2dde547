#pragma once

#include "text/TranscriptionLanguage.h"

#include <QString>

#include <optional>

class TranscriptTextRules;

// The two settings the finishing of recognised text reads.
struct ChunkTextFinishingSettings {
    bool removeFillerWords = false;
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
};

// Recognised text of a meeting window, an analyser segment or a dictation
// made final: paragraphs from its timestamped lines, recogniser noise and
// repeated phrases removed, filler words too when the settings ask. None
// means silence: nothing with a letter is left, the text is one the program
// writes itself ("No speech detected"), or only filler words and annotations
// were said. `paragraphsFromTimestamps` re-applies the timestamped lines'
// breaks to the text; false builds the paragraphs from those lines.
// Filler words go through `rules`; nothing else is asked of it. Any thread.
std::optional<QString> finishChunkText(const QString& text, const std::optional<QString>& timestampedText,
                                       bool paragraphsFromTimestamps, const ChunkTextFinishingSettings& settings,
                                       const TranscriptTextRules& rules);
