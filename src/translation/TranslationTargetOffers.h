#pragma once

#include "translation/TranslationFramework.h"
#include "translation/TranslationLanguages.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A target language as a menu of targets offers it for one note: how far its
// pair is from use for the note's language, where that is known.
struct OfferedTranslationTarget {
    QString code;
    QString name;
    // None when the note's language or the installed pairs are not known:
    // the target is then offered as any other.
    std::optional<LanguageAvailabilityStatus> status;
    // The package that brings a supported pair; empty otherwise.
    QString package;
    bool operator==(const OfferedTranslationTarget&) const = default;
};

// The languages in the order a menu lists them. With the availability known:
// the targets whose pair is installed, then those a package brings, then the
// ones no pair reaches, each group in the languages' own order (a target the
// answer leaves out counts as reached by none). Without it: the languages as
// they come.
QList<OfferedTranslationTarget>
offeredTranslationTargets(const QList<TranslationTargetLanguage>& languages,
                          const std::optional<QHash<QString, TranslationTargetAvailability>>& availability);
