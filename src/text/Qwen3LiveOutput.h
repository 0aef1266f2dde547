#pragma once

#include "text/Qwen3LanguageTags.h"
#include "text/TranscriptionLanguage.h"

#include <QString>

// The final text of a live Qwen3-ASR dictation and, in automatic-language
// mode, the language the model named. A live session prints the same
// language tags as a finished transcription, so it is read the same way:
// tags removed, an unfinished tag at the end dropped, white space collapsed;
// a session that ended on a tag, or inside its first one, leaves the empty
// text. Pure; any thread.
Qwen3LanguageTagsParse parseQwen3LiveOutput(const QString& rawText, TranscriptionLanguage language);
