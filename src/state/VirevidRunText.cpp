/*
 * Works out the language code for the engine and applies the text rules to what it returns: it
 * detects annotation-only results, closes streamed CJK segments with a mark and strips invented
 * lines. The functions depend on their arguments and on pattern and phrase lists that are built at
 * first use and then only read. Character tests share containsScalar, which takes the check as its
 * argument.
 */
#include "state/VirevidRunText.h"

#include "text/VirevidHallucinationFilter.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isHanOrKana(char32_t scalar) {
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0x3040 && scalar <= 0x30FF);
}

bool isKana(char32_t scalar) {
    return scalar >= 0x3040 && scalar <= 0x30FF;
}

template <typename Test>
bool containsScalar(const QString& text, Test test) {
    // Decoding to UCS-4 gives a character above U+FFFF as one value; as UTF-16 it would arrive as
    // two surrogates, and a letter test would miss it.
    for (const char32_t scalar : text.toUcs4()) {
        if (test(scalar))
            return true;
    }
    return false;
}

// The end marks after which a streamed CJK segment gets nothing.
constexpr QStringView kEndPunctuation = u".。,，、!！?？…⋯;；:：";

const std::vector<QRegularExpression>& nonSpeechAnnotationPatterns() {
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> made;
        // The closing note mark is optional, so "♪ la la" counts as an annotation up to the line
        // end; a bracket without its partner stays in the text.
        for (const QString& pattern : {u"\\*[^*\\n]*\\*"_s, u"\\([^)\\n]*\\)"_s, u"（[^）\\n]*）"_s,
                                       u"\\[[^\\]\\n]*\\]"_s, u"【[^】\\n]*】"_s, u"♪[^♪\\n]*♪?"_s, u"♫[^♫\\n]*♫?"_s}) {
            QRegularExpression compiled(pattern);
            if (compiled.isValid())
                made.push_back(std::move(compiled));
        }
        return made;
    }();
    return patterns;
}

const std::vector<QRegularExpression>& compiledHallucinationPatterns() {
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> made;
        for (const QString& pattern : virevidHallucinationPatterns()) {
            QRegularExpression compiled(pattern);
            // One that does not compile is skipped rather than failing the run.
            if (compiled.isValid())
                made.push_back(std::move(compiled));
        }
        return made;
    }();
    return patterns;
}


} // namespace

QString virevidEngineLanguageCode(TranscriptionLanguage language) {
    switch (language) {
    case TranscriptionLanguage::simplifiedChinese:
    case TranscriptionLanguage::traditionalChinese: return u"zh"_s;
    case TranscriptionLanguage::cantonese: return u"yue"_s;
    default: return transcriptionLanguageCode(language);
    }
}

bool isNonSpeechOnly(const QString& text) {
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return false;
    // A space takes the annotation's place: "(music) ok" keeps the letters of "ok" and gives
    // false, while "[noise]" or a bare "..." gives true.
    for (const QRegularExpression& pattern : nonSpeechAnnotationPatterns())
        rest.replace(pattern, u" "_s);
    return !containsScalar(rest, [](char32_t scalar) { return QChar::isLetterOrNumber(scalar); });
}

bool containsHanOrKana(const QString& text) {
    return containsScalar(text, isHanOrKana);
}

bool containsKana(const QString& text) {
    return containsScalar(text, isKana);
}

QString punctuatedStreamingSegment(const QString& text, qint64 t0, qint64 t1) {
    QString processed = text.trimmed();
    if (processed.isEmpty() || !containsHanOrKana(processed))
        return processed;
    QStringView last(processed);
    while (!last.isEmpty() && (last.back() == u' ' || last.back() == u'\t'))
        last.chop(1);
    if (!last.isEmpty() && kEndPunctuation.contains(last.back()))
        return processed;
    // "你好" from 100 to 400 lasts exactly 300 and gets "，"; from 100 to 401 it gets "。".
    if (t1 - t0 > 300)
        processed += u"。"_s;
    else
        processed += containsKana(processed) ? u"、"_s : u"，"_s;
    return processed;
}

QString removeVirevidHallucinationsLongestFirst(const QString& text) {
    // Longest first: in table order the bare parenthesised credit would go
    // before its forms with a trailing mark, leaving the mark behind.
    static const QStringList longestFirst = [] {
        QStringList lines = virevidHallucinationPhrases();
        // Sizes are UTF-16 units, and phrases of equal size keep their table order.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return lines;
    }();
    QString cleaned = text;
    for (const QString& line : longestFirst)
        cleaned.remove(line, Qt::CaseSensitive);
    // The patterns see the text after the phrases are gone, and a match in the middle of a
    // sentence goes too.
    for (const QRegularExpression& pattern : compiledHallucinationPatterns())
        cleaned.remove(pattern);
    return cleaned.trimmed();
}
