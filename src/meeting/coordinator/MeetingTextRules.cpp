#include "meeting/coordinator/MeetingTextRules.h"

#include <QChar>

bool isTextWithoutLetters(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    // By code point, so that letters outside the Basic Multilingual Plane count.
    for (const char32_t codePoint : trimmed.toUcs4()) {
        if (QChar::isLetter(codePoint))
            return false;
    }
    return true;
}
