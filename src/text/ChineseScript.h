#pragma once

#include "text/TranscriptionLanguage.h"

#include <QString>
#include <QStringList>

class DominantLanguageRecognizer;

// The script of Chinese transcripts: whether the user's system prefers a
// Traditional Chinese language, which script a text is in, and the
// conversion of a transcript and its timestamped form to the script the
// selected language and the system ask for. Any thread.

enum class ChineseScript { traditional, simplified, notChinese };

// Whether the first of the system's preferred languages (BCP 47, as
// QLocale::system().uiLanguages() gives them) names Traditional Chinese
// ("zh-Hant", "zh-TW" or "zh-HK" in it). Logs the list and the first entry.
bool isSystemLanguageTraditionalChinese();
bool isSystemLanguageTraditionalChinese(const QStringList& preferredLanguages);

// The script of the text's dominant language; not Chinese when that is no
// Chinese or there is none.
ChineseScript detectChineseScript(const QString& text, const DominantLanguageRecognizer& recognizer);

struct ChineseScriptConversion {
    QString text;
    QString timestampedText;

    bool operator==(const ChineseScriptConversion&) const = default;
};

// A text detected as Chinese, with its timestamped form, converted with
// OpenCC to Traditional (Taiwan variants, "s2tw") when the selected language
// is Traditional Chinese or Cantonese, or automatic on a Traditional system,
// and to Simplified ("t2s") otherwise. Any other text comes back unchanged,
// as does a text whose converter cannot be loaded.
ChineseScriptConversion convertChineseScript(const QString& text, const QString& timestampedText,
                                             TranscriptionLanguage selected, bool systemIsTraditional,
                                             const DominantLanguageRecognizer& recognizer);
