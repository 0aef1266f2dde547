#pragma once

#include <QString>
#include <QStringList>

// The stored vocabulary text as words: split at every line break (CR LF
// counts once), each piece trimmed of tabs and Unicode spaces, empty pieces
// dropped, order and duplicates kept.
QStringList vocabularyWordsOf(const QString& storedText);
// Trims tabs and Unicode spaces, never line breaks.
QString trimmedOfSpaces(const QString& text);
