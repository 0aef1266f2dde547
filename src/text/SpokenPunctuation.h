#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One spoken punctuation word or phrase and the mark that replaces it.
struct SpokenPunctuationMapping {
    QString spokenForm;
    QString punctuationMark;

    bool operator==(const SpokenPunctuationMapping&) const = default;
};

// Spoken punctuation of a dictation: the spoken words for comma, full stop,
// line and paragraph breaks and quotation marks replaced by the marks they
// name, then the spaces and marks around them tidied. The spoken words are
// the interface language's, not the transcription language's. Pure
// functions; any thread.
namespace SpokenPunctuation {

// A tidy rule: an ICU pattern and its replacement template ("$1", "$2").
struct Rule {
    QString pattern;
    QString replacement;

    bool operator==(const Rule&) const = default;
};

// The marks a language writes: "ja" Japanese, "zh" and "ko" Chinese and
// Korean, every other code Western.
enum class MarkStyle { western, chineseKorean, japanese };

// Which script a spoken form is written in, judged by the first code point of
// each character: East Asian (Han, kana, Hangul syllables) without Latin
// letters, both, or neither East Asian nor mixed (also a Cyrillic word).
enum class SpokenFormScript { latin, eastAsian, mixed };

// The bare language of the application's first preferred localisation
// ("zh-Hans" gives "zh"), "en" when there is none.
QString interfaceLanguageCode();
QString interfaceLanguageCode(const QStringList& preferredLocalizations);

// The six mappings in their fixed order, with the localised spoken forms and
// the marks of the code's style.
QList<SpokenPunctuationMapping> defaultMappings(QStringView languageCode);

// The dictation with the spoken forms replaced and tidied; a text in which no
// spoken form occurs comes back exactly as given.
QString apply(const QString& text, const QList<SpokenPunctuationMapping>& mappings, QStringView languageCode);

// Non-empty and nothing but line feeds (a CR LF pair is one character that
// is no line feed).
bool isOnlyNewlines(const QString& text);

MarkStyle markStyle(QStringView languageCode);
SpokenFormScript spokenFormScript(const QString& spokenForm);
// Each mapping's spoken form, ignoring case, where no letter, digit or
// underscore touches it, replaced by its mark.
QString replaceBoundedWords(const QString& text, const QList<SpokenPunctuationMapping>& mappings);
// Rules 1 to 8, and for "zh", "ja" and "ko" also the two for full-width marks.
const QList<Rule>& tidyRules(QStringView languageCode);

} // namespace SpokenPunctuation
