#pragma once

#include <QList>
#include <QString>

#include <optional>

// One language a recogniser considers for a text, with its probability
// (0 to 1).
struct LanguageHypothesis {
    QString language;
    double probability = 0;

    bool operator==(const LanguageHypothesis&) const = default;
};

// The dominant language of a text as a language identifier ("zh-Hans",
// "zh-Hant", "ja", "de"), or none when none dominates. Implementations are
// stateless and may be used from any thread.
class DominantLanguageRecognizer {
public:
    virtual ~DominantLanguageRecognizer() = default;
    virtual std::optional<QString> dominantLanguage(const QString& text) const = 0;
    // The languages the text may be in, the most probable first, at most
    // `maximum` of them (none when maximum is 0 or less); empty when the
    // recogniser cannot judge the text. The identifiers are those of
    // dominantLanguage.
    virtual QList<LanguageHypothesis> languageHypotheses(const QString& text, int maximum) const = 0;
};
