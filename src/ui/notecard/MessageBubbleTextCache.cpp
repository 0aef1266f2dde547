/*
 * Answers three questions about a note's text from one-entry memos, computing only when the text
 * differs from the last one asked about. Each memo has its own key, so asking one question does
 * not disturb another's answer.
 */
#include "ui/notecard/MessageBubbleTextCache.h"

#include "core/GraphemeClusters.h"
#include "text/TranscriptPlainText.h"
#include "ui/detail/paragraphs/TranscriptParagraphSplit.h"

namespace {

constexpr qsizetype kLongTextLineLimit = 25;
constexpr qsizetype kLongTextCharacterLimit = 1000;

bool computeIsLongText(const QString& text) {
    // 25 line feeds make 26 lines and so a long text; 24 make 25, which is still within the limit.
    if (text.count(u'\n') + 1 > kLongTextLineLimit)
        return true;
    // A character takes at least one code unit, so a text this short cannot
    // hold too many and its characters need not be found.
    if (text.size() <= kLongTextCharacterLimit)
        return false;
    // There is one boundary more than there are characters, so 1001 boundaries mean 1000
    // characters, which is still within the limit.
    return graphemeClusterBoundaries(text).size() - 1 > kLongTextCharacterLimit;
}

} // namespace

bool MessageBubbleTextCache::isLongText(const QString& text) {
    // An absent key matches no text, so an empty first text is computed too.
    if (m_longTextKey && *m_longTextKey == text)
        return m_longTextValue;
    ++m_computations.longText;
    m_longTextValue = computeIsLongText(text);
    m_longTextKey = text;
    return m_longTextValue;
}

QString MessageBubbleTextCache::meetingText(const QString& text) {
    if (m_meetingTextKey && *m_meetingTextKey == text)
        return m_meetingTextValue;
    ++m_computations.meetingText;
    m_meetingTextValue = plainTextFromTimestampedText(text);
    m_meetingTextKey = text;
    return m_meetingTextValue;
}

QString MessageBubbleTextCache::voiceOverTranslationText(const QString& text) {
    if (m_voiceOverTranslationKey && *m_voiceOverTranslationKey == text)
        return m_voiceOverTranslationValue;
    ++m_computations.voiceOverTranslation;
    m_voiceOverTranslationValue = splitTranscriptParagraphs(text).join(u'\n');
    m_voiceOverTranslationKey = text;
    return m_voiceOverTranslationValue;
}
