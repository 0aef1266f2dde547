#pragma once

#include "core/Error.h"

#include <QString>

#include <functional>
#include <memory>

// A player for a note's audio, on the GUI thread. The null factory refuses
// every file.
class AudioPlayer {
public:
    // The player reached the end of the file (true), or a later error ended
    // its playback (false). Called on the GUI thread, after play() returned.
    using FinishCallback = std::function<void(bool successfully)>;

    virtual ~AudioPlayer() = default;
    // Seconds; NaN when the player knows none.
    virtual double duration() const = 0;
    // The file it was made for.
    virtual QString file() const = 0;
    // Starts or continues; false when it raised an error at once or found no
    // sound output to play on.
    virtual bool play() = 0;
    virtual void pause() = 0;
    // Stops and goes back to the beginning.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds from the beginning.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // The speed as a factor of normal (1); it holds across pause and play.
    virtual void setRate(double rate) = 0;
    virtual void setOnFinished(FinishCallback callback) = 0;
};

class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    // Throws the player's own creation error.
    virtual std::unique_ptr<AudioPlayer> create(const QString& path) = 0;
};

class AudioPlayerUnavailableError final : public Error {
public:
    AudioPlayerUnavailableError();
};

class NullAudioPlayerFactory final : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlayer> create(const QString& path) override;
};
