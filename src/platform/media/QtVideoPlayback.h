#pragma once

#include "core/Clock.h"
#include "platform/media/VideoPlayback.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

class MediaPlayerStallWatch;
class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// A video file through Qt Multimedia (its FFmpeg backend, which the program
// pins at start): a QMediaPlayer with its sound on the default output and
// its pictures on one QVideoSink that every view of the page shows. A seek
// is complete when a picture at or after its target reaches the sink, and
// given up after a bound on the timers. GUI thread; the pictures arrive on
// the backend's thread and are looked at here. The backend clocks playback
// by the sound: once a sound shorter than the picture has ended, the
// position stands still and the file never ends, so the layer ends the
// playback where the sound ends.
class QtVideoPlayback final : public QObject, public VideoPlayback {
public:
    // How long a seek waits for its picture.
    static constexpr std::chrono::milliseconds kSeekBound{2000};
    // While playing, how often the position is looked at for the end of
    // the sound, and how long it must stand still there.
    static constexpr std::chrono::milliseconds kSoundEndCheckInterval{50};
    static constexpr int kSoundEndStillChecks = 6;

    explicit QtVideoPlayback(TimerSource& timers);
    ~QtVideoPlayback() override;

    void setSource(const QUrl& url) override;
    QUrl source() const override { return m_source; }
    bool playAtRate(double rate) override;
    void pause() override;
    void stop() override;
    void seek(double seconds, SeekCompletion completion) override;
    void cancelPendingSeeks() override;
    double position() const override;
    double duration() const override;
    double rate() const override;
    State state() const override;
    bool isAtEnd() const override;
    void setOnEnd(std::function<void()> onEnd) override { m_onEnd = std::move(onEnd); }
    void setSoundEnd(double seconds) override { m_soundEnd = seconds; }
    QVideoSink* videoSink() const override { return m_sink.get(); }

private:
    // Opens the file afresh, held paused at its beginning.
    void reload();
    void pictureArrived(const QVideoFrame& frame);
    void endSeek(bool finished);
    // Notes a time the backend has read up to or past.
    void noteReadUpTo(double seconds);
    void reachEnd();
    // Whether the sound ends before the picture.
    bool soundEndsFirst() const;
    void checkSoundEnd();

    TimerSource& m_timers;
    QUrl m_source;
    // Declared before the player, so they are destroyed after it.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<MediaPlayerStallWatch> m_stallWatch;
    std::function<void()> m_onEnd;
    bool m_seekPending = false;
    qint64 m_seekTargetMicroseconds = 0;
    SeekCompletion m_seekCompletion;
    std::unique_ptr<TimerSource::Timer> m_seekBound;
    // The backend has read near the end of the file since it was opened.
    bool m_readNearEnd = false;
    double m_soundEnd = std::numeric_limits<double>::quiet_NaN();
    // Playback stands where the sound ended, until the file is opened again.
    bool m_atSoundEnd = false;
    std::unique_ptr<TimerSource::Timer> m_soundEndWatch;
    qint64 m_watchedPosition = -1;
    int m_stillChecks = 0;
};

class QtVideoPlaybackFactory final : public VideoPlaybackFactory {
public:
    explicit QtVideoPlaybackFactory(TimerSource& timers) : m_timers(timers) {}
    std::unique_ptr<VideoPlayback> create() override;

private:
    TimerSource& m_timers;
};
