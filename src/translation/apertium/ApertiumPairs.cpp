/*
 * Answers from two fixed tables whether and how a language pair can be translated. A source
 * identifier is first reduced to a key such as "es" or "sh", then the key and the exact target
 * code are matched against the pair rows, which yields the mode to run and the package that
 * provides it. The status and the refusal reason both build on that reduction, so they agree on
 * what counts as the same source. Installed modes come in from the caller as a set, parsed here
 * from the program's listing; nothing in this code runs a process.
 */
#include "translation/apertium/ApertiumPairs.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain pointers to literals, so that the table can be constexpr; the QString copies are made
// once, in apertiumPairs().
struct PairRow {
    const char16_t* source;
    const char16_t* target;
    const char16_t* mode;
    const char16_t* package;
};

// The modes as the Debian 12 packages install them under
// /usr/share/apertium/modes. Older packages name their modes with two-letter
// codes, newer ones with three-letter codes; the names are the packages'.
constexpr std::array kPairRows{
    PairRow{u"es", u"en", u"spa-eng", u"apertium-eng-spa"},
    PairRow{u"ca", u"en", u"cat-eng", u"apertium-eng-cat"},
    PairRow{u"gl", u"en", u"gl-en", u"apertium-en-gl"},
    PairRow{u"eo", u"en", u"eo-en", u"apertium-eo-en"},
    PairRow{u"eu", u"en", u"eu-en", u"apertium-eu-en"},
    PairRow{u"is", u"en", u"isl-eng", u"apertium-isl-eng"},
    PairRow{u"mk", u"en", u"mkd-eng", u"apertium-mkd-eng"},
    PairRow{u"sh", u"en", u"hbs-eng", u"apertium-hbs-eng"},
    PairRow{u"en", u"es", u"eng-spa", u"apertium-eng-spa"},
    PairRow{u"fr", u"es", u"fr-es", u"apertium-fr-es"},
    PairRow{u"it", u"es", u"ita-spa", u"apertium-spa-ita"},
    PairRow{u"pt", u"es", u"pt-es", u"apertium-es-pt"},
    PairRow{u"ca", u"es", u"cat-spa", u"apertium-spa-cat"},
    PairRow{u"gl", u"es", u"gl-es", u"apertium-es-gl"},
    PairRow{u"ro", u"es", u"ro-es", u"apertium-es-ro"},
    PairRow{u"es", u"fr", u"es-fr", u"apertium-fr-es"},
    PairRow{u"ca", u"fr", u"cat-fra", u"apertium-fra-cat"},
    PairRow{u"oc", u"fr", u"oci-fra", u"apertium-oci-fra"},
    PairRow{u"br", u"fr", u"br-fr", u"apertium-br-fr"},
    PairRow{u"es", u"it", u"spa-ita", u"apertium-spa-ita"},
    PairRow{u"ca", u"it", u"cat-ita", u"apertium-cat-ita"},
    PairRow{u"es", u"pt-BR", u"es-pt_BR", u"apertium-es-pt"},
    PairRow{u"af", u"nl", u"afr-nld", u"apertium-afr-nld"},
    PairRow{u"uk", u"ru", u"ukr-rus", u"apertium-rus-ukr"},
    PairRow{u"be", u"ru", u"bel-rus", u"apertium-bel-rus"},
    PairRow{u"ru", u"uk", u"rus-ukr", u"apertium-rus-ukr"},
    PairRow{u"szl", u"pl", u"szl-pol", u"apertium-pol-szl"},
    PairRow{u"ms", u"id", u"zlm-ind", u"apertium-ind-zlm"},
    PairRow{u"ur", u"hi", u"urd-hin", u"apertium-urd-hin"},
};

// Serves apertiumLanguageCode() alone. A row here does not mean that a pair exists: "de" has a
// code but is the target of no pair row.
struct TargetRow {
    const char16_t* code;
    const char16_t* apertiumCode;
};

// The twenty codes of the translation target list.
constexpr std::array kTargetRows{
    TargetRow{u"ar", u"ara"},     TargetRow{u"zh-Hans", u"zho_Hans"}, TargetRow{u"zh-Hant", u"zho_Hant"},
    TargetRow{u"nl", u"nld"},     TargetRow{u"en", u"eng"},           TargetRow{u"fr", u"fra"},
    TargetRow{u"de", u"deu"},     TargetRow{u"hi", u"hin"},           TargetRow{u"id", u"ind"},
    TargetRow{u"it", u"ita"},     TargetRow{u"ja", u"jpn"},           TargetRow{u"ko", u"kor"},
    TargetRow{u"pl", u"pol"},     TargetRow{u"pt-BR", u"por_BR"},     TargetRow{u"ru", u"rus"},
    TargetRow{u"es", u"spa"},     TargetRow{u"th", u"tha"},           TargetRow{u"tr", u"tur"},
    TargetRow{u"uk", u"ukr"},     TargetRow{u"vi", u"vie"},
};

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

// Built at the first call and kept until the program exits, so callers may hold the reference.
// Rows keep the order of the table.
const QList<ApertiumPair>& apertiumPairs() {
    static const QList<ApertiumPair> pairs = [] {
        QList<ApertiumPair> built;
        for (const PairRow& row : kPairRows)
            built.append({QStringView(row.source).toString(), QStringView(row.target).toString(),
                          QStringView(row.mode).toString(), QStringView(row.package).toString()});
        return built;
    }();
    return pairs;
}

std::optional<QString> apertiumLanguageCode(QStringView targetCode) {
    for (const TargetRow& row : kTargetRows)
        if (targetCode == QStringView(row.code))
            return QStringView(row.apertiumCode).toString();
    return std::nullopt;
}

// Cuts at the first '-' or '_': "pt_BR" gives "pt", "szl" stays whole, and an empty identifier or
// one starting with a separator leaves a base too short to pass. Three-letter codes are not turned
// into two-letter ones, so "spa" gives the key "spa", which matches no row.
std::optional<QString> apertiumSourceKey(QStringView identifier) {
    qsizetype end = 0;
    while (end < identifier.size() && identifier[end] != u'-' && identifier[end] != u'_')
        ++end;
    const QStringView base = identifier.first(end);
    if (base.size() < 2 || base.size() > 3 || !std::all_of(base.begin(), base.end(), isAsciiLetter))
        return std::nullopt;
    const QString key = base.toString().toLower();
    // The table has a single row for these languages, under "sh": "sr-Latn" becomes "sr", then
    // "sh", and so finds hbs-eng for English.
    if (key == u"hr" || key == u"sr" || key == u"bs")
        return u"sh"_s;
    return key;
}

// Only the source is normalised. The target must equal the table's code to the letter: "pt-BR"
// matches, "pt" and "pt-br" do not.
std::optional<ApertiumPair> apertiumPair(QStringView sourceIdentifier, QStringView targetCode) {
    const std::optional<QString> source = apertiumSourceKey(sourceIdentifier);
    if (!source)
        return std::nullopt;
    for (const ApertiumPair& pair : apertiumPairs())
        if (pair.source == *source && pair.target == targetCode)
            return pair;
    return std::nullopt;
}

// Meant for a pair that apertiumPair() did not find; it does not check this, and a pair of the
// table would come out as unsupportedLanguagePairing. The target is tested first, so it wins when
// both sides are unknown. "es" to "de" blames the target, "de" to "en" the source, and "fr" to
// "en" the pairing, since French is a source only towards Spanish.
TranslationErrorCode apertiumRefusal(QStringView sourceIdentifier, QStringView targetCode) {
    const std::optional<QString> source = apertiumSourceKey(sourceIdentifier);
    const QList<ApertiumPair>& pairs = apertiumPairs();
    if (std::none_of(pairs.begin(), pairs.end(), [&](const ApertiumPair& p) { return p.target == targetCode; }))
        return TranslationErrorCode::unsupportedTargetLanguage;
    if (!source || std::none_of(pairs.begin(), pairs.end(), [&](const ApertiumPair& p) { return p.source == *source; }))
        return TranslationErrorCode::unsupportedSourceLanguage;
    return TranslationErrorCode::unsupportedLanguagePairing;
}

// Any table pair whose mode is not in the set counts as supported, so an empty set makes the whole
// table supported and nothing installed. With "spa-eng" in the set, "es-MX" to "en" is installed.
LanguageAvailabilityStatus apertiumPairStatus(QStringView sourceIdentifier, QStringView targetCode,
                                              const QSet<QString>& installedModes) {
    const std::optional<ApertiumPair> pair = apertiumPair(sourceIdentifier, targetCode);
    if (!pair)
        return LanguageAvailabilityStatus::unsupported;
    return installedModes.contains(pair->mode) ? LanguageAvailabilityStatus::installed
                                               : LanguageAvailabilityStatus::supported;
}

QSet<QString> parseApertiumModeList(QByteArrayView listing) {
    QSet<QString> modes;
    // A listing that ends in a line break yields an empty last piece, which the check below drops;
    // without it the set would hold an empty mode and its size would be one too high.
    for (const QByteArray& line : listing.toByteArray().split('\n')) {
        const QString mode = QString::fromUtf8(line).trimmed();
        if (!mode.isEmpty())
            modes.insert(mode);
    }
    return modes;
}
