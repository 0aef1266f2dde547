/*
 * Turns spoken command words in a transcript into punctuation marks and line breaks, then cleans
 * up the spacing and doubled marks this leaves. `apply` is the main path: it sorts the mappings by
 * length, replaces East Asian and mixed forms anywhere in the text, then the remaining forms as
 * whole words, and runs the tidy rules if something changed. The language code picks the marks in
 * `defaultMappings` and the rule set in `apply`. Compiled patterns are kept in function-local
 * statics; the cache of word patterns, which changes at run time, is guarded by a mutex.
 */
#include "text/SpokenPunctuation.h"

#include "core/LocalizedText.h"
#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "text/IcuRegex.h"
#include "text/TextCharacters.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace SpokenPunctuation {

namespace {

constexpr const char* kContext = "SpokenPunctuation";

struct DefaultMapping {
    LocalizedText spokenForm;
    QStringView western;
    QStringView chineseKorean;
    QStringView japanese;
};

// Line breaks are the same in the three styles; the comma differs in each, the period between
// western and the rest, and the quote in Japanese alone. Array order is the order
// `defaultMappings` returns.
const DefaultMapping kDefaultMappings[] = {
    {{kContext, "spoken_punct_comma", "Spoken command word for a comma", "comma"}, u",", u"\uFF0C", u"\u3001"},
    {{kContext, "spoken_punct_period", "Spoken command word for a full stop", "period"}, u".", u"\u3002", u"\u3002"},
    {{kContext, "spoken_punct_new_line", "Spoken command for a line break", "new line"}, u"\n", u"\n", u"\n"},
    {{kContext, "spoken_punct_line_break", "Spoken command for a line break (alternative)", "line break"},
     u"\n",
     u"\n",
     u"\n"},
    {{kContext, "spoken_punct_new_paragraph", "Spoken command for a new paragraph", "new paragraph"},
     u"\n\n",
     u"\n\n",
     u"\n\n"},
    {{kContext, "spoken_punct_quote", "Spoken command word for a quotation mark", "quote"}, u"\"", u"\"", u"\u300C"},
};

// Bare language codes are compared, so "zh-Hans" would not match; `interfaceLanguageCode` cuts off
// what follows the first hyphen.
bool isEastAsianLanguage(QStringView code) {
    return code == u"zh" || code == u"ja" || code == u"ko";
}

QList<Rule> rulesFor(bool eastAsian) {
    // The order counts, as each rule works on the output of the one before. "hello comma, world"
    // arrives as "hello ,, world"; the first rule makes it "hello , world" and the second "hello,
    // world". A mark after a line break is dropped with the blanks behind it, so "one\n. two"
    // becomes "one\ntwo", but an ASCII one stays if a full stop, letter or digit follows, as in
    // "\n.5".
    QList<Rule> rules = {
        {u"([,.!?;:])\\1+"_s, u"$1"_s},
        {u"[\\t ]+([,.!?;:])"_s, u"$1"_s},
        {u"([,.])([!?])"_s, u"$2"_s},
        {u"\"[,.]"_s, u"\""_s},
        {u"[\\t ]*\\n[\\t ]*"_s, u"\n"_s},
        {u"\\n(?:[,.;:](?![.\\p{L}\\p{N}])|[\uFF0C\u3002\u3001\uFF1B\uFF1A])[\\t ]*"_s, u"\n"_s},
        {u"\\n{3,}"_s, u"\n\n"_s},
        {u"[\\t ]{2,}"_s, u" "_s},
    };
    if (eastAsian) {
        rules.append({u"[\\t ]+([\uFF0C\u3002\uFF01\uFF1F\uFF1B\uFF1A\u3001])"_s, u"$1"_s});
        rules.append({u"([\uFF0C\u3002\u3001\uFF01\uFF1F\uFF1B\uFF1A])\\1+"_s, u"$1"_s});
    }
    return rules;
}

struct CompiledRule {
    IcuRegex regex;
    QString replacement;
};

// Each rule set compiled once per process; a pattern that does not compile is
// left out.
QList<CompiledRule> compiled(const QList<Rule>& rules) {
    QList<CompiledRule> result;
    for (const Rule& rule : rules) {
        if (std::optional<IcuRegex> regex = IcuRegex::compile(rule.pattern, IcuRegex::caseInsensitive))
            result.append({std::move(*regex), rule.replacement});
    }
    return result;
}

const QList<CompiledRule>& compiledTidyRules(QStringView code) {
    // Both sets are compiled on the first call, whichever language it asks for.
    static const QList<CompiledRule> western = compiled(rulesFor(false));
    static const QList<CompiledRule> eastAsian = compiled(rulesFor(true));
    return isEastAsianLanguage(code) ? eastAsian : western;
}

// The whole-word pattern of a spoken form, compiled once per form: the forms
// are the few localised words of the interface language.
std::optional<IcuRegex> boundedWordPattern(const QString& spokenForm) {
    static std::mutex lock;
    static QHash<QString, std::optional<IcuRegex>> patterns;
    constexpr qsizetype kMaxCachedPatterns = 256;
    // Held during the compile as well. The pattern is returned by value, so a later `clear` by
    // another thread cannot pull it away from a caller.
    std::lock_guard guard(lock);
    const auto found = patterns.constFind(spokenForm);
    if (found != patterns.cend())
        return *found;
    if (patterns.size() >= kMaxCachedPatterns)
        patterns.clear();
    // Lookarounds test the neighbours without consuming them: "comma" matches in "a comma b" but
    // not in "commas" or "comma_1". A failed compile is cached as an empty optional and so is not
    // tried again.
    std::optional<IcuRegex> regex = IcuRegex::compile(
        u"(?<![\\p{L}\\p{N}_])"_s + IcuRegex::escaped(spokenForm) + u"(?![\\p{L}\\p{N}_])"_s, IcuRegex::caseInsensitive);
    patterns.insert(spokenForm, regex);
    return regex;
}

bool isEastAsianCodePoint(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9DFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// The bound takes in accented letters such as "é" but not Greek or Cyrillic ones.
bool isLatinLetter(char32_t c) {
    return c <= 0x02FF && QChar::isLetter(c);
}

} // namespace

QString interfaceLanguageCode() {
    return interfaceLanguageCode(QLocale().uiLanguages());
}

QString interfaceLanguageCode(const QStringList& preferredLocalizations) {
    // `value(0)` gives an empty string for an empty list, which then falls back to "en"; "de-AT"
    // gives "de".
    const QString code = preferredLocalizations.value(0).section(u'-', 0, 0);
    return code.isEmpty() ? u"en"_s : code;
}

QList<SpokenPunctuationMapping> defaultMappings(QStringView languageCode) {
    const MarkStyle style = markStyle(languageCode);
    QList<SpokenPunctuationMapping> mappings;
    for (const DefaultMapping& mapping : kDefaultMappings) {
        const QStringView mark = style == MarkStyle::japanese        ? mapping.japanese
                                 : style == MarkStyle::chineseKorean ? mapping.chineseKorean
                                                                     : mapping.western;
        mappings.append({mapping.spokenForm.text(), mark.toString()});
    }
    return mappings;
}

QString apply(const QString& text, const QList<SpokenPunctuationMapping>& mappings, QStringView languageCode) {
    struct Prepared {
        SpokenPunctuationMapping mapping;
        qsizetype characters;
    };
    QList<Prepared> prepared;
    for (const SpokenPunctuationMapping& mapping : mappings) {
        const QString form = mapping.spokenForm.trimmed();
        if (!form.isEmpty())
            prepared.append({{form, mapping.punctuationMark}, userPerceivedCharacterCount(form)});
    }
    if (prepared.isEmpty())
        return text;
    // Longer phrases first, so that "new line" goes before "line".
    std::stable_sort(prepared.begin(), prepared.end(),
                     [](const Prepared& a, const Prepared& b) { return a.characters > b.characters; });

    QList<SpokenPunctuationMapping> plain;
    QList<SpokenPunctuationMapping> wholeWords;
    for (const Prepared& p : prepared) {
        // Mixed forms go with the plain ones. Forms in other scripts, Cyrillic for one, are
        // reported as `latin` and need word boundaries.
        if (spokenFormScript(p.mapping.spokenForm) == SpokenFormScript::latin)
            wholeWords.append(p.mapping);
        else
            plain.append(p.mapping);
    }

    QString result = text;
    // East Asian writing has no spaces between words, so a boundary would
    // never match there.
    for (const SpokenPunctuationMapping& mapping : plain)
        result.replace(mapping.spokenForm, mapping.punctuationMark, Qt::CaseSensitive);
    result = replaceBoundedWords(result, wholeWords);
    // Without a command in it the text comes back untouched, so the tidy rules cannot shorten an
    // existing "..." to ".".
    if (result == text)
        return text;
    for (const CompiledRule& rule : compiledTidyRules(languageCode))
        result = rule.regex.replaceAll(result, rule.replacement);
    // Line breaks at either end stay, so that a lone "new line" comes out as a line break, which
    // `isOnlyNewlines` can recognise.
    return trimmedSpacesAndTabs(result);
}

bool isOnlyNewlines(const QString& text) {
    // A line feed is always a character of its own, except after a carriage
    // return, which the pair's CR already fails: looking at code units is
    // looking at characters here.
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\n'; });
}

MarkStyle markStyle(QStringView languageCode) {
    if (languageCode == u"ja")
        return MarkStyle::japanese;
    if (languageCode == u"zh" || languageCode == u"ko")
        return MarkStyle::chineseKorean;
    return MarkStyle::western;
}

SpokenFormScript spokenFormScript(const QString& spokenForm) {
    bool eastAsian = false;
    bool latin = false;
    for (QStringView character : graphemeClusters(spokenForm)) {
        const char32_t first = character.toUcs4().value(0);
        eastAsian = eastAsian || isEastAsianCodePoint(first);
        latin = latin || isLatinLetter(first);
    }
    if (eastAsian)
        return latin ? SpokenFormScript::mixed : SpokenFormScript::eastAsian;
    return SpokenFormScript::latin;
}

QString replaceBoundedWords(const QString& text, const QList<SpokenPunctuationMapping>& mappings) {
    QString result = text;
    for (const SpokenPunctuationMapping& mapping : mappings) {
        const QString form = mapping.spokenForm.trimmed();
        // An empty form would match between every two characters.
        if (form.isEmpty())
            continue;
        // The mark is escaped because a "$" in it would otherwise be read as a group reference. A
        // form whose pattern did not compile is skipped.
        if (const std::optional<IcuRegex> pattern = boundedWordPattern(form))
            result = pattern->replaceAll(result, IcuRegex::escapedReplacement(mapping.punctuationMark));
    }
    return result;
}

const QList<Rule>& tidyRules(QStringView languageCode) {
    static const QList<Rule> western = rulesFor(false);
    static const QList<Rule> eastAsian = rulesFor(true);
    return isEastAsianLanguage(languageCode) ? eastAsian : western;
}

} // namespace SpokenPunctuation
