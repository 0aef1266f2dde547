/*
 * Delays a phrase with one timer, held in m_wait while it runs; startPresenceRun replaces it
 * whenever the label appears or the phrase comes or goes.
 */
#include "ui/detail/SpeakerProgressReveal.h"

SpeakerProgressReveal::SpeakerProgressReveal(TimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers) {}

SpeakerProgressReveal::~SpeakerProgressReveal() = default;

void SpeakerProgressReveal::appear(const std::optional<SpeakerProgressText>& text) {
    m_text = text;
    m_appeared = true;
    startPresenceRun();
}

void SpeakerProgressReveal::disappear() {
    // m_revealed is left alone, so a phrase already revealed needs no new wait when the label
    // reappears.
    m_appeared = false;
    m_wait.reset();
}

void SpeakerProgressReveal::setText(const std::optional<SpeakerProgressText>& text) {
    if (text == m_text)
        return;
    const bool presenceChanged = text.has_value() != m_text.has_value();
    m_text = text;
    if (!m_appeared)
        return;
    // A wait still pending from an earlier phase may run on: when it fires, setRevealed ignores
    // the equal value and emits nothing.
    if (m_text && m_text->revealsAtOnce())
        setRevealed(true);
    if (presenceChanged)
        startPresenceRun();
}

void SpeakerProgressReveal::startPresenceRun() {
    m_wait.reset();
    if (!m_text) {
        setRevealed(false);
        return;
    }
    if (m_text->revealsAtOnce()) {
        setRevealed(true);
        return;
    }
    m_wait = m_timers.singleShot(kRevealDelay, this, [this] {
        m_wait.reset();
        setRevealed(true);
    });
}

void SpeakerProgressReveal::setRevealed(bool revealed) {
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    Q_EMIT revealedChanged();
}
