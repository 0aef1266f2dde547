/*
 * Maps language identifiers from outside onto the fixed list of target codes, names and sorts that
 * list through ICU, and picks the target to offer first. Identifiers are first split by
 * parseIdentifier, and the normalising and base-language functions work on its parts. The
 * preferred target then builds on both of those functions, so a change in the parsing reaches all
 * of them. Detection is separate: it cuts a sample from the text and asks one shared recogniser.
 */
#include "translation/TranslationLanguages.h"

#include "core/GraphemeClusters.h"
#include "text/Cld2DominantLanguageRecognizer.h"
#include "text/TranscriptPlainText.h"

#include <QLocale>
#include <QRegularExpression>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both limits count user-perceived characters. The larger one bounds the raw text before cleaning,
// the smaller one what is left for the recogniser afterwards.
constexpr qsizetype kDetectionCharacters = 400;
constexpr qsizetype kCleanedCharacters = 4000;

// Parts are stored in one case whatever the input: "ZH_hant_tw" becomes "zh", "Hant" and "TW". A
// missing script or region is an empty string.
struct LanguageIdentifier {
    QString language;
    QString script;
    QString region;
};

// Accepts ASCII letters only, and an empty part is refused because all_of alone would accept it.
bool isLetters(QStringView part) {
    return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

bool isDigits(QStringView part) {
    return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A locale language identifier: a language subtag, then an optional script
// and an optional region, separated by "-" or "_"; anything after them
// (variants, extensions) is ignored.
std::optional<LanguageIdentifier> parseIdentifier(QStringView identifier) {
    const QList<QStringView> parts = identifier.split(QRegularExpression(u"[-_]"_s));
    // An empty identifier splits into one empty part and ends here, as does the one-letter locale
    // name "C".
    if (parts.isEmpty() || !isLetters(parts.first()) || parts.first().size() < 2 || parts.first().size() > 8)
        return std::nullopt;
    LanguageIdentifier parsed;
    parsed.language = parts.first().toString().toLower();
    qsizetype next = 1;
    // Length tells a script from a region. In "zh-Hant-TW" the four letters are the script and the
    // next part is tried as the region; in "zh-TW" the position does not move, so the same part is
    // tried again.
    if (next < parts.size() && parts[next].size() == 4 && isLetters(parts[next])) {
        const QString script = parts[next].toString().toLower();
        parsed.script = script.left(1).toUpper() + script.mid(1);
        ++next;
    }
    // A region is two letters or three digits, as in "es-419".
    if (next < parts.size()
        && ((parts[next].size() == 2 && isLetters(parts[next])) || (parts[next].size() == 3 && isDigits(parts[next]))))
        parsed.region = parts[next].toString().toUpper();
    return parsed;
}

// The length is passed explicitly because ICU's buffer need not end in a null character.
QString icuText(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString displayName(const QString& code, const icu::Locale& displayLocale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || language.isBogus())
        return code;
    icu::UnicodeString name;
    language.getDisplayName(displayLocale, name);
    const QString text = icuText(name);
    return text.isEmpty() ? code : text;
}

} // namespace

const QStringList& translationTargetCodes() {
    static const QStringList kCodes{u"ar"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"nl"_s, u"en"_s, u"fr"_s, u"de"_s,
                                    u"hi"_s, u"id"_s,      u"it"_s,      u"ja"_s, u"ko"_s, u"pl"_s, u"pt-BR"_s,
                                    u"ru"_s, u"es"_s,      u"th"_s,      u"tr"_s, u"uk"_s, u"vi"_s};
    return kCodes;
}

QList<TranslationTargetLanguage> translationTargetLanguagesFor(const QString& localeName) {
    const icu::Locale displayLocale(localeName.toStdString().c_str());
    QList<TranslationTargetLanguage> languages;
    for (const QString& code : translationTargetCodes())
        languages.append({code, displayName(code, displayLocale)});
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(displayLocale, status));
    // Without a collator the names are still filled in, and only the sorting is given up.
    if (U_FAILURE(status) || !collator)
        return languages;
    // Secondary strength: letters and accents count, case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(languages.begin(), languages.end(),
                     [&](const TranslationTargetLanguage& a, const TranslationTargetLanguage& b) {
                         // Each comparison needs a fresh status, since ICU functions do nothing
                         // when handed one that already failed. A failed comparison counts as "not
                         // less".
                         UErrorCode compareStatus = U_ZERO_ERROR;
                         const auto order = collator->compare(
                             icu::UnicodeString(reinterpret_cast<const UChar*>(a.name.utf16()), a.name.size()),
                             icu::UnicodeString(reinterpret_cast<const UChar*>(b.name.utf16()), b.name.size()),
                             compareStatus);
                         return U_SUCCESS(compareStatus) && order == UCOL_LESS;
                     });
    return languages;
}

const QList<TranslationTargetLanguage>& translationTargetLanguages() {
    // The default locale is read at the first call only.
    static const QList<TranslationTargetLanguage> kLanguages = translationTargetLanguagesFor(QLocale().name());
    return kLanguages;
}

std::optional<QString> normalizedTranslationLanguageCode(QStringView identifier) {
    const std::optional<LanguageIdentifier> parsed = parseIdentifier(identifier);
    if (!parsed)
        return std::nullopt;
    // An explicit script outranks the region: "zh-Hans-TW" gives "zh-Hans", while "zh-TW" gives
    // "zh-Hant" and a bare "zh" gives "zh-Hans".
    if (parsed->language == u"zh"_s) {
        if (!parsed->script.isEmpty())
            return parsed->script == u"Hant"_s ? u"zh-Hant"_s : u"zh-Hans"_s;
        const bool traditional = parsed->region == u"TW"_s || parsed->region == u"HK"_s || parsed->region == u"MO"_s;
        return traditional ? u"zh-Hant"_s : u"zh-Hans"_s;
    }
    // The list holds Portuguese only as "pt-BR", so the lookup below would not find a plain "pt".
    if (parsed->language == u"pt"_s)
        return u"pt-BR"_s;
    if (translationTargetCodes().contains(parsed->language))
        return parsed->language;
    return std::nullopt;
}

QString translationBaseLanguage(QStringView identifier) {
    const std::optional<LanguageIdentifier> parsed = parseIdentifier(identifier);
    return parsed ? parsed->language : identifier.toString();
}

std::optional<QString> detectDominantLanguage(const QString& text, bool clean) {
    QString sample = text;
    if (clean)
        sample = plainTextFromTimestampedText(leadingUserPerceivedCharacters(text, kCleanedCharacters));
    // Cutting after the cleaning keeps timestamps and labels from using up the 400 characters.
    // toString() makes its own copy before the sample is replaced.
    sample = leadingUserPerceivedCharacters(sample, kDetectionCharacters).toString();
    static const Cld2DominantLanguageRecognizer recognizer;
    return recognizer.dominantLanguage(sample);
}

std::optional<QString> preferredTranslationTargetCode(const std::optional<QString>& detectedSource,
                                                      const QString& savedTarget,
                                                      const QStringList& preferredLanguages) {
    if (!savedTarget.isEmpty())
        return savedTarget;
    if (preferredLanguages.isEmpty())
        return std::nullopt;
    // Only the first preferred language is considered; when it is no target, the later ones are
    // not tried.
    const std::optional<QString> code = normalizedTranslationLanguageCode(preferredLanguages.first());
    if (!code || !detectedSource)
        return code;
    // Base languages are compared, so a detected "pt" rules out "pt-BR", and "zh-Hans" rules out
    // "zh-Hant" although the scripts differ.
    if (translationBaseLanguage(*detectedSource) == translationBaseLanguage(*code))
        return std::nullopt;
    return code;
}
