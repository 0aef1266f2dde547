#pragma once

#include <QString>

// Text equality as the stored rules were defined with: canonically
// equivalent texts (composed or decomposed accents) are equal.
inline bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}
