#pragma once

#include "text/SpokenPunctuationApplier.h"

#include <QStringList>

#include <functional>

// Applies the test's rule and remembers the language of every call.
class FakeSpokenPunctuationApplier final : public SpokenPunctuationApplier {
public:
    QString apply(const QString& text, const QString& languageCode) const override {
        languages.append(languageCode);
        return rule ? rule(text) : text;
    }

    std::function<QString(const QString&)> rule;
    mutable QStringList languages;
};
