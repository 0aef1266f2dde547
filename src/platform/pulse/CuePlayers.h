#pragma once

#include <QByteArray>

#include <memory>

// One short sound held in memory, played on the default output. Used on the
// thread that created it.
class CuePlayer {
public:
    virtual ~CuePlayer() = default;
    // Linear gain of the plays that follow, 0 to 1.
    virtual void setVolume(float volume) = 0;
    // Plays from the beginning; a play still in progress ends first.
    virtual void play() = 0;
    // Ends a play in progress; the next play starts from the beginning.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds.
    virtual double duration() const = 0;
    // Seconds into the play in progress; 0 when none.
    virtual double currentTime() const = 0;
};

class CuePlayers {
public:
    virtual ~CuePlayers() = default;
    // A player for the bytes of a WAV file (16-bit or float PCM); nothing
    // when they are not one it can play.
    virtual std::unique_ptr<CuePlayer> create(const QByteArray& wav) = 0;
};
