#include "audio/playback/QtAudioPlayer.h"

#include "core/Log.h"
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaPlayerStallWatch.h"
#include "platform/media/SoundOutputCheck.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A player this close to its end counts as at the end.
constexpr qint64 kEndToleranceMilliseconds = 50;

QString codeFor(QtAudioPlayerError::Kind kind) {
    switch (kind) {
    case QtAudioPlayerError::Kind::missingFile: return u"playback_file_missing"_s;
    case QtAudioPlayerError::Kind::unreadable: return u"playback_file_unreadable"_s;
    }
    return {};
}

QString userTextFor(QtAudioPlayerError::Kind kind) {
    switch (kind) {
    case QtAudioPlayerError::Kind::missingFile:
        return QCoreApplication::translate("AudioPlayer", "The audio file could not be found.");
    case QtAudioPlayerError::Kind::unreadable:
        return QCoreApplication::translate("AudioPlayer", "The audio file could not be opened.");
    }
    return {};
}

QString logDetailFor(QtAudioPlayerError::Kind kind, const std::exception_ptr& underlying) {
    QString detail = u"player not created code="_s + codeFor(kind);
    visitError(underlying, [&detail](const std::exception& error) {
        if (const auto* ours = dynamic_cast<const Error*>(&error))
            detail += u" cause="_s + ours->logDetail();
    });
    return detail;
}

QStringView errorKindName(QMediaPlayer::Error error) {
    switch (error) {
    case QMediaPlayer::NoError: return u"none";
    case QMediaPlayer::ResourceError: return u"resource";
    case QMediaPlayer::FormatError: return u"format";
    case QMediaPlayer::NetworkError: return u"network";
    case QMediaPlayer::AccessDeniedError: return u"access_denied";
    }
    return u"unknown";
}

// The container's duration, else the audio stream's length; NaN when the
// file declares neither.
double probedDuration(const MediaAudioReader& reader) {
    const double container = reader.containerDuration();
    if (std::isfinite(container) && container > 0)
        return container;
    const MediaAudioFormat format = reader.format();
    if (format.frameCount > 0 && std::isfinite(format.sampleRate) && format.sampleRate > 0)
        return double(format.frameCount) / format.sampleRate;
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

QtAudioPlayerError::QtAudioPlayerError(Kind kind, std::exception_ptr underlying)
    : Error(codeFor(kind), userTextFor(kind), logDetailFor(kind, underlying)), m_kind(kind) {
    setKindIndex(int(kind));
    setUnderlyingError(std::move(underlying));
}

QtAudioPlayer::QtAudioPlayer(QString path, double duration)
    : m_path(std::move(path)), m_duration(duration), m_output(std::make_unique<QAudioOutput>(this)),
      m_player(std::make_unique<QMediaPlayer>(this)),
      m_stallWatch(std::make_unique<MediaPlayerStallWatch>(*m_player, QtTimerSource::shared(), this, u"Playback"_s)) {
    m_player->setAudioOutput(m_output.get());
    m_stallWatch->setEndSeconds(m_duration);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            endPlayback(true);
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString&) { reportError(errorKindName(error)); });
    // Connected first: the FFmpeg backend of Qt 6.4 opens the file inside
    // setSource and reports a failure from there.
    m_player->setSource(QUrl::fromLocalFile(m_path));
}

QtAudioPlayer::~QtAudioPlayer() {
    // The media player reports state changes while it is torn down; none
    // may reach this half-destroyed object.
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_stallWatch.reset();
    m_player.reset();
    m_output.reset();
}

bool QtAudioPlayer::play() {
    // After a failed load Qt 6.4's FFmpeg backend clears the error on play()
    // and claims to play without ever reaching the end, so a player that
    // has reported an error is not started again.
    if (m_failed || m_player->source().isEmpty() || m_player->error() != QMediaPlayer::NoError
        || m_player->mediaStatus() == QMediaPlayer::InvalidMedia)
        return false;
    if (m_player->playbackState() != QMediaPlayer::PlayingState && !prepareSoundOutput(*m_output)) {
        logLine(u"Playback", u"not started: no sound output"_s);
        return false;
    }
    ++m_generation;
    m_playing = true;
    // Moved to its very end, Qt 6.4's FFmpeg backend at times never reports
    // the end of the media (and the stall watch rightly leaves a player at
    // its end alone): such a playback ends at once, queued. A player that
    // played to its end is restarted from the beginning by the backend.
    if (m_player->mediaStatus() != QMediaPlayer::EndOfMedia && std::isfinite(m_duration)
        && m_player->position() >= std::llround(m_duration * 1000.0) - kEndToleranceMilliseconds) {
        endPlayback(true);
        return true;
    }
    // Playing before the call, so that an end the backend reports inside
    // play() counts.
    m_player->play();
    if (m_failed || m_player->error() != QMediaPlayer::NoError
        || (m_playing && m_player->playbackState() != QMediaPlayer::PlayingState)) {
        // A start that failed reports no end either.
        ++m_generation;
        m_playing = false;
        m_player->stop();
        return false;
    }
    if (m_playing)
        m_stallWatch->playStarted();
    return true;
}

void QtAudioPlayer::pause() {
    // From the stopped state QMediaPlayer::pause() would load and hold the
    // file; a player that does not play has nothing to pause.
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
        m_stallWatch->paused();
    }
}

void QtAudioPlayer::stop() {
    ++m_generation;
    m_playing = false;
    m_stallWatch->stop();
    m_player->stop();
}

bool QtAudioPlayer::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

double QtAudioPlayer::currentTime() const {
    return double(m_player->position()) / 1000.0;
}

void QtAudioPlayer::setCurrentTime(double seconds) {
    if (!std::isfinite(seconds))
        return;
    const qint64 target = std::llround(std::max(seconds, 0.0) * 1000.0);
    m_player->setPosition(target);
    // Only a running playback can stall; one started later is watched from
    // its start. A paused one is watched only until the seek has taken.
    if (m_playing) {
        m_stallWatch->seekIssued(target);
        if (!isPlaying())
            m_stallWatch->paused();
    } else {
        m_stallWatch->stop();
    }
}

void QtAudioPlayer::setRate(double rate) {
    if (std::isfinite(rate) && rate > 0)
        m_player->setPlaybackRate(rate);
}

void QtAudioPlayer::reportError(QStringView kind) {
    // The backend's text may hold the file's path; the kind alone is logged.
    logLine(u"Playback", u"player error kind=%1"_s.arg(kind));
    m_failed = true;
    if (!m_playing)
        return;
    endPlayback(false);
    m_player->stop();
}

void QtAudioPlayer::endPlayback(bool successfully) {
    if (!m_playing)
        return;
    m_playing = false;
    m_stallWatch->stop();
    const quint64 generation = m_generation;
    // Queued on this object, so the callback never runs inside play() or a
    // signal of the media player, and is dropped with the player.
    QMetaObject::invokeMethod(
        this,
        [this, generation, successfully] {
            if (generation != m_generation || !m_onFinished)
                return;
            // A copy: the callback may replace the callback or destroy this player.
            const FinishCallback callback = m_onFinished;
            try {
                callback(successfully);
            } catch (const std::exception& error) {
                logLine(u"Playback", u"finish callback failed type="_s + dynamicTypeName(error));
            } catch (...) {
                logLine(u"Playback", u"finish callback failed type=unknown"_s);
            }
        },
        Qt::QueuedConnection);
}

QtAudioPlayerFactory::QtAudioPlayerFactory(MediaDecoder& media) : m_media(media) { pinMediaBackend(); }

void QtAudioPlayerFactory::pinMediaBackend() {
    // Qt 6.4 tries GStreamer first on Linux, whose plugins the program does
    // not install; its FFmpeg backend uses the libraries the decoder uses.
    // The backend is chosen once, by the process's first media player.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::create(const QString& path) {
    if (!QFileInfo::exists(path))
        throw QtAudioPlayerError(QtAudioPlayerError::Kind::missingFile);
    double duration = std::numeric_limits<double>::quiet_NaN();
    try {
        duration = probedDuration(*m_media.openAsset(path));
    } catch (const MediaError&) {
        throw QtAudioPlayerError(QtAudioPlayerError::Kind::unreadable, std::current_exception());
    }
    return std::make_unique<QtAudioPlayer>(path, duration);
}
