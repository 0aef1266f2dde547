#pragma once

#include "audio/playback/AudioPlayer.h"

#include <memory>
#include <optional>

// Players whose duration or creation failure tests set; counts the players alive.
class FakeAudioPlayerFactory final : public AudioPlayerFactory {
public:
    double duration = 12.5;
    std::optional<AudioPlayerUnavailableError> createError;
    int created = 0;

    int alive() const { return *m_alive; }

    std::unique_ptr<AudioPlayer> create(const QString&) override {
        if (createError)
            throw *createError;
        ++created;
        return std::make_unique<Player>(duration, m_alive);
    }

private:
    struct Player final : AudioPlayer {
        Player(double d, std::shared_ptr<int> a) : seconds(d), alive(std::move(a)) { ++*alive; }
        ~Player() override { --*alive; }
        double duration() const override { return seconds; }
        double seconds;
        std::shared_ptr<int> alive;
    };
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
