#include "text/Qwen3LanguageTags.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTagStart = u"language ";

// An output without a complete tag: nothing while it is only the start of
// one (no passage has begun), otherwise a passage in English.
Qwen3LanguageTagsParse untagged(const QString& trimmed) {
    if (trimmed.startsWith(kTagStart) || QStringView(kTagStart).startsWith(trimmed))
        return {};
    return {trimmed, u"English"_s};
}

} // namespace

Qwen3LanguageTagsParse parseQwen3LanguageTags(const QString& rawOutput, TranscriptionLanguage language) {
    const QString trimmed = rawOutput.trimmed();
    if (language != TranscriptionLanguage::automatic)
        return {trimmed, std::nullopt};

    static const QRegularExpression tag(u"language ([^<\\n]+)<asr_text>"_s);
    if (!tag.isValid() || trimmed.isEmpty())
        return untagged(trimmed);

    std::optional<QString> firstLanguage;
    bool matched = false;
    QRegularExpressionMatchIterator matches = tag.globalMatch(trimmed);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        matched = true;
        const QString name = match.captured(1).trimmed();
        if (!firstLanguage && !name.isEmpty())
            firstLanguage = name;
    }
    if (!matched)
        return untagged(trimmed);

    // White space in the Unicode sense, as the model's output is.
    static const QRegularExpression unfinishedTag(u"(?:^|\\s)language(?:\\s+[A-Za-z-]*)?$"_s,
                                                  QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression whiteSpace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    QString text = trimmed;
    text.replace(tag, u" "_s);
    text.replace(unfinishedTag, QString());
    text.replace(whiteSpace, u" "_s);
    return {text.trimmed(), firstLanguage};
}
