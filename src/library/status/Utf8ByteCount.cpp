#include "library/status/Utf8ByteCount.h"

bool utf8ByteCountExceeds(QStringView text, qsizetype limit) {
    // A UTF-16 unit takes one to three bytes (a surrogate pair four for its
    // two), so the length alone often answers.
    const qsizetype size = text.size();
    if (size > limit)
        return true;
    if (size * 3 <= limit)
        return false;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < size && bytes <= limit; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            // A lone surrogate is written as U+FFFD, three bytes as well.
            bytes += 3;
        }
    }
    return bytes > limit;
}
