#pragma once

#include "platform/pulse/CuePlayers.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Cue players that keep what was asked of them. Tests find a player by the
// bytes it was made from, and script whether it is playing and where.
class FakeCuePlayers final : public CuePlayers {
public:
    struct State {
        QByteArray bytes;
        float volume = 1.0f;
        // The volume of every play, in order.
        std::vector<float> plays;
        int stops = 0;
        bool playing = false;
        double duration = 0.2;
        double currentTime = 0;
    };

    std::unique_ptr<CuePlayer> create(const QByteArray& wav) override {
        ++creations;
        if (wav.isEmpty())
            return nullptr;
        auto state = std::make_shared<State>();
        state->bytes = wav;
        m_states.push_back(state);
        return std::make_unique<Player>(state);
    }

    // The player made from these bytes; null when there is none.
    State* player(const QByteArray& bytes) const {
        for (const auto& state : m_states) {
            if (state->bytes == bytes)
                return state.get();
        }
        return nullptr;
    }

    int creations = 0;

private:
    class Player final : public CuePlayer {
    public:
        explicit Player(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void setVolume(float volume) override { m_state->volume = volume; }
        void play() override {
            m_state->plays.push_back(m_state->volume);
            m_state->playing = true;
        }
        void stop() override {
            ++m_state->stops;
            m_state->playing = false;
        }
        bool isPlaying() const override { return m_state->playing; }
        double duration() const override { return m_state->duration; }
        double currentTime() const override { return m_state->currentTime; }

    private:
        std::shared_ptr<State> m_state;
    };

    std::vector<std::shared_ptr<State>> m_states;
};
