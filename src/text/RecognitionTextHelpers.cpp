#include "text/RecognitionTextHelpers.h"

#include "text/TextCharacters.h"

bool containsCJKScalars(QStringView text) {
    // Every accepted scalar lies in the BMP, so no surrogate pair is one.
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3040 && unit <= 0x30FF)
            || (unit >= 0xAC00 && unit <= 0xD7AF))
            return true;
    }
    return false;
}

void appendTrimmedLine(QStringView text, QStringList& lines) {
    const QStringView trimmed = trimmedWhitespace(text);
    if (!trimmed.isEmpty())
        lines.append(trimmed.toString());
}
