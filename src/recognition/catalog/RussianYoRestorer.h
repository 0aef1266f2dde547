#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

class DominantLanguageRecognizer;

// Puts the "ё" back into Russian words the Parakeet model wrote with "е"
// (еще for ещё), for a fixed list of words whose "е" spelling is no other
// word (the safe candidates), and only in text that is confidently Russian
// and not Ukrainian. A word is a run of the Russian letters А to я, Ё and ё,
// each a character of its own: a hyphen, a digit, a letter of another
// Cyrillic alphabet or a letter with a combining mark ends it. Pure apart
// from building the dictionary once; any thread.
class RussianYoRestorer {
public:
    struct Result {
        QString text;
        // Words replaced.
        int replacementCount = 0;
        // Whether the replacement pass ran.
        bool applied = false;

        bool operator==(const Result&) const = default;
    };

    explicit RussianYoRestorer(const DominantLanguageRecognizer& recognizer);

    // The replacement pass, once the text has passed every language check:
    // no Ukrainian letter anywhere, a safe candidate, at least 24 Russian
    // letters making up at least 65 % of the letters of its first 4,096
    // characters, and that sample recognised as Russian with a probability of
    // at least 0.97, at least 0.5 above any other language, and Ukrainian at
    // no more than 0.05. Otherwise the text unchanged, not applied.
    Result restore(const QString& text) const;

    // The replacement pass alone, for a text that goes with one restore()
    // applied to (the timestamped text of the same result): every word with
    // a replacement is replaced, everything else is kept as it is.
    static Result applyReplacements(const QString& text);

    // The "ё" spelling of `word`, which ends at `indexAfterWord` (in code
    // units) in `text`. None when the list has no such word, when the word
    // already has it, and when the word stands before what looks like an
    // abbreviation's dot: a ".", whitespace, and then a lower-case letter or
    // two capitals.
    static std::optional<QString> replacementForWord(QStringView word, QStringView text, qsizetype indexAfterWord);

    // The built-in safe candidates, one lower-case word with "ё" a line.
    static QStringView wordList();
    // The built-in list as a dictionary: built once, on first use.
    static const QHash<QString, QString>& dictionary();
    // From the "е" spelling of each word and of its capitalised form to the
    // word. Lines are trimmed of blanks and tabs; lines without "ё" or "Ё"
    // are skipped; a spelling that stands for two different words is left
    // out altogether.
    static QHash<QString, QString> dictionaryFromWordList(QStringView wordList);

private:
    const DominantLanguageRecognizer& m_recognizer;
};
