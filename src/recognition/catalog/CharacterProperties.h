#pragma once

#include "core/GraphemeClusters.h"

#include <QStringView>

#include <unicode/uchar.h>

// Whether a grapheme cluster begins with an alphabetic scalar; an empty one
// is no letter.
inline bool isLetter(QStringView character) {
    return !character.isEmpty() && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_ALPHABETIC);
}
