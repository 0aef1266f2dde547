#pragma once

#include "core/Clock.h"
#include "ui/detail/SpeakerProgressText.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// When the speaker toolbar label may show the phrase of a preparation or an
// identification: half a second after a phrase first became present, so a
// phase that ends sooner shows the ring alone and nothing flickers. Moving
// between preparation and identification does not start the wait again; once
// a download's or an unpacking's phrase has shown, later phases show theirs
// at once. The wait runs on the injected timers; GUI thread.
class SpeakerProgressReveal final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRevealDelay{500};

    explicit SpeakerProgressReveal(TimerSource& timers, QObject* parent = nullptr);
    ~SpeakerProgressReveal() override;

    // The label came into view with this phase (or none).
    void appear(const std::optional<SpeakerProgressText>& text);
    // The label left the view: a pending wait is dropped.
    void disappear();
    // The phase changed. Before the label first appears only the value is
    // kept, as the phase it appears with.
    void setText(const std::optional<SpeakerProgressText>& text);

    const std::optional<SpeakerProgressText>& text() const { return m_text; }
    bool isRevealed() const { return m_revealed; }
    bool isWaiting() const { return m_wait != nullptr; }

Q_SIGNALS:
    void revealedChanged();

private:
    // Runs when the label appears and whenever the phrase comes or goes.
    void startPresenceRun();
    void setRevealed(bool revealed);

    TimerSource& m_timers;
    std::optional<SpeakerProgressText> m_text;
    bool m_appeared = false;
    bool m_revealed = false;
    std::unique_ptr<TimerSource::Timer> m_wait;
};
