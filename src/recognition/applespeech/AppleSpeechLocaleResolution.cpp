/*
 * Parses locale identifiers with ICU and picks one supported locale for a loose request. A request
 * is split into language, script and region, reduced to a key, and the key gives the candidate
 * locales. Reserved candidates are tried before installed ones, then the whole list, and each
 * choice carries the reason it was made. Results do not depend on the iteration order of the sets,
 * because candidates are sorted before one is picked.
 */
#include "recognition/applespeech/AppleSpeechLocaleResolution.h"

#include <unicode/locid.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row of either table below. An empty second means the key has a single locale.
struct KeyedLocales {
    QStringView key;
    QStringView first;
    QStringView second;
};

// For these keys the candidates come from here instead of from the language:
// a Traditional Chinese request must never land on a Simplified locale.
constexpr KeyedLocales kChineseCandidates[] = {
    {u"zh-Hans", u"zh_CN", {}},
    {u"zh-Hant", u"zh_TW", {}},
    {u"yue", u"zh_HK", u"yue_CN"},
};

// A default is only a preference: callers use it when it is among their candidates, so a row here
// cannot bring in an unsupported locale.
constexpr KeyedLocales kCanonicalDefaults[] = {
    {u"en", u"en_US", {}},   {u"fr", u"fr_FR", {}},      {u"es", u"es_ES", {}},      {u"de", u"de_DE", {}},
    {u"it", u"it_IT", {}},   {u"pt", u"pt_BR", {}},      {u"nl", u"nl_NL", {}},      {u"ja", u"ja_JP", {}},
    {u"ko", u"ko_KR", {}},   {u"zh-Hans", u"zh_CN", {}}, {u"zh-Hant", u"zh_TW", {}}, {u"yue", u"zh_HK", {}},
};

// None for a language without a row, which leaves the choice to text order.
std::optional<QString> canonicalDefault(const QString& key) {
    for (const KeyedLocales& row : kCanonicalDefaults) {
        if (row.key == key)
            return row.first.toString();
    }
    return std::nullopt;
}

QString fromIcu(const char* text) {
    return QString::fromLatin1(text ? text : "");
}

// Works on its own copy, so the caller's list keeps its order.
QStringList sortedAscending(QStringList identifiers) {
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

std::optional<QString> regionOf(const QString& identifier) {
    const std::optional<AppleSpeechLocaleComponents> components = appleSpeechLocaleComponents(identifier);
    return components ? components->region : std::nullopt;
}

// Among a subset of the candidates: one of the user's region, else the
// key's default, else the first in text order.
std::optional<QString> pick(const QStringList& subset, const QString& key,
                            const std::optional<QString>& systemRegion) {
    if (subset.isEmpty())
        return std::nullopt;
    // For the key "de" and the subset de_AT, de_CH, de_DE, region "CH" gives de_CH, while "US"
    // matches nothing and gives the default de_DE. Without de_DE in the subset, "US" would give
    // de_AT, the first in order.
    const QStringList sorted = sortedAscending(subset);
    if (systemRegion) {
        for (const QString& identifier : sorted) {
            // The system region has a value here, so an identifier without a region never matches.
            // The comparison is case-sensitive, and ICU gives regions in upper case.
            if (regionOf(identifier) == systemRegion)
                return identifier;
        }
    }
    if (const std::optional<QString> preferred = canonicalDefault(key); preferred && subset.contains(*preferred))
        return preferred;
    return sorted.first();
}

// Keeps only members of the candidates, so a reserved or installed locale of another language can
// never be chosen.
QStringList intersect(const QStringList& candidates, const QSet<QString>& set) {
    QStringList subset;
    for (const QString& identifier : candidates) {
        if (set.contains(identifier))
            subset.append(identifier);
    }
    return subset;
}

} // namespace

QString appleSpeechLocaleIdentifier(TranscriptionLanguage language, const AppleSpeechSystemLanguages& system) {
    switch (language) {
    case TranscriptionLanguage::automatic:
        return system.preferredLanguages.isEmpty() ? system.currentLocaleIdentifier
                                                   : system.preferredLanguages.first();
    case TranscriptionLanguage::simplifiedChinese:
        return u"zh-Hans"_s;
    case TranscriptionLanguage::traditionalChinese:
        return u"zh-Hant"_s;
    case TranscriptionLanguage::cantonese:
        return u"yue"_s;
    default:
        return transcriptionLanguageCode(language);
    }
}

std::optional<AppleSpeechLocaleComponents> appleSpeechLocaleComponents(QStringView identifier) {
    // Identifiers come in both spellings ("en_US", "zh-Hant-TW"); ICU's tag
    // parser takes the hyphenated one and rejects anything not well formed.
    QString tag = identifier.toString();
    tag.replace(u'_', u'-');
    if (tag.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return std::nullopt;
    const QString language = fromIcu(locale.getLanguage()).toLower();
    // A well-formed tag can still lack a language, such as "und".
    if (language.isEmpty())
        return std::nullopt;

    AppleSpeechLocaleComponents components{language, std::nullopt, std::nullopt};
    QString script = fromIcu(locale.getScript());
    if (script.isEmpty()) {
        // Expands a copy. The region below is read from the unexpanded locale, so "en" gains the
        // script "Latn" but no region "US" that nobody asked for.
        icu::Locale maximal(locale);
        UErrorCode likelyStatus = U_ZERO_ERROR;
        maximal.addLikelySubtags(likelyStatus);
        // A failed expansion is not an error; the script just stays unset.
        if (U_SUCCESS(likelyStatus))
            script = fromIcu(maximal.getScript());
    }
    if (!script.isEmpty())
        components.script = script;
    if (const QString region = fromIcu(locale.getCountry()); !region.isEmpty())
        components.region = region;
    return components;
}

std::optional<QString> appleSpeechLanguageKey(QStringView identifier) {
    const std::optional<AppleSpeechLocaleComponents> components = appleSpeechLocaleComponents(identifier);
    if (!components)
        return std::nullopt;
    // The script decides, not the region: "zh-TW" has the likely script "Hant" and gives
    // "zh-Hant", plain "zh" gives "zh-Hans". An unset script also counts as "zh-Hans". Cantonese
    // has its own language code and keeps the key "yue".
    if (components->language == u"zh")
        return components->script == u"Hant"_s ? u"zh-Hant"_s : u"zh-Hans"_s;
    return components->language;
}

QString appleSpeechLocaleResolutionKindName(AppleSpeechLocaleResolutionKind kind) {
    switch (kind) {
    case AppleSpeechLocaleResolutionKind::exact:
        return u"exact"_s;
    case AppleSpeechLocaleResolutionKind::reserved:
        return u"reserved"_s;
    case AppleSpeechLocaleResolutionKind::installed:
        return u"installed"_s;
    case AppleSpeechLocaleResolutionKind::systemRegion:
        return u"system_region"_s;
    case AppleSpeechLocaleResolutionKind::canonicalDefault:
        return u"canonical_default"_s;
    case AppleSpeechLocaleResolutionKind::lexicographic:
        return u"lexicographic"_s;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Asked for "de-CH" with de_AT and de_DE supported and only de_DE installed, the exact steps fail,
// the candidates are de_AT and de_DE, none is reserved, and the answer is de_DE as installed. The
// result is none when the request cannot be parsed or no supported locale fits its key.
std::optional<AppleSpeechLocaleChoice> chooseSupportedLocale(QStringView requested, const QSet<QString>& supported,
                                                             const QSet<QString>& reserved,
                                                             const QSet<QString>& installed,
                                                             const std::optional<QString>& systemRegion) {
    using Kind = AppleSpeechLocaleResolutionKind;
    const QString request = requested.trimmed().toString();
    const std::optional<AppleSpeechLocaleComponents> components = appleSpeechLocaleComponents(request);
    if (request.isEmpty() || !components)
        return std::nullopt;

    // Exact, compared case-sensitively: "pt_br" is not "pt_BR".
    QString underscored = request;
    underscored.replace(u'-', u'_');
    if (supported.contains(underscored))
        return AppleSpeechLocaleChoice{underscored, Kind::exact};

    // Retries with language and region alone, for requests that name a script or use other letter
    // case: "pt_br" becomes "pt_BR" through ICU. The scripts must agree, so "zh-Hant-TW" may
    // become zh_TW, but "zh-Hans-TW" may not, because zh_TW implies "Hant".
    if (components->region) {
        const QString withRegion = components->language + u'_' + *components->region;
        const std::optional<AppleSpeechLocaleComponents> candidate = appleSpeechLocaleComponents(withRegion);
        // Assigned, not chosen by a conditional: GCC 12's optimiser reads the
        // conditional's empty branch as maybe-uninitialised.
        std::optional<QString> candidateScript;
        if (candidate)
            candidateScript = candidate->script;
        if (supported.contains(withRegion) && candidateScript == components->script)
            return AppleSpeechLocaleChoice{withRegion, Kind::exact};
    }

    const std::optional<QString> key = appleSpeechLanguageKey(request);
    if (!key)
        return std::nullopt;

    QStringList candidates;
    const auto keyed = std::find_if(std::begin(kChineseCandidates), std::end(kChineseCandidates),
                                    [&](const KeyedLocales& row) { return row.key == *key; });
    if (keyed != std::end(kChineseCandidates)) {
        // Only the row's supported locales count. If zh_TW is missing, a "zh-Hant" request ends
        // with no candidates and no result.
        for (QStringView locale : {keyed->first, keyed->second}) {
            if (!locale.isEmpty() && supported.contains(locale.toString()))
                candidates.append(locale.toString());
        }
    } else {
        for (const QString& identifier : supported) {
            const std::optional<AppleSpeechLocaleComponents> other = appleSpeechLocaleComponents(identifier);
            // Compares parsed languages, not text prefixes, and skips supported identifiers that
            // do not parse.
            if (other && other->language == components->language)
                candidates.append(identifier);
        }
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // A QSet has no fixed order, so without this sort the region match and the last fallback could
    // differ between runs.
    candidates = sortedAscending(candidates);

    // Region and default still rank the candidates inside this group, but the reason reported is
    // that the locale was reserved. The installed group works the same way.
    if (const std::optional<QString> chosen = pick(intersect(candidates, reserved), *key, systemRegion))
        return AppleSpeechLocaleChoice{*chosen, Kind::reserved};
    if (const std::optional<QString> chosen = pick(intersect(candidates, installed), *key, systemRegion))
        return AppleSpeechLocaleChoice{*chosen, Kind::installed};
    // From here on no candidate is reserved or installed, so the full list is ranked. The region
    // is the system's, not the one in the request.
    if (systemRegion) {
        for (const QString& identifier : candidates) {
            if (regionOf(identifier) == systemRegion)
                return AppleSpeechLocaleChoice{identifier, Kind::systemRegion};
        }
    }
    if (const std::optional<QString> preferred = canonicalDefault(*key); preferred && candidates.contains(*preferred))
        return AppleSpeechLocaleChoice{*preferred, Kind::canonicalDefault};
    // The list is sorted and not empty here, so this is its smallest identifier.
    return AppleSpeechLocaleChoice{candidates.first(), Kind::lexicographic};
}
