#pragma once

#include "text/SpokenPunctuation.h"

#include <QStringList>

#include <functional>

// Applies the test's rule and remembers the language of every call.
class FakeSpokenPunctuation final : public SpokenPunctuation {
public:
    QString apply(const QString& text, const QString& languageCode) const override {
        languages.append(languageCode);
        return rule ? rule(text) : text;
    }

    std::function<QString(const QString&)> rule;
    mutable QStringList languages;
};
