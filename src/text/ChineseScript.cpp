/*
 * Decides whether a transcript is Chinese and, if it is, rewrites it and its timestamped form in
 * one script. The recogniser's answer only decides whether to convert at all: the target script
 * comes from the selected language and, for the automatic choice, from the system flag the caller
 * passes in. Both texts then go through the same OpenCC configuration.
 */
#include "text/ChineseScript.h"

#include "core/Log.h"
#include "text/ChineseScriptConverter.h"
#include "text/DominantLanguageRecognizer.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace {

// The list as the program has always printed it: ["zh-Hant-TW", "en-US"].
QString printedList(const QStringList& languages) {
    QStringList quoted;
    for (const QString& language : languages)
        quoted.append(u'"' + language + u'"');
    return u'[' + quoted.join(u", "_s) + u']';
}

} // namespace

bool isSystemLanguageTraditionalChinese() {
    return isSystemLanguageTraditionalChinese(QLocale::system().uiLanguages());
}

bool isSystemLanguageTraditionalChinese(const QStringList& preferredLanguages) {
    logLine(u"Preferred languages: "_s + printedList(preferredLanguages));
    if (preferredLanguages.isEmpty())
        return false;
    const QString& primary = preferredLanguages.first();
    logLine(u"Primary language: "_s + primary);
    // A case-sensitive substring match, so regional forms count too: "zh-Hant-HK" matches through
    // "zh-Hant", while "zh-Hans-CN" matches none of the three.
    return primary.contains(u"zh-Hant"_s) || primary.contains(u"zh-TW"_s) || primary.contains(u"zh-HK"_s);
}

ChineseScript detectChineseScript(const QString& text, const DominantLanguageRecognizer& recognizer) {
    const std::optional<QString> identifier = recognizer.dominantLanguage(text);
    if (!identifier)
        return ChineseScript::notChinese;
    // Underscores are accepted as separators: "zh_Hant_TW" and "zh-Hant-TW" both give "zh",
    // "Hant", "TW". Splitting an empty identifier still yields one empty piece, so first() below
    // is valid.
    const QStringList subtags = QString(*identifier).replace(u'_', u'-').split(u'-');
    if (subtags.first().compare(u"zh"_s, Qt::CaseInsensitive) != 0)
        return ChineseScript::notChinese;
    // The script is the four-letter subtag after the language, when there is one.
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        // The letter test keeps a four-character subtag that begins with a digit, such as "1996",
        // from being read as a script.
        if (subtags[i].size() == 4 && subtags[i].front().isLetter())
            return subtags[i].compare(u"Hant"_s, Qt::CaseInsensitive) == 0 ? ChineseScript::traditional
                                                                         : ChineseScript::simplified;
    }
    // An identifier without a script subtag, such as a bare "zh", counts as simplified.
    return ChineseScript::simplified;
}

ChineseScriptConversion convertChineseScript(const QString& text, const QString& timestampedText,
                                             TranscriptionLanguage selected, bool systemIsTraditional,
                                             const DominantLanguageRecognizer& recognizer) {
    // Only the plain text is examined, and the timestamped form follows its verdict. Which Chinese
    // script was detected plays no part in the choice below.
    if (detectChineseScript(text, recognizer) == ChineseScript::notChinese)
        return {text, timestampedText};
    const bool toTraditional = selected == TranscriptionLanguage::traditionalChinese ||
                               selected == TranscriptionLanguage::cantonese ||
                               (selected == TranscriptionLanguage::automatic && systemIsTraditional);
    logLine(u"Text contains Chinese, converting to %1 Chinese"_s.arg(toTraditional ? u"Traditional"_s
                                                                                    : u"Simplified"_s));
    logLine(u"Decision factors: System language is %1 Chinese, Selected language is %2"_s
                .arg(systemIsTraditional ? u"Traditional"_s : u"not Traditional"_s,
                     transcriptionLanguageNativeName(selected)));
    const QStringView configuration = toTraditional ? u"s2tw" : u"t2s";
    const auto convert = [configuration](const QString& original) {
        const std::shared_ptr<const ChineseScriptConverter> converter = ChineseScriptConverter::shared(configuration);
        // A null converter or an empty text gives the original back, so a configuration that fails
        // to load never costs the caller its transcript.
        return converter && !original.isEmpty() ? converter->convert(original) : original;
    };
    return {convert(text), convert(timestampedText)};
}
