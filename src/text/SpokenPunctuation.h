#pragma once

#include <QString>

// Spoken punctuation of a dictation: the spoken words for comma, full stop,
// line and paragraph breaks and quotation marks of a language replaced by the
// marks of its script, with the spaces around the marks tidied. The
// vocabulary subsystem implements it; until then the null changes nothing.
class SpokenPunctuation {
public:
    virtual ~SpokenPunctuation() = default;
    // languageCode is a bare language ("de", "zh", "en").
    virtual QString apply(const QString& text, const QString& languageCode) const = 0;
};

class NullSpokenPunctuation final : public SpokenPunctuation {
public:
    QString apply(const QString& text, const QString&) const override { return text; }
};
