#pragma once

#include "audio/playback/AudioPlayer.h"
#include "core/Error.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <exception>
#include <memory>

class MediaDecoder;
class MediaPlayerStallWatch;
class QAudioOutput;
class QMediaPlayer;

// Why no player could be made for a file. The log detail names no path.
class QtAudioPlayerError final : public Error {
public:
    enum class Kind { missingFile, unreadable };

    // `underlying` is the decoder's error for an unreadable file.
    explicit QtAudioPlayerError(Kind kind, std::exception_ptr underlying = {});
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A note's audio through Qt Multimedia, on the GUI thread. The media player
// (a child of this object) loads the file on its own time, so the duration
// is the one the decoder's probe found at creation. Once the backend has
// reported an error the player does not start again. Design notes: docs/design/players.md.
class QtAudioPlayer final : public QObject, public AudioPlayer {
public:
    // `duration` in seconds, NaN when the probe found none.
    QtAudioPlayer(QString path, double duration);
    ~QtAudioPlayer() override;

    double duration() const override { return m_duration; }
    QString file() const override { return m_path; }
    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    void setRate(double rate) override;
    void setOnFinished(FinishCallback callback) override { m_onFinished = std::move(callback); }

private:
    // `kind` names the backend's error kind, the only part of it logged.
    void reportError(QStringView kind);
    // Ends the running playback and calls the finish callback from the
    // event loop, unless play() or stop() came first.
    void endPlayback(bool successfully);
    QString m_path;
    double m_duration;
    // Declared before the player, so it is destroyed after it.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    // Watched from a seek until the playback ends.
    std::unique_ptr<MediaPlayerStallWatch> m_stallWatch;
    FinishCallback m_onFinished;
    // A playback started by play() that has neither ended nor been stopped.
    bool m_playing = false;
    bool m_failed = false;
    // Bumped by play() and stop(): a finish queued before them is stale.
    quint64 m_generation = 0;
};

// Makes Qt Multimedia players after probing the file with the decoder.
class QtAudioPlayerFactory final : public AudioPlayerFactory {
public:
    // Pins Qt Multimedia's FFmpeg backend unless QT_MEDIA_BACKEND already
    // names one: make it before the process's first media player.
    explicit QtAudioPlayerFactory(MediaDecoder& media);
    // The pin alone; the program calls it first thing, before any thread
    // exists, so the environment is never written while others read it.
    static void pinMediaBackend();

    // Throws QtAudioPlayerError when the file is missing or the decoder
    // cannot open it.
    std::unique_ptr<AudioPlayer> create(const QString& path) override;

private:
    MediaDecoder& m_media;
};
