#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// A regular expression of ICU's dialect over UTF-16 text, as the text rules
// quote their patterns (QRegularExpression differs on \w, \b and case
// folding). Compiled once; every use works on a clone of the compiled form,
// so one expression may be used from any number of threads at once.
class IcuRegex {
public:
    enum Flag {
        caseInsensitive = 1 << 0,
        multiline = 1 << 1,
        dotMatchesAll = 1 << 2,
        // \b follows the Unicode word-boundary rules instead of ICU's simple ones.
        unicodeWordBoundaries = 1 << 3,
    };

    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        // Each capture group's start and length; a group that took no part
        // has start -1.
        QList<std::pair<qsizetype, qsizetype>> groups;
        bool operator==(const Match&) const = default;
    };

    // None when ICU refuses the pattern.
    static std::optional<IcuRegex> compile(QStringView pattern, int flags = 0);

    bool contains(QStringView text) const;
    qsizetype countMatches(QStringView text) const;
    // Every match, left to right, not overlapping.
    QList<Match> matches(QStringView text) const;
    // The length of a match that begins exactly at `position` (lookbehinds see
    // the text before it); none when there is none.
    std::optional<qsizetype> matchLengthAt(QStringView text, qsizetype position) const;
    // Every match replaced; `replacement` in ICU's syntax ("$1" for a group,
    // "\$" for a dollar). The text comes back unchanged when ICU fails.
    QString replaceAll(QStringView text, QStringView replacement) const;

    // The text as a pattern that matches it literally: every ASCII character
    // other than a letter, a digit or a space is escaped one by one (never
    // quoted with \Q…\E, which a "\E" in the text would end).
    static QString escaped(QStringView literal);
    // The text as a replacement that inserts it literally ("$" and "\" escaped).
    static QString escapedReplacement(QStringView literal);

private:
    struct Compiled;
    explicit IcuRegex(std::shared_ptr<const Compiled> compiled);
    std::shared_ptr<const Compiled> m_compiled;
};
