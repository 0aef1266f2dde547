#pragma once

#include <QString>

// Recognised text that holds no word: empty once white space and line breaks
// are trimmed, or without a single letter ("...", "[0:12]", "♪").
bool isTextWithoutLetters(const QString& text);
