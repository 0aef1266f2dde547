#pragma once

#include "text/DominantLanguageRecognizer.h"

#include <QHash>
#include <QStringList>

// Answers the language the test gave for a text, or `otherwise` for any other
// text, and remembers every text it was asked about.
class FakeDominantLanguageRecognizer final : public DominantLanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override {
        asked.append(text);
        const auto found = languages.constFind(text);
        return found == languages.cend() ? otherwise : std::optional<QString>(*found);
    }

    QHash<QString, QString> languages;
    std::optional<QString> otherwise;
    mutable QStringList asked;
};
