#pragma once

#include "text/DominantLanguageRecognizer.h"

// The dominant language as CLD2 judges it. CLD2 names Simplified Chinese
// "zh", which is given as "zh-Hans" so that every Chinese answer carries its
// script. A text CLD2 cannot judge (too short, no letters) has none, unless
// all its letters are Han: that is Chinese, in the script it is written in.
// The hypotheses are CLD2's three most frequent languages, each with its
// share of the text as the probability (CLD2's percent / 100); the Han
// fallback gives none.
class Cld2DominantLanguageRecognizer final : public DominantLanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override;
    QList<LanguageHypothesis> languageHypotheses(const QString& text, int maximum) const override;
};
