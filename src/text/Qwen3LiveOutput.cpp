/*
 * Delegates to parseQwen3LanguageTags, so the tag rules live in one place.
 */
#include "text/Qwen3LiveOutput.h"

Qwen3LanguageTagsParse parseQwen3LiveOutput(const QString& rawText, TranscriptionLanguage language) {
    return parseQwen3LanguageTags(rawText, language);
}
