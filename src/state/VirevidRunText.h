#pragma once

#include "text/TranscriptionLanguage.h"

#include <QString>
#include <QStringList>

// The text rules of a Virevid run of a note. Pure; any thread.

// The code the engine is given: "zh" for either Chinese script, "yue" for
// Cantonese, the language's own code otherwise ("auto" for the automatic choice).
QString virevidEngineLanguageCode(TranscriptionLanguage language);

// A non-empty text that holds only bracketed, parenthesised, starred or
// musical annotations and no letter or digit.
bool isNonSpeechOnly(const QString& text);

// Han ideographs (U+4E00..U+9FFF, U+3400..U+4DBF) or kana (U+3040..U+30FF).
bool containsHanOrKana(const QString& text);
// Hiragana or katakana (U+3040..U+30FF).
bool containsKana(const QString& text);

// The streamed segment's text for the preview: trimmed, and a CJK segment
// that ends without punctuation gets "。" when it lasted longer than 3 s
// (t1 - t0 > 300 hundredths), else "、" with kana, else "，".
QString punctuatedStreamingSegment(const QString& text, qint64 t0, qint64 t1);

// The plain text without the subtitle-credit and channel-appeal lines the
// engine makes up over silence (text/VirevidHallucinationFilter.h), the
// longest lines first so that a credit's trailing mark goes with it, then
// the patterns; trimmed.
QString removeVirevidHallucinationsLongestFirst(const QString& text);
