#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Where sentences end in recognised text: a full stop that ends a sentence
// told from one of an abbreviation, an initial, an ordinal or a roman
// numeral, with the word lists of the European languages. A character is a
// user-perceived character. The tables are built once; everything is pure
// and may run on any thread.
namespace SentenceBoundaryRules {

struct TimedSegment {
    double start = 0;
    double end = 0;
    QString text;

    bool operator==(const TimedSegment&) const = default;
};

// One recognised token with its times in seconds; a text that begins with
// " " or "▁" starts a word.
struct TimedToken {
    QString text;
    double start = 0;
    double end = 0;
};

// Whether the character at `index` of `characters` ends a sentence;
// `character` is that character. `index` must be valid.
bool isSentenceEnd(QStringView character, const QList<QStringView>& characters, qsizetype index);
// Whether a word ending in a single "." ends its sentence, given the word
// after it; true for any other word.
bool isSentenceBoundary(QStringView word, std::optional<QStringView> nextWord);
// Whether a word closes a sentence: "?" or "!" at its end, or a "." that is a
// boundary.
bool endsSentence(QStringView word, std::optional<QStringView> nextWord);
// Trimmed of whitespace, then of closing quotes and brackets at the end.
QString stripTrailingClosers(QStringView word);
// Trimmed of whitespace, then of opening quotes and brackets at the start.
QString stripLeadingOpeners(QStringView word);
// Tokens grouped into sentences of at most about `maximumDuration` seconds
// (a word start past it always closes the sentence).
QList<TimedSegment> timedSentences(const QList<TimedToken>& tokens, double maximumDuration);

} // namespace SentenceBoundaryRules
