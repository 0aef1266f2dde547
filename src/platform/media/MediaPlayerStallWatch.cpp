/*
 * Watches a media player on a repeating timer and gets it going again when it ignores a seek or
 * stands still while playing. A seek or a start arms the timer; each check first repeats a seek
 * that has not taken, then compares the position with the one seen last. Enough equal positions in
 * a row lead to a pause and play. A pause ends the watch at once, or after the pending seek is
 * settled.
 */
#include "platform/media/MediaPlayerStallWatch.h"

#include "core/Log.h"

#include <QMediaPlayer>

#include <chrono>
#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// A rendering stall shows as a position that stands still for half a
// second; a seek the backend dropped is tried again at each check.
constexpr std::chrono::milliseconds kStallCheckInterval(50);
constexpr int kStillChecksBeforeKick = 10;
constexpr qint64 kSeekToleranceMilliseconds = 50;
constexpr int kSeekAttempts = 10;
// Closer to the end than this a player may stand still with reason.
constexpr double kEndMarginSeconds = 0.1;

} // namespace

MediaPlayerStallWatch::MediaPlayerStallWatch(QMediaPlayer& player, TimerSource& timers, QObject* context,
                                             QString logTag)
    : m_player(player), m_timers(timers), m_context(context), m_logTag(std::move(logTag)) {}

MediaPlayerStallWatch::~MediaPlayerStallWatch() = default;

void MediaPlayerStallWatch::seekIssued(qint64 targetMilliseconds) {
    m_pendingSeek.reset();
    m_seekAttemptsLeft = 0;
    // A player already within 50 ms of the target needs no repeat, but the watch for a stall still
    // starts.
    if (std::llabs(m_player.position() - targetMilliseconds) > kSeekToleranceMilliseconds) {
        m_pendingSeek = targetMilliseconds;
        m_seekAttemptsLeft = kSeekAttempts;
    }
    m_afterSeek = true;
    watch();
}

void MediaPlayerStallWatch::playStarted() {
    m_endOnceSeekApplied = false;
    // Playing again revokes a pause that was waiting for the seek, so the watch outlives it.
    if (m_timer)
        return;
    m_afterSeek = false;
    watch();
}

void MediaPlayerStallWatch::paused() {
    if (m_pendingSeek)
        m_endOnceSeekApplied = true;
    else
        stop();
}

void MediaPlayerStallWatch::watch() {
    m_endOnceSeekApplied = false;
    // No position matches -1, so the first check only records one; ten equal checks after it bring
    // the restart, about 550 ms in.
    m_watchedPosition = -1;
    m_stillChecks = 0;
    m_timer = m_timers.repeating(kStallCheckInterval, m_context, [this] { check(); });
}

void MediaPlayerStallWatch::stop() {
    m_timer.reset();
    m_pendingSeek.reset();
}

double MediaPlayerStallWatch::endSeconds() const {
    if (std::isfinite(m_endSeconds))
        return m_endSeconds;
    const qint64 duration = m_player.duration();
    return duration > 0 ? double(duration) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
}

void MediaPlayerStallWatch::check() {
    if (m_pendingSeek) {
        m_player.setPosition(*m_pendingSeek);
        // The count drops only while the position is still off; after ten failed tries the seek is
        // given up.
        if (std::llabs(m_player.position() - *m_pendingSeek) <= kSeekToleranceMilliseconds || --m_seekAttemptsLeft <= 0)
            m_pendingSeek.reset();
        if (!m_pendingSeek && m_endOnceSeekApplied) {
            stop();
            return;
        }
    }
    // Paused, still loading or at its very end, a player stands still for
    // good reasons.
    const qint64 position = m_player.position();
    const QMediaPlayer::MediaStatus status = m_player.mediaStatus();
    const double end = endSeconds();
    const bool shouldMove = m_player.playbackState() == QMediaPlayer::PlayingState
                            && status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::EndOfMedia
                            && status != QMediaPlayer::InvalidMedia && status != QMediaPlayer::NoMedia
                            && !(std::isfinite(end) && double(position) / 1000.0 >= end - kEndMarginSeconds);
    if (!shouldMove || position != m_watchedPosition) {
        m_watchedPosition = position;
        m_stillChecks = 0;
        return;
    }
    if (++m_stillChecks < kStillChecksBeforeKick)
        return;
    m_stillChecks = 0;
    logLine(m_logTag, m_afterSeek ? u"restarted stalled rendering after a seek"_s
                                  : u"restarted stalled rendering after a start"_s);
    // The player is called directly, not through paused(), so the watch runs on and can restart it
    // again after ten more still checks.
    m_player.pause();
    m_player.play();
}
