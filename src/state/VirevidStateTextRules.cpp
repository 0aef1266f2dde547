// Small rules on transcript text and languages that transcription, voice
// typing, import and start-up ask the app-wide state. GUI thread only.
#include "state/VirevidState.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "text/StatusPlaceholderTexts.h"
#include "library/status/StatusTexts.h"
#include "recognition/catalog/ASRBackend.h"
#include "text/DominantLanguageRecognizer.h"
#include "text/SpokenPunctuation.h"
#include "text/SpokenPunctuationApplier.h"

using namespace Qt::Literals::StringLiterals;

// Returns either the rewritten text or the input unchanged. The rules are chosen by the interface
// language, not by the language that was dictated.
QString VirevidState::applySpokenPunctuationIfEnabled(const QString& text, bool enabled) const {
    if (!enabled)
        return text;
    const QString language = SpokenPunctuation::interfaceLanguageCode(
        applicationPreferredLocalizations ? applicationPreferredLocalizations() : QStringList());
    const QString result = m_services.spokenPunctuation.apply(text, language);
    // An empty result falls back to the input, so a dictation is not lost here; an unchanged one
    // returns early and leaves no log line.
    if (result.isEmpty() || result == text)
        return text;
    // Only the character counts are logged, never the dictated text.
    logLine(u"VoiceTyping", u"spoken punctuation applied (%1 \u2192 %2 characters)"_s.arg(
                                userPerceivedCharacterCount(text))
                                .arg(userPerceivedCharacterCount(result)));
    return result;
}

// Reads the script from the recogniser's language tag instead of inspecting characters.
VirevidState::ChineseScript VirevidState::chineseScriptOfText(const QString& text) const {
    const std::optional<QString> identifier = m_services.languageRecognizer.dominantLanguage(text);
    if (!identifier)
        return ChineseScript::notChinese;
    // Both separators are accepted: "zh_Hant_TW" becomes zh, Hant, TW and gives traditional.
    const QStringList subtags = QString(*identifier).replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
    if (subtags.isEmpty() || subtags.first().compare(u"zh"_s, Qt::CaseInsensitive) != 0)
        return ChineseScript::notChinese;
    // The script is the four-letter subtag after the language, when there is one.
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        // The letter test keeps a four-character subtag that starts with a digit from passing as a
        // script. Any script other than Hant counts as simplified, as does a tag without one.
        if (subtags.at(i).size() == 4 && subtags.at(i).at(0).isLetter())
            return subtags.at(i).compare(u"Hant"_s, Qt::CaseInsensitive) == 0 ? ChineseScript::traditional
                                                                             : ChineseScript::simplified;
    }
    return ChineseScript::simplified;
}

bool VirevidState::isSystemLanguageParakeetCompatible() const {
    const QStringList preferred = systemPreferredLanguages ? systemPreferredLanguages() : QStringList();
    const std::optional<TranscriptionLanguage> language =
        transcriptionLanguageFromSystemPreferredLanguage(preferred.value(0));
    // An unknown or automatic language counts as compatible, so only a definite language outside
    // the set gives false.
    if (!language || *language == TranscriptionLanguage::automatic)
        return true;
    return isInParakeetLanguageSet(*language);
}

// Compares the whole text exactly, so a transcript that merely contains a placeholder does not
// match.
bool VirevidState::isStatusPlaceholderText(const QString& text) {
    return text == StatusTexts::kDownloadingFromCloud.text() || transcribingPlaceholderTexts().contains(text) ||
           loadingModelPlaceholderTexts().contains(text) || processingAudioPlaceholderTexts().contains(text) ||
           extractingAudioPlaceholderTexts().contains(text) || text == u"Loading model...";
}
