#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Two small text rules that every export writer and some views share. Pure;
// any thread.

// A scalar of the text is kana, Han (also the extension planes) or
// half-width katakana. Hangul does not count: Korean is written with spaces.
bool containsCJKText(QStringView text);

// The pieces in order, unchanged, with one blank between two of them unless
// whitespace, closing punctuation, an opening bracket, CJK text or full-width
// punctuation meets at the seam.
QString joinPieces(const QStringList& pieces);
