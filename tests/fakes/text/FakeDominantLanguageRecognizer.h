#pragma once

#include "text/DominantLanguageRecognizer.h"

#include <QHash>

// Answers the language the test gave for a text; none for any other text.
class FakeDominantLanguageRecognizer final : public DominantLanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override {
        const auto found = languages.constFind(text);
        return found == languages.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    QHash<QString, QString> languages;
};
