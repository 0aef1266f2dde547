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

} // namespace

std::optional<QString> Cld2DominantLanguageRecognizer::dominantLanguage(const QString& text) const {
    if (text.isEmpty())
        return std::nullopt;
    // CLD2 takes the length as an int, and a UTF-16 code unit becomes at most
    // three bytes: a longer text is judged by its beginning.
    constexpr qsizetype kMaxCodeUnits = std::numeric_limits<int>::max() / 3;
    QStringView judged(text);
    if (judged.size() > kMaxCodeUnits) {
        judged = judged.first(kMaxCodeUnits);
        if (judged.back().isHighSurrogate())
            judged.chop(1);
    }
    const QByteArray utf8 = judged.toUtf8();

    CLD2::Language top3[3];
    int percent3[3];
    double normalizedScore3[3];
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    // The extended form answers UNKNOWN_LANGUAGE where the plain ones fall
    // back to English; the checking form refuses bytes that are not UTF-8.
    const CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        utf8.constData(), static_cast<int>(utf8.size()), true, nullptr, 0, top3, percent3, normalizedScore3, nullptr,
        &textBytes, &isReliable, &validPrefixBytes);
    if (language == CLD2::UNKNOWN_LANGUAGE)
        return chineseByScript(judged);
    const char* code = CLD2::LanguageCode(language);
    if (!code || std::strcmp(code, "un") == 0)
        return chineseByScript(judged);
    if (std::strcmp(code, "zh") == 0)
        return u"zh-Hans"_s;
    return QString::fromLatin1(code);
}
