#pragma once

#include "translation/TranslationFramework.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// The Apertium pairs Debian 12 packages that reach a code of the translation
// target list: a fixed table, so that only these mode names ever reach the
// apertium program. A pair is installed when `apertium -l` lists its mode;
// supported when its package exists but is not installed; every other pair
// is unsupported.
struct ApertiumPair {
    // The source key: a base language as the language recogniser names it
    // ("es"), or "sh" for Serbo-Croatian.
    QString source;
    // A code of the translation target list ("es", "pt-BR").
    QString target;
    // The Apertium mode that translates the pair ("spa-eng", "es-pt_BR").
    QString mode;
    // The Debian package that installs the mode.
    QString package;
    bool operator==(const ApertiumPair&) const = default;
};

// Every pair of the table.
const QList<ApertiumPair>& apertiumPairs();

// The Apertium language code of a translation target code ("es" gives "spa",
// "pt-BR" gives "por_BR"); none for a code outside the target list.
std::optional<QString> apertiumLanguageCode(QStringView targetCode);

// The table's source key of a language identifier as the language
// recogniser or a caller gives it ("en", "en-GB", "pt_BR", "sr-Latn", "hr"):
// its base language in lower case, with Croatian, Serbian and Bosnian taken
// as Serbo-Croatian. Empty or malformed identifiers give none.
std::optional<QString> apertiumSourceKey(QStringView identifier);

// The pair that translates `sourceIdentifier` into `targetCode`, if any.
std::optional<ApertiumPair> apertiumPair(QStringView sourceIdentifier, QStringView targetCode);

// Why the pair cannot be used, when no table pair translates it: the target
// is reached from no source, the source reaches no target, or both are known
// but not as a pair.
TranslationErrorCode apertiumRefusal(QStringView sourceIdentifier, QStringView targetCode);

// How far the pair is from use, given the modes `apertium -l` lists.
LanguageAvailabilityStatus apertiumPairStatus(QStringView sourceIdentifier, QStringView targetCode,
                                              const QSet<QString>& installedModes);

// The modes listed by `apertium -l`: one per line, surrounded by blanks.
QSet<QString> parseApertiumModeList(QByteArrayView listing);
