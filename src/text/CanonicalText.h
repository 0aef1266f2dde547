#pragma once

#include "text/UnicodeNormalization.h"

#include <QString>

// Text equality as the stored rules were defined with: canonically
// equivalent texts (composed or decomposed accents) are equal. ICU's normal
// form, as every other text rule uses.
inline bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || normalizedNFC(a) == normalizedNFC(b);
}
