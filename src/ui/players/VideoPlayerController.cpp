/*
 * Drives one playback and publishes its state through setters that signal only on a change. load
 * installs the end callback and a polling timer; play and pause set the flags, and every actual
 * start goes through startPlayback. Each seek gets a number, and its completion is queued back to
 * the application's thread, where seekCompleted drops outdated ones, publishes the position and
 * performs a start that play had put off. Polling is silent during a seek, so the next time
 * published comes from its completion.
 */
#include "ui/players/VideoPlayerController.h"

#include "library/record/MessageAudioReferences.h"
#include "platform/media/VideoPlayback.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

VideoPlayerController::VideoPlayerController(VideoPlaybackFactory& players, TimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers), m_playback(players.create()) {}

VideoPlayerController::~VideoPlayerController() {
    removeTimeObserver();
    removeEndObserver();
}

QVideoSink* VideoPlayerController::videoSink() const {
    return m_playback->videoSink();
}

void VideoPlayerController::load(const QUrl& url) {
    // Addresses are compared in standardized form. A playback with an empty source is loaded again
    // even for the same address.
    if (m_currentURL && standardizedFileURL(*m_currentURL) == standardizedFileURL(url)
        && !m_playback->source().isEmpty())
        return;
    // The old callback goes before the source changes and the new one is set afterwards, so an end
    // reported in between does not touch the state.
    removeTimeObserver();
    removeEndObserver();
    m_currentURL = url;
    setCurrentTime(0);
    setPlaying(false);
    setPaused(false);
    // A start still waiting for a seek in the previous file must not start this one.
    m_resumeAfterSeek = false;
    m_playback->setSource(url);
    // The playback is ours and dies with us, so it never calls a controller
    // that is gone.
    m_playback->setOnEnd([this] {
        setPlaying(false);
        setPaused(false);
    });
    m_timeObserver = m_timers.repeating(kTimeObserverInterval, this, [this] { observeTime(); });
}

void VideoPlayerController::togglePlayPause() {
    if (m_isPlaying && !m_isPaused)
        pause();
    else
        play();
}

void VideoPlayerController::play() {
    // Set before playback begins, because seekCompleted resumes only while these flags read
    // playing. startPlayback takes them back if the start fails.
    setPlaying(true);
    setPaused(false);
    // With a duration of 10, a position of 9.96 counts as the end. The duration must be above 0,
    // or position 0 of a video whose length is unknown would count too.
    const double position = m_playback->position();
    const double duration = m_playback->duration();
    // The reported end counts as the end: there the position reads a little
    // short of the duration or past it.
    const bool atEnd = m_playback->isAtEnd()
                       || (std::isfinite(position) && std::isfinite(duration) && duration > 0
                           && position >= duration - kEndTolerance);
    if (atEnd) {
        // seekCompleted does the start once the seek has finished; until then nothing plays,
        // though the flags already say so.
        m_resumeAfterSeek = true;
        seek(0);
        return;
    }
    startPlayback();
}

void VideoPlayerController::startPlayback() {
    if (m_playback->playAtRate(m_playbackRate))
        return;
    // The flags are reset before the signal, so its handlers find the player stopped.
    setPlaying(false);
    setPaused(false);
    Q_EMIT playbackFailed();
}

void VideoPlayerController::pause() {
    m_playback->pause();
    // A player that was never started does not become paused. Pausing while a start waits for its
    // seek also keeps seekCompleted from starting.
    if (m_isPlaying)
        setPaused(true);
}

void VideoPlayerController::setPlaybackRate(float rate) {
    if (rate != m_playbackRate) {
        m_playbackRate = rate;
        Q_EMIT playbackRateChanged();
    }
    // Runs even when the rate is unchanged. A paused player is left alone, since starting it would
    // resume it.
    if (m_isPlaying && !m_isPaused)
        startPlayback();
}

void VideoPlayerController::seek(double seconds, std::function<void()> completion) {
    // Should cancelling complete an earlier seek, that completion is queued and runs after the
    // counter has moved on, so it is ignored.
    m_playback->cancelPendingSeeks();
    const int number = ++m_seekCounter;
    setSeeking(true);
    // Copied on whatever thread completes the seek: a shared pointer and a
    // weak pointer are safe to copy there, the caller's callback is not
    // touched until it is back on this thread.
    auto shared = std::make_shared<const std::function<void()>>(std::move(completion));
    QPointer<VideoPlayerController> self(this);
    m_playback->seek(seconds, [self, number, shared](bool finished) {
        // Posted to the application object because this controller may be gone by then; the weak
        // pointer is tested only on the receiving thread. Queuing also means that seekCompleted
        // never runs inside seek, even if the playback completes at once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, number, finished, shared] {
                if (self)
                    self->seekCompleted(number, finished, *shared);
            },
            Qt::QueuedConnection);
    });
}

void VideoPlayerController::seekCompleted(int number, bool finished, const std::function<void()>& completion) {
    // A later seek was issued: it alone clears the flag and publishes.
    if (number != m_seekCounter)
        return;
    setSeeking(false);
    // Taken and cleared in one step, so the wait is used up by this seek whatever its outcome.
    const bool resume = std::exchange(m_resumeAfterSeek, false);
    const double seconds = m_playback->position();
    // Published for an unfinished seek as well, since the playback's real position is what views
    // should show.
    if (std::isfinite(seconds))
        publishTime(seconds);
    if (!finished)
        return;
    if (completion)
        completion();
    // The flags are read after the completion, so a pause or unload made there prevents the start.
    if (resume && m_isPlaying && !m_isPaused)
        startPlayback();
}

void VideoPlayerController::skip(double offset, double duration) {
    // An unknown duration sets no upper limit. With a duration of 60, skipping 15 from 58 lands on
    // 60; skipping -5 from 3 lands on 0.
    const double upper = std::isfinite(duration) && duration > 0 ? duration : std::numeric_limits<double>::max();
    double target = m_currentTime + offset;
    // Also catches a target that is not a number.
    if (!(target >= 0))
        target = 0;
    seek(std::min(target, upper));
}

void VideoPlayerController::unload() {
    removeTimeObserver();
    removeEndObserver();
    m_playback->pause();
    m_playback->setSource(QUrl());
    m_currentURL.reset();
    setCurrentTime(0);
    setPlaying(false);
    setPaused(false);
    setSeeking(false);
    m_resumeAfterSeek = false;
}

void VideoPlayerController::setSoundEnd(double seconds) {
    m_playback->setSoundEnd(seconds);
}

void VideoPlayerController::removeTimeObserver() {
    m_timeObserver.reset();
}

void VideoPlayerController::removeEndObserver() {
    m_playback->setOnEnd(nullptr);
}

void VideoPlayerController::observeTime() {
    // The playback may still report the place it is leaving, which would make the published time
    // jump back.
    if (m_isSeeking)
        return;
    const double seconds = m_playback->position();
    // A position that stands still (paused, stalled, at the end) is not
    // published again.
    if (!std::isfinite(seconds) || seconds == m_currentTime)
        return;
    publishTime(seconds);
}

void VideoPlayerController::publishTime(double seconds) {
    // Set before the callback, so currentTime() already agrees with the value it receives.
    setCurrentTime(seconds);
    if (onTimeUpdate) {
        // A copy: the callback may clear or replace itself.
        const std::function<void(double)> callback = onTimeUpdate;
        callback(seconds);
    }
}

void VideoPlayerController::setShowsSubtitles(bool shows) {
    if (shows == m_showsSubtitles)
        return;
    m_showsSubtitles = shows;
    Q_EMIT showsSubtitlesChanged();
}

void VideoPlayerController::setCurrentTime(double seconds) {
    if (seconds == m_currentTime)
        return;
    // Stored before the signal, so a handler reading the property sees the new value; the other
    // setters keep the same order.
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void VideoPlayerController::setPlaying(bool playing) {
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void VideoPlayerController::setPaused(bool paused) {
    if (paused == m_isPaused)
        return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged();
}

void VideoPlayerController::setSeeking(bool seeking) {
    // A seek issued while another is in flight stops here and causes no second signal.
    if (seeking == m_isSeeking)
        return;
    m_isSeeking = seeking;
    Q_EMIT isSeekingChanged();
}
