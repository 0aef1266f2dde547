#include "text/Cld2DominantLanguageRecognizer.h"

#include <QByteArray>
#include <QStringView>

// Debian's CLD2 header uses FILE without including <cstdio>.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>

#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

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
        return std::nullopt;
    const char* code = CLD2::LanguageCode(language);
    if (!code || std::strcmp(code, "un") == 0)
        return std::nullopt;
    if (std::strcmp(code, "zh") == 0)
        return u"zh-Hans"_s;
    return QString::fromLatin1(code);
}
