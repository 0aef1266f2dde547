#pragma once

#include <QString>

// Text that holds every way a stored string is escaped or encoded: all of
// ASCII (controls, quote, backslash, "/"), two-, three- and four-byte UTF-8,
// the last code points of the planes, and surrogates without their partners,
// alone, in the middle and last.
inline QString everyKindOfCharacter() {
    QString text;
    for (char16_t c = 0; c < 0x80; ++c)
        text += QChar(c);
    text += QStringView(u"é✓😀\uffff\u2028");
    text += QChar(0xd800);
    text += u'x';
    text += QChar(0xdc00);
    text += QChar(0xdbff);
    text += QChar(0xdfff);
    text += QChar(0xd83d);
    return text;
}
