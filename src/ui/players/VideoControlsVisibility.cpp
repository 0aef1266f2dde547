/*
 * Decides when the controls hide by means of one single-shot timer. Signs of the user restart it,
 * with a shorter delay when the pointer leaves the picture, and the reasons to stay are examined
 * only when it fires. If one of them holds then, no new timer is set, so a later event has to
 * schedule the next hide.
 */
#include "ui/players/VideoControlsVisibility.h"

#include "platform/accessibility/Announcer.h"

VideoControlsVisibility::VideoControlsVisibility(TimerSource& timers, QObject* context, const Announcer* announcer,
                                                 std::function<bool()> isActivelyPlaying,
                                                 std::function<void()> onVisibleChanged)
    : m_timers(timers), m_context(context), m_announcer(announcer), m_isActivelyPlaying(std::move(isActivelyPlaying)),
      m_onVisibleChanged(std::move(onVisibleChanged)) {}

VideoControlsVisibility::~VideoControlsVisibility() = default;

void VideoControlsVisibility::revealControls() {
    m_hide.reset();
    setVisible(true);
    scheduleControlsHide(kHideDelay);
}

void VideoControlsVisibility::scheduleControlsHide(std::chrono::milliseconds delay) {
    // Dropped before the screen reader check, so that a reader started since the last schedule
    // also cancels the hide already pending.
    m_hide.reset();
    // A screen reader's user finds the controls where they were for as long
    // as the reader runs.
    if (screenReaderRunning())
        return;
    m_hide = m_timers.singleShot(delay, m_context, [this] {
        m_hide.reset();
        if (m_isActivelyPlaying() && !m_pointerOverControls && !m_menuTracking)
            setVisible(false);
    });
}

void VideoControlsVisibility::pointerMovedInside() {
    revealControls();
}

void VideoControlsVisibility::pointerLeft() {
    scheduleControlsHide(kPointerLeftHideDelay);
}

void VideoControlsVisibility::pointerOverControlsChanged(bool over) {
    if (over == m_pointerOverControls)
        return;
    m_pointerOverControls = over;
    // Entering the bar leaves a pending hide running; when it fires it sees the flag and does
    // nothing. Leaving starts a full new delay.
    if (!over)
        scheduleControlsHide(kHideDelay);
}

void VideoControlsVisibility::menuTrackingBegan() {
    m_menuTracking = true;
}

void VideoControlsVisibility::menuTrackingEnded() {
    // The flag alone held the controls while the menu was open, so a fresh hide is needed now.
    m_menuTracking = false;
    scheduleControlsHide(kHideDelay);
}

void VideoControlsVisibility::disappeared() {
    // Visibility and the pointer and menu flags keep their values; only the pending hide goes.
    m_hide.reset();
}

void VideoControlsVisibility::setVisible(bool visible) {
    if (visible == m_visible)
        return;
    // Stored before the callback, which can then read the new state.
    m_visible = visible;
    if (m_onVisibleChanged)
        m_onVisibleChanged();
}

bool VideoControlsVisibility::screenReaderRunning() const {
    return m_announcer && m_announcer->isScreenReaderRunning();
}
