#pragma once

#include <QList>
#include <QStringView>

// User-perceived characters (extended grapheme clusters) of a text, for the
// rules that count, index or walk characters rather than UTF-16 code units.
// ICU's character break rules, rather than QTextBoundaryFinder's: Qt 6.4
// splits a flag (a pair of regional indicators) that follows an emoji ZWJ
// sequence into two characters. userPerceivedCharacterCount counts these.

// Every boundary position in code units, from 0 up to and including the
// text's length: n characters give n + 1 positions (an empty text gives {0}).
QList<qsizetype> graphemeClusterBoundaries(QStringView text);
// Each character as a view into the text, in order; valid while the text is.
QList<QStringView> graphemeClusters(QStringView text);
// The first `count` characters (all of the text when it has fewer), as a
// view into it.
QStringView leadingUserPerceivedCharacters(QStringView text, qsizetype count);
// The last character (empty for an empty text), found from the end.
QStringView lastUserPerceivedCharacter(QStringView text);

// The first scalar of a text (0 for an empty one): the scalar whose
// properties a character takes.
char32_t firstScalar(QStringView text);
// Whether the character is one scalar: one code unit or a surrogate pair.
bool isSingleScalar(QStringView character);
