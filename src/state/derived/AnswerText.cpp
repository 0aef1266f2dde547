/*
 * Takes the outer layers off a text: white space, one known prefix, one pair of quotation
 * characters. Prefixes and quotes are matched against whole user-perceived characters, while the
 * cuts use sizes in UTF-16 units, as QString counts them.
 */
#include "state/derived/AnswerText.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"

#include <algorithm>
#include <array>

QString trimmedAnswer(QStringView text) {
    return trimmedWhitespace(text).toString();
}

QString withoutFirstMatchingPrefix(const QString& text, std::span<const QStringView> prefixes) {
    for (const QStringView prefix : prefixes) {
        if (!text.startsWith(prefix))
            continue;
        // A prefix refused here does not end the search; a later one may still match.
        if (!graphemeClusterBoundaries(text).contains(prefix.size()))
            continue;
        return text.mid(prefix.size());
    }
    return text;
}

QString withoutEnclosingQuotes(const QString& text) {
    static constexpr std::array<QStringView, 10> quotes = {
        u"\u0022", u"\u0027", u"\u201C", u"\u201D", u"\u2018", u"\u2019", u"\u300C", u"\u300D", u"\u300E", u"\u300F",
    };
    const QList<QStringView> characters = graphemeClusters(text);
    // A lone quotation character would count as both ends. The check also keeps front() and back()
    // off an empty list.
    if (characters.size() <= 1)
        return text;
    const auto isQuote = [](QStringView character) {
        return std::find(quotes.begin(), quotes.end(), character) != quotes.end();
    };
    if (!isQuote(characters.front()) || !isQuote(characters.back()))
        return text;
    const qsizetype start = characters.front().size();
    return text.mid(start, text.size() - start - characters.back().size());
}
