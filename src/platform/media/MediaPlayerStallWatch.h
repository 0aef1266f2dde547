#pragma once

#include "core/Clock.h"

#include <QString>

#include <limits>
#include <memory>
#include <optional>

class QMediaPlayer;
class QObject;

// Qt 6.4's FFmpeg backend, after a seek, at times drops the seek (right
// after a resume); after a seek, and now and then a fraction of a second
// into a fresh start on a busy machine, it stops rendering while it still
// reports playing and never reaches the end (a seek back once playback came
// near the end does so every time). From a start or a seek until a pause or
// stop(), this watch applies a dropped seek again and sets a stalled
// rendering going with a pause and play. GUI thread, on the timers of the
// player's owner.
class MediaPlayerStallWatch {
public:
    // `context` owns the player; `logTag` tags the line of a restart.
    MediaPlayerStallWatch(QMediaPlayer& player, TimerSource& timers, QObject* context, QString logTag);
    ~MediaPlayerStallWatch();

    MediaPlayerStallWatch(const MediaPlayerStallWatch&) = delete;
    MediaPlayerStallWatch& operator=(const MediaPlayerStallWatch&) = delete;

    // Seconds where the media ends, where a player rightly stands still;
    // NaN takes the player's own duration.
    void setEndSeconds(double seconds) { m_endSeconds = seconds; }
    // The player was just started or resumed; a watch already running (a
    // seek not yet applied) goes on as it is.
    void playStarted();
    // The player was just sent to `targetMilliseconds`.
    void seekIssued(qint64 targetMilliseconds);
    // The player was just paused: a paused player stands still with reason,
    // so the watch ends, once a seek it still applies has taken.
    void paused();
    void stop();
    bool isWatching() const { return m_timer != nullptr; }

private:
    void watch();
    void check();
    double endSeconds() const;

    QMediaPlayer& m_player;
    TimerSource& m_timers;
    QObject* m_context;
    QString m_logTag;
    double m_endSeconds = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<TimerSource::Timer> m_timer;
    std::optional<qint64> m_pendingSeek;
    int m_seekAttemptsLeft = 0;
    qint64 m_watchedPosition = -1;
    int m_stillChecks = 0;
    // Which of the two started the watch, for the log.
    bool m_afterSeek = false;
    // A pause came while a seek was still being applied.
    bool m_endOnceSeekApplied = false;
};
