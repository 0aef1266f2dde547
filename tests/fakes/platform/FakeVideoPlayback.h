#pragma once

#include "platform/media/VideoPlayback.h"

#include <QStringList>
#include <QVideoSink>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <thread>

// A video player that tests drive: it records what it was asked, reads the
// position and duration the test sets, holds every seek until the test
// completes it (on this thread or another one, as the real backend may) and
// reports the end of the file when the test says so. A seek moves the
// position to its target at once, as the real player does; a later seek or
// a new file ends the pending one unfinished.
class FakeVideoPlayback final : public VideoPlayback {
public:
    void setSource(const QUrl& url) override {
        calls.append(url.isEmpty() ? QStringLiteral("source none") : QStringLiteral("source ") + url.fileName());
        cancelPendingSeeks();
        m_source = url;
        atEnd = false;
        positionSeconds = url.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : 0.0;
        playbackState = url.isEmpty() ? State::stopped : State::paused;
    }
    QUrl source() const override { return m_source; }
    bool playAtRate(double value) override {
        calls.append(QStringLiteral("play %1").arg(value));
        if (noSoundOutput && playbackState != State::playing)
            return false;
        playRate = value;
        playbackState = State::playing;
        return true;
    }
    void pause() override {
        calls.append(QStringLiteral("pause"));
        if (!m_source.isEmpty())
            playbackState = State::paused;
    }
    void stop() override {
        calls.append(QStringLiteral("stop"));
        cancelPendingSeeks();
        positionSeconds = 0;
        atEnd = false;
        playbackState = State::paused;
    }
    void seek(double seconds, SeekCompletion completion) override {
        cancelPendingSeeks();
        calls.append(QStringLiteral("seek %1").arg(seconds));
        if (std::isfinite(seconds))
            positionSeconds = seconds;
        m_pending.push_back(std::move(completion));
    }
    void cancelPendingSeeks() override {
        while (!m_pending.empty())
            finishOldest(false);
    }
    double position() const override { return positionSeconds; }
    double duration() const override { return durationSeconds; }
    double rate() const override { return playRate; }
    State state() const override { return playbackState; }
    bool isAtEnd() const override { return atEnd; }
    void setOnEnd(std::function<void()> onEnd) override { m_onEnd = std::move(onEnd); }
    void setSoundEnd(double seconds) override { soundEnd = seconds; }
    QVideoSink* videoSink() const override { return m_sink.get(); }

    int pendingSeekCount() const { return int(m_pending.size()); }
    bool hasEndObserver() const { return bool(m_onEnd); }
    // Completes the oldest pending seek here, as the backend's picture would.
    void completeSeek(bool finished = true) {
        if (!m_pending.empty())
            finishOldest(finished);
    }
    // The same from another thread, which has ended when this returns.
    void completeSeekOnAnotherThread(bool finished = true) {
        if (m_pending.empty())
            return;
        SeekCompletion completion = std::move(m_pending.front());
        m_pending.pop_front();
        std::thread([completion = std::move(completion), finished] {
            if (completion)
                completion(finished);
        }).join();
    }
    // Playback reaches the end of the file, where it stands paused.
    void reachEnd() {
        atEnd = true;
        playbackState = State::paused;
        if (m_onEnd)
            m_onEnd();
    }

    double positionSeconds = std::numeric_limits<double>::quiet_NaN();
    double durationSeconds = std::numeric_limits<double>::quiet_NaN();
    double playRate = 1.0;
    State playbackState = State::stopped;
    bool atEnd = false;
    double soundEnd = std::numeric_limits<double>::quiet_NaN();
    // Starts are refused as with no sound server.
    bool noSoundOutput = false;
    QStringList calls;

private:
    void finishOldest(bool finished) {
        SeekCompletion completion = std::move(m_pending.front());
        m_pending.pop_front();
        if (completion)
            completion(finished);
    }

    QUrl m_source;
    std::deque<SeekCompletion> m_pending;
    std::function<void()> m_onEnd;
    std::unique_ptr<QVideoSink> m_sink = std::make_unique<QVideoSink>();
};

// Hands out fakes and keeps the last one it made, valid while its owner
// lives.
class FakeVideoPlaybackFactory final : public VideoPlaybackFactory {
public:
    std::unique_ptr<VideoPlayback> create() override {
        auto made = std::make_unique<FakeVideoPlayback>();
        last = made.get();
        return made;
    }

    FakeVideoPlayback* last = nullptr;
};
