/*
 * Holds the two clipped texts and the active flag, and changes them through setters that skip
 * equal values. Listeners can see the order of the steps: update raises the flag before it sets
 * the texts, and clear empties the texts before it lowers the flag.
 */
#include "voicetyping/VoiceTypingLiveText.h"

#include "voicetyping/LivePreviewTextRules.h"

VoiceTypingLiveText::VoiceTypingLiveText(QObject* parent) : QObject(parent) {}

void VoiceTypingLiveText::update(const QString& confirmed, const QString& tentative) {
    const QString clippedConfirmed = clipLiveTextTail(confirmed, kConfirmedLimit);
    const QString clippedTentative = clipLiveTextTail(tentative, kTentativeLimit);
    if (!m_isActive) {
        if (clippedConfirmed.isEmpty() && clippedTentative.isEmpty())
            return;
        setActive(true);
    }
    setConfirmed(clippedConfirmed);
    setTentative(clippedTentative);
}

void VoiceTypingLiveText::clear() {
    setConfirmed({});
    setTentative({});
    setActive(false);
}

void VoiceTypingLiveText::setConfirmed(const QString& text) {
    if (m_confirmed == text)
        return;
    // Stored before the signal, so a listener that reads the property back gets the new text.
    m_confirmed = text;
    Q_EMIT confirmedChanged();
}

void VoiceTypingLiveText::setTentative(const QString& text) {
    if (m_tentative == text)
        return;
    m_tentative = text;
    Q_EMIT tentativeChanged();
}

void VoiceTypingLiveText::setActive(bool active) {
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}
