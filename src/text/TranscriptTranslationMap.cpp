/*
 * Reads a stored translation as paragraphs and cuts text into sentence pieces. The sentence cut
 * walks the grapheme clusters, gathers them in an open piece and closes it at an end mark; for a
 * full stop it can ask the abbreviation check, which looks back over the same cluster list.
 */
#include "text/TranscriptTranslationMap.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"

#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives none unless the whole text is a JSON array and each element a string. One number among the
// strings rejects the array, and paragraphs() then splits the raw text instead.
std::optional<QStringList> translationJsonStrings(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList strings;
    const QJsonArray array = document.array();
    strings.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return std::nullopt;
        strings.append(value.toString());
    }
    return strings;
}

bool isFullWidthSentenceEnd(QStringView character) {
    return character == u"。" || character == u"！" || character == u"？";
}

bool isSentenceMark(QStringView character) {
    return character == u"." || character == u"!" || character == u"?";
}

bool isAbbreviationLetter(QStringView character) {
    return !character.isEmpty() && QChar::isLetter(firstScalar(character));
}

} // namespace

namespace TranscriptTranslationMap {

QStringList paragraphs(const std::optional<QString>& translation) {
    if (!translation || translation->isEmpty())
        return {};
    // The bracket only hints at JSON: "[Music] Hello" starts alike, fails to parse and is split as
    // plain text.
    if (translation->startsWith(u'[')) {
        if (std::optional<QStringList> strings = translationJsonStrings(*translation))
            return *strings;
    }
    if (translation->contains(QChar(0x2029)))
        return translation->split(QChar(0x2029));
    return translation->split(u"\n\n"_s);
}

QStringList sentences(QStringView text, bool checkAbbreviations) {
    const QList<QStringView> characters = graphemeClusters(text);
    const qsizetype count = characters.size();
    QStringList pieces;
    QString open;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView c = characters[i];
        open.append(c);
        bool closes = isFullWidthSentenceEnd(c);
        if (!closes && isSentenceMark(c)) {
            const QStringView previous = i > 0 ? characters[i - 1] : QStringView();
            const QStringView next = i + 1 < count ? characters[i + 1] : QStringView();
            // In "3.14" a digit follows the mark, and in "Wait..." each mark has another beside
            // it, so neither closes a piece.
            closes = !isSentenceMark(previous) && !isSentenceMark(next)
                && (next.isEmpty() || next == u" " || next == u"\n")
                && !(checkAbbreviations && c == u"." && isAbbreviation(characters, i));
        }
        if (closes) {
            pieces.append(open);
            open.clear();
        }
    }
    if (trimmedWhitespace(open).isEmpty())
        return pieces;
    if (pieces.isEmpty())
        return {trimmedWhitespace(open).toString()};
    // The tail keeps its leading blank, so joining stays exact: "Hi. Bye" closes "Hi.", then
    // appends " Bye" and ends as one piece.
    pieces.last().append(open);
    return pieces;
}

bool isAbbreviation(const QList<QStringView>& characters, qsizetype fullStopIndex) {
    if (fullStopIndex <= 0 || fullStopIndex >= characters.size())
        return false;
    qsizetype start = fullStopIndex;
    // Full stops are walked over too, so that "e.g." yields the word "e.g", the form held in the
    // set.
    while (start > 0 && (isAbbreviationLetter(characters[start - 1]) || characters[start - 1] == u"."))
        --start;
    if (start == fullStopIndex)
        return false;
    QString word;
    for (qsizetype i = start; i < fullStopIndex; ++i)
        word.append(characters[i]);
    if (abbreviations().contains(lowercasedInRootLocale(word)))
        return true;
    // One capital counts as an initial, as in "J. Smith". "U.S." yields the three characters
    // "U.S", which are not in the set, so its last full stop is no abbreviation.
    return fullStopIndex - start == 1 && QChar::category(firstScalar(word)) == QChar::Letter_Uppercase;
}

const QSet<QString>& abbreviations() {
    static const QSet<QString> words{u"mr"_s, u"mrs"_s, u"ms"_s,  u"dr"_s,  u"prof"_s, u"st"_s,
                                     u"jr"_s, u"sr"_s,  u"vs"_s,  u"e.g"_s, u"i.e"_s,  u"mt"_s};
    return words;
}

} // namespace TranscriptTranslationMap
