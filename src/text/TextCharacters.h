#pragma once

#include "core/GraphemeClusters.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Character classes the text rules share. "Whitespace" is the Unicode
// White_Space property (blanks and line breaks alike); "blanks" are the
// space separators and the tab, that is whitespace other than line breaks.
// A character is an extended grapheme cluster and takes the class of its
// first scalar. Pure; any thread.

bool isWhitespaceScalar(char32_t scalar);
bool isWhitespaceCharacter(QStringView character);

// The text without whitespace (or blanks) at either end.
QStringView trimmedWhitespace(QStringView text);
QStringView trimmedBlanks(QStringView text);

// The pieces between whitespace scalars: every whitespace scalar separates,
// so a run of n of them yields n - 1 empty pieces.
QList<QStringView> splitAtWhitespace(QStringView text);
// The pieces between blanks (U+0020 only), empty pieces dropped.
QList<QStringView> splitAtSpacesSkippingEmpty(QStringView text);

// Whether a character is a given one, canonically equivalent forms included
// (";" and U+037E GREEK QUESTION MARK are one character).
bool isSameCharacter(QStringView character, QStringView other);

// "Spaces and tabs", as the vocabulary rules name them, are the blanks above;
// line breaks are LF, VT, FF, CR, NEL, LS and PS.
bool isSpaceOrTab(char16_t c);
bool isLineBreak(char16_t c);

// The text without spaces and tabs at either end; line breaks stay.
QString trimmedSpacesAndTabs(QStringView text);

// The text cut at every line break, each piece trimmed of spaces and tabs,
// the pieces left empty dropped; the order is kept.
QStringList nonEmptyTrimmedLines(QStringView text);

// Full Unicode lower-casing of ICU's root locale: the same in every user's
// language (a Turkish locale must not turn "I" into a dotless i). The text
// comes back unchanged when ICU fails.
QString lowercasedInRootLocale(QStringView text);
// Full Unicode case folding without a locale's special rules: case only, so
// accents still count and "ß" equals "SS". The text comes back unchanged
// when ICU fails.
QString caseFoldedInRootLocale(QStringView text);
