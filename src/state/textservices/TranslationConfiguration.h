#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// What the translation task makes its next session for: no source language
// (the service detects it) and a target. Every new or invalidated
// configuration carries a new generation, which is what tells the task to
// hand out a fresh session even when the target is unchanged.
struct TranslationConfiguration {
    std::optional<QString> sourceLanguageCode;
    QString targetLanguageCode;
    quint64 generation = 0;
    bool operator==(const TranslationConfiguration&) const = default;
};

Q_DECLARE_METATYPE(TranslationConfiguration)
