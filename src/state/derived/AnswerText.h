#pragma once

#include <QString>
#include <QStringView>

#include <span>

// Text steps that the title and polish sanitisers share. Characters are
// user-perceived characters; pure, any thread.

// The text without white space and line breaks at either end.
QString trimmedAnswer(QStringView text);
// The text without the first of the prefixes (tested in order) that it
// begins with; a prefix counts only when it ends at a character boundary,
// so a combining mark on its last letter makes it another character.
QString withoutFirstMatchingPrefix(const QString& text, std::span<const QStringView> prefixes);
// The text without its first and last character when it has more than one
// and both are quotation characters (any two of the ten, not only a pair).
QString withoutEnclosingQuotes(const QString& text);
