#include "text/Cld2DominantLanguageRecognizer.h"

#include "text/ChineseScriptConverter.h"

#include <QByteArray>
#include <QStringView>

// Debian's CLD2 header uses FILE without including <cstdio>.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// CLD2 needs more text than a short dictation gives ("你好" or "今天天气很好"
// are unknown to it), where the system's language recogniser answers
// Chinese. A text whose letters are all Han is Chinese, Traditional when the
// Simplified conversion would change it.
std::optional<QString> chineseByScript(QStringView text) {
    bool anyHan = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!u_isalpha(static_cast<UChar32>(scalar)))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(static_cast<UChar32>(scalar), &status) != USCRIPT_HAN || U_FAILURE(status))
            return std::nullopt;
        anyHan = true;
    }
    if (!anyHan)
        return std::nullopt;
    const std::shared_ptr<const ChineseScriptConverter> toSimplified = ChineseScriptConverter::shared(u"t2s");
    if (toSimplified && toSimplified->convert(text) != text)
        return u"zh-Hant"_s;
    return u"zh-Hans"_s;
}

// CLD2's judgement of a text: its summary language and its three most
// frequent languages with their shares of the text in percent.
struct Cld2Judgement {
    CLD2::Language language = CLD2::UNKNOWN_LANGUAGE;
    CLD2::Language top3[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percent3[3] = {0, 0, 0};
};

// CLD2 takes the length as an int, and a UTF-16 code unit becomes at most
// three bytes: a longer text is judged by its beginning.
QStringView judgedPart(const QString& text) {
    constexpr qsizetype kMaxCodeUnits = std::numeric_limits<int>::max() / 3;
    QStringView judged(text);
    if (judged.size() > kMaxCodeUnits) {
        judged = judged.first(kMaxCodeUnits);
        if (judged.back().isHighSurrogate())
            judged.chop(1);
    }
    return judged;
}

Cld2Judgement judge(QStringView judged) {
    const QByteArray utf8 = judged.toUtf8();
    Cld2Judgement judgement;
    double normalizedScore3[3];
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    // The extended form answers UNKNOWN_LANGUAGE where the plain ones fall
    // back to English; the checking form refuses bytes that are not UTF-8.
    judgement.language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        utf8.constData(), static_cast<int>(utf8.size()), true, nullptr, 0, judgement.top3, judgement.percent3,
        normalizedScore3, nullptr, &textBytes, &isReliable, &validPrefixBytes);
    return judgement;
}

// The identifier of a CLD2 language, none for its "unknown".
std::optional<QString> languageIdentifier(CLD2::Language language) {
    if (language == CLD2::UNKNOWN_LANGUAGE)
        return std::nullopt;
    const char* code = CLD2::LanguageCode(language);
    if (!code || std::strcmp(code, "un") == 0)
        return std::nullopt;
    if (std::strcmp(code, "zh") == 0)
        return u"zh-Hans"_s;
    return QString::fromLatin1(code);
}

} // namespace

std::optional<QString> Cld2DominantLanguageRecognizer::dominantLanguage(const QString& text) const {
    if (text.isEmpty())
        return std::nullopt;
    const QStringView judged = judgedPart(text);
    const std::optional<QString> language = languageIdentifier(judge(judged).language);
    return language ? language : chineseByScript(judged);
}

QList<LanguageHypothesis> Cld2DominantLanguageRecognizer::languageHypotheses(const QString& text,
                                                                             int maximum) const {
    QList<LanguageHypothesis> hypotheses;
    if (text.isEmpty() || maximum <= 0)
        return hypotheses;
    const Cld2Judgement judgement = judge(judgedPart(text));
    // CLD2 lists its languages by falling share already.
    for (int i = 0; i < 3 && hypotheses.size() < maximum; ++i) {
        if (judgement.percent3[i] <= 0)
            continue;
        if (const std::optional<QString> language = languageIdentifier(judgement.top3[i]))
            hypotheses.append({*language, judgement.percent3[i] / 100.0});
    }
    return hypotheses;
}
