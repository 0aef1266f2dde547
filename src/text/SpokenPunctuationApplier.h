#pragma once

#include <QString>

// Applies spoken punctuation to a finished dictation in the marks of a
// language ("de", "zh", "ja"); the voice-typing delivery asks it through the
// app-wide state.
class SpokenPunctuationApplier {
public:
    virtual ~SpokenPunctuationApplier() = default;
    // languageCode is a bare language ("de", "zh", "en").
    virtual QString apply(const QString& text, const QString& languageCode) const = 0;
};

// The default mappings of the interface language's string tables.
class LocalizedSpokenPunctuationApplier final : public SpokenPunctuationApplier {
public:
    QString apply(const QString& text, const QString& languageCode) const override;
};
