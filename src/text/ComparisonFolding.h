#pragma once

#include <QString>
#include <QStringView>

// A text in the form in which two texts compare equal regardless of case,
// accents and width: "Café" and "ＣＡＦＥ" both give "cafe". Full-width and
// half-width forms become their ordinary forms, letters are case-folded,
// and after a canonical decomposition the non-spacing marks (accents,
// diacritics) are dropped; the result is recomposed (NFC). Locale-neutral:
// no language's tailoring applies (a Turkish dotted I folds as everywhere).
// Pure; any thread. A text ICU cannot fold comes back unchanged.
QString foldedForComparison(QStringView text);
