#pragma once

#include "text/DominantLanguageRecognizer.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

// Answers the language the test gave for a text, or `otherwise` for any other
// text, and remembers every text it was asked about. Hypotheses are scripted
// the same way, apart, and cut to the maximum asked for.
class FakeDominantLanguageRecognizer final : public DominantLanguageRecognizer {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override {
        asked.append(text);
        const auto found = languages.constFind(text);
        return found == languages.cend() ? otherwise : std::optional<QString>(*found);
    }

    QList<LanguageHypothesis> languageHypotheses(const QString& text, int maximum) const override {
        askedForHypotheses.append(text);
        const auto found = hypotheses.constFind(text);
        const QList<LanguageHypothesis>& scripted = found == hypotheses.cend() ? otherwiseHypotheses : *found;
        return scripted.first(std::clamp<qsizetype>(maximum, 0, scripted.size()));
    }

    QHash<QString, QString> languages;
    std::optional<QString> otherwise;
    mutable QStringList asked;

    QHash<QString, QList<LanguageHypothesis>> hypotheses;
    QList<LanguageHypothesis> otherwiseHypotheses;
    mutable QStringList askedForHypotheses;
};
