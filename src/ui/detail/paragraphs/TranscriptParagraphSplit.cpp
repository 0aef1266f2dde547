/*
 * Tries three stored forms in turn, JSON array, U+2029 separators and blank lines, and lets the
 * first that fits decide; the parts then pass through withoutBlankParts.
 */
#include "ui/detail/paragraphs/TranscriptParagraphSplit.h"

#include "text/TextCharacters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

constexpr QChar kParagraphSeparator = u'\u2029';
constexpr QStringView kBlankLine = u"\n\n";

bool isBlank(QStringView text) {
    return trimmedWhitespace(text).isEmpty();
}

std::optional<QStringList> jsonStringArray(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& value : document.array()) {
        // One element that is not a string rejects the whole array, so ["a", 1] is split as plain
        // text instead.
        if (!value.isString())
            return std::nullopt;
        strings.append(value.toString());
    }
    return strings;
}

QStringList withoutBlankParts(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!isBlank(part))
            kept.append(part);
    }
    return kept;
}

} // namespace

QStringList splitTranscriptParagraphs(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return {};
    // Plain text may begin with a bracket too, as in "[Music] Hello"; it fails to decode and goes
    // on to the separators. An empty array does decode and gives no paragraphs.
    if (text->startsWith(u'[')) {
        if (std::optional<QStringList> strings = jsonStringArray(*text))
            return withoutBlankParts(*strings);
    }
    const QStringList separated = text->split(kParagraphSeparator);
    if (separated.size() >= 2)
        return withoutBlankParts(separated);
    // "a\n\n\nb" gives "a" and "\nb": the third line feed stays with the second part.
    return withoutBlankParts(text->split(kBlankLine.toString()));
}
