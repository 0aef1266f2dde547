#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>

// Timed transcripts of two lines whose words hold line breaks of their own,
// as a recogniser or an edit may leave them ("xray\r\nyankee zulu"): every
// kind of line break, alone and in runs with blanks, inside, before and
// after the words of both lines. A reader of the timed text keeps every
// word of each line in that line.
namespace TimedLineBreaks {

struct Mark {
    const char* name;
    QString text;
};

inline QList<Mark> marks() {
    using namespace Qt::Literals::StringLiterals;
    return {
        {"LF", u"\n"_s},
        {"CRLF", u"\r\n"_s},
        {"CR", u"\r"_s},
        {"VT", u"\v"_s},
        {"FF", u"\f"_s},
        {"NEL", u"\u0085"_s},
        {"LS", u"\u2028"_s},
        {"PS", u"\u2029"_s},
        {"two LF", u"\n\n"_s},
        {"CRLF, blanks and LS", u"\r\n \t\u2028 "_s},
        {"LF, blank line, CR", u"\n  \n\r"_s},
    };
}

// The words of the two lines, and their times in seconds.
inline const QString kFirstWords = QStringLiteral("Xray yankee zulu.");
inline const QString kSecondWords = QStringLiteral("Alpha bravo.");
inline constexpr double kFirstStart = 0;
inline constexpr double kFirstEnd = 2;
inline constexpr double kSecondEnd = 4;

struct Case {
    std::string name;
    // The case's line break, as marks() gives it.
    QString mark;
    // Each line's words with the mark placed in them.
    QString first;
    QString second;
    // "[00:00:00.000 --> 00:00:02.000] " + first + "\n" +
    // "[00:00:02.000 --> 00:00:04.000] " + second, nothing after it.
    QString timedText;
};

// The words with each mark inside (after the first word), at their start,
// at their end, and between every two words and at both ends.
inline QList<Case> cases() {
    using namespace Qt::Literals::StringLiterals;
    const auto placed = [](const QString& words, const QString& mark, int place) {
        const qsizetype firstBlank = words.indexOf(u' ');
        switch (place) {
        case 0:
            return words.first(firstBlank) + mark + words.sliced(firstBlank + 1);
        case 1:
            return mark + words;
        case 2:
            return words + mark;
        default:
            return mark + QString(words).replace(u" "_s, mark) + mark;
        }
    };
    const char* const places[] = {"inside", "at the start", "at the end", "everywhere"};
    QList<Case> made;
    for (const Mark& mark : marks()) {
        for (int place = 0; place < 4; ++place) {
            Case c;
            c.name = std::string(mark.name) + ' ' + places[place];
            c.mark = mark.text;
            c.first = placed(kFirstWords, mark.text, place);
            c.second = placed(kSecondWords, mark.text, place);
            c.timedText = u"[00:00:00.000 --> 00:00:02.000] "_s + c.first + u"\n[00:00:02.000 --> 00:00:04.000] "_s +
                          c.second;
            made.append(std::move(c));
        }
    }
    return made;
}

// The text's words: the pieces between runs of whitespace, line breaks
// included.
inline QStringList words(QStringView text) {
    QStringList found;
    QString word;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            word.append(c);
        } else if (!word.isEmpty()) {
            found.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        found.append(word);
    return found;
}

} // namespace TimedLineBreaks
