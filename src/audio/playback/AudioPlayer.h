#pragma once

#include "core/Error.h"

#include <QString>

#include <memory>

// A player for a note's audio. Playback itself (Qt Multimedia) belongs to
// the players and recording control, which are not built yet: until then
// the null factory refuses every file.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Seconds; NaN when the player knows none.
    virtual double duration() const = 0;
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
