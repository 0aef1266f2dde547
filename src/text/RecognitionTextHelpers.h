#pragma once

#include <QStringList>
#include <QStringView>

// Two small text functions the speech engines share with the subtitle cue
// builder. Pure; any thread.

// Whether one scalar of the text is a CJK unified ideograph (U+4E00–U+9FFF),
// hiragana or katakana (U+3040–U+30FF) or a Hangul syllable (U+AC00–U+D7AF).
bool containsCJKScalars(QStringView text);
// Appends the text trimmed of whitespace when something is left.
void appendTrimmedLine(QStringView text, QStringList& lines);
