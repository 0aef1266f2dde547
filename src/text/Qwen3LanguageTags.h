#pragma once

#include "text/TranscriptionLanguage.h"

#include <QString>

#include <optional>

// What the language tags of a Qwen3-ASR output leave: the transcript
// without them and the first language named.
struct Qwen3LanguageTagsParse {
    QString text;
    std::optional<QString> language;
    bool operator==(const Qwen3LanguageTagsParse&) const = default;
};

// In automatic-language mode the model writes "language <name><asr_text>"
// before each passage. The tags are removed (with an unfinished one at the
// end) and the white space between passages collapsed; a text without any
// tag counts as English, a text that is only the start of a tag as nothing.
// With a fixed language the output is only trimmed. Pure; any thread.
Qwen3LanguageTagsParse parseQwen3LanguageTags(const QString& rawOutput, TranscriptionLanguage language);
