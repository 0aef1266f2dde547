#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The languages every translation feature offers as targets, and the
// functions that turn language identifiers into them. Pure unless said
// otherwise; any thread.

struct TranslationTargetLanguage {
    QString code;
    QString name;
    bool operator==(const TranslationTargetLanguage&) const = default;
};

// The twenty target codes in their stored order (which only breaks ties).
const QStringList& translationTargetCodes();

// The targets named in the user's language and sorted by name, made once per
// process on first use (safe from several threads); a later change of the
// system language shows at the next launch.
const QList<TranslationTargetLanguage>& translationTargetLanguages();
// The same list for a given ICU locale name ("en", "de_DE", "ja"): each code's
// display name there, the code itself where the locale has none, sorted
// ignoring case (equal names keep the stored order).
QList<TranslationTargetLanguage> translationTargetLanguagesFor(const QString& localeName);

// A code of the target list for any language identifier ("en-GB" gives "en",
// "zh-TW" "zh-Hant", "pt-PT" "pt-BR"), or none.
std::optional<QString> normalizedTranslationLanguageCode(QStringView identifier);

// The language code of an identifier ("de" of "de-CH"), or the identifier
// itself when it has none.
QString translationBaseLanguage(QStringView identifier);

// The language of the text's first 400 characters as the recogniser names it
// ("en", "zh-Hans", a plain "pt"), or none. With `clean`, the first 4000
// characters are first reduced to their spoken text (timestamps, speaker
// labels and "(silence)" lines removed), as a meeting's text needs.
std::optional<QString> detectDominantLanguage(const QString& text, bool clean);

// The target to offer first: the saved target when there is one (even the
// source's own language); else the first preferred language, normalised, unless
// it is the detected source's language. None when nothing fits.
std::optional<QString> preferredTranslationTargetCode(const std::optional<QString>& detectedSource,
                                                      const QString& savedTarget,
                                                      const QStringList& preferredLanguages);
