#pragma once

#include <QString>

#include <optional>

// The dominant language of a text as a language identifier ("zh-Hant",
// "ja", "de"), or none when none dominates. The language identification
// subsystem implements it; until then the null recognises nothing.
class DominantLanguageRecognizer {
public:
    virtual ~DominantLanguageRecognizer() = default;
    virtual std::optional<QString> dominantLanguage(const QString& text) const = 0;
};

class NullDominantLanguageRecognizer final : public DominantLanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString&) const override { return std::nullopt; }
};
