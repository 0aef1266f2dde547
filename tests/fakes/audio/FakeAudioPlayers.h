#pragma once

#include "audio/playback/AudioPlayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A player that tests drive: it plays when told, its position is set by the
// test, and finish() reports the end as the real player would.
class FakeAudioPlayer final : public AudioPlayer {
public:
    FakeAudioPlayer(QString path, double seconds, std::shared_ptr<int> aliveCount)
        : m_path(std::move(path)), m_seconds(seconds), m_alive(std::move(aliveCount)) {
        ++*m_alive;
    }
    ~FakeAudioPlayer() override { --*m_alive; }

    double duration() const override { return m_seconds; }
    QString file() const override { return m_path; }
    bool play() override {
        calls.append(QStringLiteral("play"));
        if (!playSucceeds)
            return false;
        playing = true;
        return true;
    }
    void pause() override {
        calls.append(QStringLiteral("pause"));
        playing = false;
    }
    void stop() override {
        calls.append(QStringLiteral("stop"));
        playing = false;
        position = 0;
    }
    bool isPlaying() const override { return playing; }
    double currentTime() const override { return position; }
    void setCurrentTime(double seconds) override {
        calls.append(QStringLiteral("seek %1").arg(seconds));
        position = seconds;
    }
    void setRate(double value) override {
        calls.append(QStringLiteral("rate %1").arg(value));
        rate = value;
    }
    void setOnFinished(FinishCallback callback) override { onFinished = std::move(callback); }

    // The end of the file (or a later error) as the real player reports it.
    void finish(bool successfully = true) {
        playing = false;
        if (onFinished)
            onFinished(successfully);
    }

    bool playSucceeds = true;
    bool playing = false;
    double position = 0;
    double rate = 1;
    QStringList calls;
    FinishCallback onFinished;

private:
    QString m_path;
    double m_seconds;
    std::shared_ptr<int> m_alive;
};

// Players whose duration or creation failure tests set; counts the players
// alive and keeps a pointer to each one it made (valid while it lives).
class FakeAudioPlayerFactory final : public AudioPlayerFactory {
public:
    double duration = 12.5;
    std::optional<AudioPlayerUnavailableError> createError;
    // Throws what a real factory throws for a file it cannot make a player
    // for; none makes players.
    std::function<void(const QString& path)> createFault;
    // Files whose player cannot be made.
    QStringList refusedFiles;
    // Whether the next players start.
    bool playSucceeds = true;
    int created = 0;
    std::vector<FakeAudioPlayer*> players;

    int alive() const { return *m_alive; }
    FakeAudioPlayer* last() const { return players.empty() ? nullptr : players.back(); }

    std::unique_ptr<AudioPlayer> create(const QString& path) override {
        if (createError)
            throw *createError;
        if (createFault)
            createFault(path);
        if (refusedFiles.contains(path))
            throw AudioPlayerUnavailableError();
        ++created;
        auto player = std::make_unique<FakeAudioPlayer>(path, duration, m_alive);
        player->playSucceeds = playSucceeds;
        players.push_back(player.get());
        return player;
    }

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
