#pragma once

#include "text/DominantLanguageRecognizer.h"

// The dominant language as CLD2 judges it. CLD2 names Simplified Chinese
// "zh", which is given as "zh-Hans" so that every Chinese answer carries its
// script; a text CLD2 cannot judge (too short, no letters) has none.
class Cld2DominantLanguageRecognizer final : public DominantLanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override;
};
