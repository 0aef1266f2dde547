#pragma once

#include "core/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

class Announcer;
class QObject;

// When a video player's control bar shows: any sign of the user brings it
// up, and it hides a while after the last one, but only while the video
// plays, the pointer is off the bar, no menu is open and no screen reader
// runs. At most one hide is pending; every reveal, reschedule and the
// player's disappearance replace or drop it. GUI thread.
class VideoControlsVisibility {
public:
    static constexpr std::chrono::milliseconds kHideDelay{2500};
    static constexpr std::chrono::milliseconds kPointerLeftHideDelay{600};

    VideoControlsVisibility(TimerSource& timers, QObject* context, const Announcer* announcer,
                            std::function<bool()> isActivelyPlaying, std::function<void()> onVisibleChanged);
    ~VideoControlsVisibility();
    VideoControlsVisibility(const VideoControlsVisibility&) = delete;
    VideoControlsVisibility& operator=(const VideoControlsVisibility&) = delete;

    bool areControlsVisible() const { return m_visible; }
    bool isPointerOverControls() const { return m_pointerOverControls; }
    bool isMenuTracking() const { return m_menuTracking; }
    bool hasPendingHide() const { return m_hide != nullptr; }

    void revealControls();
    void scheduleControlsHide(std::chrono::milliseconds delay);

    // The pointer moving over the picture (inline) or the screen (full
    // screen), and leaving it.
    void pointerMovedInside();
    void pointerLeft();
    void pointerOverControlsChanged(bool over);
    void menuTrackingBegan();
    void menuTrackingEnded();
    void disappeared();

private:
    void setVisible(bool visible);
    bool screenReaderRunning() const;

    TimerSource& m_timers;
    QObject* m_context;
    const Announcer* m_announcer;
    std::function<bool()> m_isActivelyPlaying;
    std::function<void()> m_onVisibleChanged;
    bool m_visible = true;
    bool m_pointerOverControls = false;
    bool m_menuTracking = false;
    std::unique_ptr<TimerSource::Timer> m_hide;
};
