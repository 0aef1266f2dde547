#include "platform/media/QtVideoPlayback.h"

#include "core/Log.h"
#include "platform/media/MediaPlayerStallWatch.h"
#include "platform/media/SoundOutputCheck.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pictures decoded before a seek may still be on their way to the sink; one
// further than this past the target is such a stale picture.
constexpr qint64 kStalePictureMicroseconds = 1'000'000;
// Paused, Qt 6.4's FFmpeg backend reads about a second ahead; once it has
// read to the end of the file, paused seeks bring no picture any more until
// the file is opened again. A margin over that second.
constexpr double kReadAheadSeconds = 1.5;
// Where the backend's position stops once the sound has ended: a little
// short of the sound's end. A sound ending this much before the picture
// ends first.
constexpr double kSoundEndMarginSeconds = 0.5;

} // namespace

QtVideoPlayback::QtVideoPlayback(TimerSource& timers)
    : m_timers(timers), m_output(std::make_unique<QAudioOutput>()), m_sink(std::make_unique<QVideoSink>()),
      m_player(std::make_unique<QMediaPlayer>()),
      m_stallWatch(std::make_unique<MediaPlayerStallWatch>(*m_player, m_timers, this, u"VideoPlayback"_s)) {
    m_player->setAudioOutput(m_output.get());
    m_player->setVideoSink(m_sink.get());
    // The backend hands pictures to the sink on its own thread; queued, they
    // are looked at here, after the seek that may wait for them was noted.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { pictureArrived(frame); }, Qt::QueuedConnection);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
            endSeek(false);
            return;
        }
        if (status == QMediaPlayer::EndOfMedia)
            reachEnd();
    });
}

QtVideoPlayback::~QtVideoPlayback() {
    // The media player reports state changes while it is torn down; none
    // may reach this half-destroyed object. A pending seek's owner is going
    // too, so its completion is dropped unheard.
    disconnect(m_player.get(), nullptr, this, nullptr);
    disconnect(m_sink.get(), nullptr, this, nullptr);
    m_seekCompletion = nullptr;
    m_seekBound.reset();
    m_soundEndWatch.reset();
    m_stallWatch.reset();
    m_player.reset();
}

void QtVideoPlayback::setSource(const QUrl& url) {
    cancelPendingSeeks();
    m_source = url;
    if (!url.isEmpty()) {
        reload();
        return;
    }
    m_stallWatch->stop();
    m_soundEndWatch.reset();
    m_readNearEnd = false;
    m_atSoundEnd = false;
    m_player->setSource(QUrl());
}

void QtVideoPlayback::reload() {
    m_stallWatch->stop();
    m_soundEndWatch.reset();
    m_readNearEnd = false;
    m_atSoundEnd = false;
    // Setting the source it already has does nothing in Qt 6.4, and the
    // backend restarts a file that played to its end only every other time;
    // the file opened afresh always plays.
    m_player->setSource(QUrl());
    m_player->setSource(m_source);
    // Held paused, the backend shows the first picture and brings the
    // picture of each seek; stopped, it shows nothing.
    m_player->pause();
}

bool QtVideoPlayback::playAtRate(double rate) {
    if (m_source.isEmpty())
        return true;
    if (m_player->playbackState() != QMediaPlayer::PlayingState && !prepareSoundOutput(*m_output)) {
        logLine(u"VideoPlayback", u"not started: no sound output"_s);
        return false;
    }
    if (isAtEnd())
        reload();
    if (std::isfinite(rate) && rate > 0)
        m_player->setPlaybackRate(rate);
    m_player->play();
    if (std::isfinite(m_soundEnd) && !m_soundEndWatch) {
        m_watchedPosition = -1;
        m_stillChecks = 0;
        m_soundEndWatch = m_timers.repeating(kSoundEndCheckInterval, this, [this] { checkSoundEnd(); });
    }
    return true;
}

void QtVideoPlayback::pause() {
    if (!m_source.isEmpty())
        m_player->pause();
}

void QtVideoPlayback::stop() {
    cancelPendingSeeks();
    if (!m_source.isEmpty())
        reload();
}

void QtVideoPlayback::seek(double seconds, SeekCompletion completion) {
    cancelPendingSeeks();
    if (m_source.isEmpty() || !std::isfinite(seconds)) {
        if (completion)
            completion(false);
        return;
    }
    const qint64 target = std::llround(std::max(seconds, 0.0) * 1000.0);
    if (isAtEnd() || (m_readNearEnd && m_player->playbackState() != QMediaPlayer::PlayingState))
        reload();
    // Noted before the player moves, so that no picture of the target can
    // come before it.
    m_seekPending = true;
    m_seekTargetMicroseconds = target * 1000;
    m_seekCompletion = std::move(completion);
    m_seekBound = m_timers.singleShot(kSeekBound, this, [this] { endSeek(false); });
    m_player->setPosition(target);
    noteReadUpTo(double(target) / 1000.0);
    m_stallWatch->seekIssued(target);
}

void QtVideoPlayback::cancelPendingSeeks() {
    endSeek(false);
}

void QtVideoPlayback::endSeek(bool finished) {
    if (!m_seekPending)
        return;
    m_seekPending = false;
    m_seekBound.reset();
    const SeekCompletion completion = std::move(m_seekCompletion);
    m_seekCompletion = nullptr;
    if (completion)
        completion(finished);
}

void QtVideoPlayback::pictureArrived(const QVideoFrame& frame) {
    // Clearing the source hands the sink an empty picture.
    if (!frame.isValid() || frame.startTime() < 0)
        return;
    const qint64 start = frame.startTime();
    const qint64 end = frame.endTime() > start ? frame.endTime() : start + 1;
    noteReadUpTo(double(end) / 1e6);
    if (!m_seekPending || start >= m_seekTargetMicroseconds + kStalePictureMicroseconds)
        return;
    // The last picture stands for every target past it.
    const qint64 duration = m_player->duration() * 1000;
    if (end > m_seekTargetMicroseconds || (duration > 0 && end >= duration))
        endSeek(true);
}

void QtVideoPlayback::reachEnd() {
    m_stallWatch->stop();
    m_soundEndWatch.reset();
    m_readNearEnd = true;
    // A seek that ran into the end has arrived where it could.
    endSeek(true);
    if (m_onEnd) {
        // A copy: the callback may replace itself.
        const std::function<void()> onEnd = m_onEnd;
        onEnd();
    }
}

bool QtVideoPlayback::soundEndsFirst() const {
    const double end = duration();
    return std::isfinite(m_soundEnd) && std::isfinite(end) && m_soundEnd < end - kSoundEndMarginSeconds;
}

// Past a shorter sound's end the backend's position stands still while it
// reports playing: held there long enough, the playback has ended.
void QtVideoPlayback::checkSoundEnd() {
    if (m_player->playbackState() != QMediaPlayer::PlayingState || m_seekPending || !soundEndsFirst()) {
        m_watchedPosition = -1;
        m_stillChecks = 0;
        return;
    }
    const qint64 position = m_player->position();
    if (double(position) / 1000.0 < m_soundEnd - kSoundEndMarginSeconds || position != m_watchedPosition) {
        m_watchedPosition = position;
        m_stillChecks = 0;
        return;
    }
    if (++m_stillChecks < kSoundEndStillChecks)
        return;
    m_atSoundEnd = true;
    m_player->pause();
    reachEnd();
}

void QtVideoPlayback::noteReadUpTo(double seconds) {
    const double end = duration();
    if (std::isfinite(end) && seconds >= end - kReadAheadSeconds)
        m_readNearEnd = true;
}

double QtVideoPlayback::position() const {
    if (m_source.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    return double(m_player->position()) / 1000.0;
}

double QtVideoPlayback::duration() const {
    const qint64 milliseconds = m_player->duration();
    if (m_source.isEmpty() || milliseconds <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(milliseconds) / 1000.0;
}

double QtVideoPlayback::rate() const {
    return m_player->playbackRate();
}

VideoPlayback::State QtVideoPlayback::state() const {
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState: return State::playing;
    case QMediaPlayer::PausedState: return State::paused;
    case QMediaPlayer::StoppedState: return State::stopped;
    }
    return State::stopped;
}

bool QtVideoPlayback::isAtEnd() const {
    return !m_source.isEmpty() && (m_atSoundEnd || m_player->mediaStatus() == QMediaPlayer::EndOfMedia);
}

std::unique_ptr<VideoPlayback> QtVideoPlaybackFactory::create() {
    return std::make_unique<QtVideoPlayback>(m_timers);
}
