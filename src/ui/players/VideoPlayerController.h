#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVideoSink;
class VideoPlayback;
class VideoPlaybackFactory;

// The one player of a video page, shared by the inline player, the
// full-screen window and the picture: it owns the page's playback and
// publishes its position (ten times a second while it moves), whether a
// playback was started and is paused, whether a seek is in flight, the
// rate and whether subtitles show. Seeks are exact; only the latest one's
// completion counts. GUI thread; the playback's seek completions may come
// from another thread and are handed over to it first.
class VideoPlayerController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the video page")
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    // A playback was started and has neither reached the end nor been
    // unloaded; stays true while paused.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    // The latest seek has not completed.
    Q_PROPERTY(bool isSeeking READ isSeeking NOTIFY isSeekingChanged)
    // Only the views read and change it.
    Q_PROPERTY(bool showsSubtitles READ showsSubtitles WRITE setShowsSubtitles NOTIFY showsSubtitlesChanged)
    // The rate every start and resume uses.
    Q_PROPERTY(float playbackRate READ playbackRate NOTIFY playbackRateChanged)
    // Where the pictures arrive, for every view of the page.
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
    Q_MOC_INCLUDE(<QVideoSink>)
public:
    static constexpr std::chrono::milliseconds kTimeObserverInterval{100};
    // A position this close to the duration is at the end: play restarts.
    static constexpr double kEndTolerance = 0.05;

    VideoPlayerController(VideoPlaybackFactory& players, TimerSource& timers, QObject* parent = nullptr);
    ~VideoPlayerController() override;

    // Makes the file the player's and starts observing it; the file that is
    // loaded already keeps its state and position.
    Q_INVOKABLE void load(const QUrl& url);
    Q_INVOKABLE void togglePlayPause();
    // Starts or resumes at the rate, from the beginning when at the end.
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Applied at once while playing, else at the next start.
    Q_INVOKABLE void setPlaybackRate(float rate);
    // Exact seek to `seconds`, not clamped: the callers keep it inside the
    // video. The completion runs here once the seek finished, and only when
    // no later seek came.
    Q_INVOKABLE void seek(double seconds) { seek(seconds, {}); }
    void seek(double seconds, std::function<void()> completion);
    // Seeks `offset` seconds from the published time, kept within 0 and a
    // duration that is finite and above 0.
    Q_INVOKABLE void skip(double offset, double duration);
    // Stops playback and releases the file.
    Q_INVOKABLE void unload();
    // Where the video's sound ends (NaN: not known): a sound shorter than
    // the picture ends playback there, as the end of the file does.
    void setSoundEnd(double seconds);
    void removeTimeObserver();

    double currentTime() const { return m_currentTime; }
    bool isPlaying() const { return m_isPlaying; }
    bool isPaused() const { return m_isPaused; }
    bool isSeeking() const { return m_isSeeking; }
    bool showsSubtitles() const { return m_showsSubtitles; }
    void setShowsSubtitles(bool shows);
    float playbackRate() const { return m_playbackRate; }
    QVideoSink* videoSink() const;
    VideoPlayback& playback() const { return *m_playback; }
    const std::optional<QUrl>& currentURL() const { return m_currentURL; }
    // Seeks issued so far; the number of the latest one.
    int seekCounter() const { return m_seekCounter; }
    bool hasTimeObserver() const { return m_timeObserver != nullptr; }

    // Called with every position the time observer or a seek completion
    // publishes (not with the 0 of load and unload).
    std::function<void(double seconds)> onTimeUpdate;

Q_SIGNALS:
    void currentTimeChanged();
    void isPlayingChanged();
    void isPausedChanged();
    void isSeekingChanged();
    void showsSubtitlesChanged();
    void playbackRateChanged();
    // A start or resume could not play, for want of a sound output; the
    // state reads neither playing nor paused again.
    void playbackFailed();

private:
    // Plays at the rate, or reports why it could not.
    void startPlayback();
    void observeTime();
    void seekCompleted(int number, bool finished, const std::function<void()>& completion);
    void publishTime(double seconds);
    void removeEndObserver();
    void setCurrentTime(double seconds);
    void setPlaying(bool playing);
    void setPaused(bool paused);
    void setSeeking(bool seeking);

    TimerSource& m_timers;
    std::unique_ptr<VideoPlayback> m_playback;
    double m_currentTime = 0;
    bool m_isPlaying = false;
    bool m_isPaused = false;
    bool m_isSeeking = false;
    bool m_showsSubtitles = true;
    float m_playbackRate = 1.0f;
    std::optional<QUrl> m_currentURL;
    int m_seekCounter = 0;
    // A start at the end waits for its seek to the beginning; a later seek
    // takes the wait over, so that the state never reads playing while
    // nothing plays.
    bool m_resumeAfterSeek = false;
    std::unique_ptr<TimerSource::Timer> m_timeObserver;
};
