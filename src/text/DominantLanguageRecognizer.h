#pragma once

#include <QString>

#include <optional>

// The dominant language of a text as a language identifier ("zh-Hans",
// "zh-Hant", "ja", "de"), or none when none dominates. Implementations are
// stateless and may be used from any thread.
class DominantLanguageRecognizer {
public:
    virtual ~DominantLanguageRecognizer() = default;
    virtual std::optional<QString> dominantLanguage(const QString& text) const = 0;
};
