#pragma once

#include "voicetyping/MeetingLivePreviewController.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Keeps every sample appended, per track.
class ScriptedMeetingLivePreviewTap final : public MeetingLivePreviewController::Tap {
public:
    void append(MeetingAudioStream track, const std::vector<float>& samples) override;
    // The samples appended since the last take, which forgets them.
    std::vector<float> takeSamples(MeetingAudioStream track);

private:
    std::mutex m_mutex;
    std::map<MeetingAudioStream, std::vector<float>> m_samples;
};

// A meeting live-preview controller whose rounds follow the pipeline's
// contract over the given engine (the recording question, "engine gone", the
// availability, one call on the microphone samples, consecutive failures),
// publishing a text outcome as the microphone's provisional tail. Tests also
// publish rows and tails, set statistics and disable it directly.
class ScriptedMeetingLivePreviewController final : public MeetingLivePreviewController {
public:
    explicit ScriptedMeetingLivePreviewController(Parameters parameters);

    const Parameters& parameters() const { return m_parameters; }

    void publishRows(std::vector<Board::Row> rows);
    void publishTail(std::vector<Board::TailLine> lines);
    // Changes the board without notifying, as values present at subscription.
    void seedBoard(Board board) { m_board = std::move(board); }
    void setStats(const Stats& stats) { m_stats = stats; }
    void disable(const QString& reason) { m_disabledReason = reason; }

    bool isStarted() const { return m_started; }
    std::optional<bool> startedWithOwnLoop() const { return m_startedWithOwnLoop; }
    std::optional<QString> stopReason() const { return m_stopReason; }
    int stopCount() const { return m_stopCount; }
    // Every tick asked for, including those that did nothing.
    int tickCount() const { return m_ticks; }
    const std::vector<QString>& skipReasons() const { return m_skipReasons; }
    ScriptedMeetingLivePreviewTap& scriptedTap() const { return *m_tap; }

    const Board& board() const override { return m_board; }
    Stats stats() const override { return m_stats; }
    std::optional<QString> disabledReason() const override { return m_disabledReason; }
    std::shared_ptr<Tap> tap() const override { return m_tap; }
    void start(bool runsOwnLoop) override;
    QCoro::Task<> tick() override;
    void stop(const QString& reason) override;

private:
    void skip(const QString& reason);

    Parameters m_parameters;
    Board m_board;
    Stats m_stats;
    std::optional<QString> m_disabledReason;
    std::shared_ptr<ScriptedMeetingLivePreviewTap> m_tap = std::make_shared<ScriptedMeetingLivePreviewTap>();
    bool m_started = false;
    std::optional<bool> m_startedWithOwnLoop;
    std::optional<QString> m_stopReason;
    int m_stopCount = 0;
    int m_ticks = 0;
    bool m_roundInFlight = false;
    qint64 m_consecutiveFailures = 0;
    std::vector<QString> m_skipReasons;
};

// The factory the preview is given; keeps every controller it made.
class ScriptedMeetingLivePreviewControllers {
public:
    MeetingLivePreviewController::Factory factory();
    // Called on each new controller before the preview subscribes to it.
    void onMake(std::function<void(ScriptedMeetingLivePreviewController&)> action) { m_onMake = std::move(action); }

    int count() const { return static_cast<int>(m_made.size()); }
    ScriptedMeetingLivePreviewController& at(int index) const { return *m_made.at(static_cast<size_t>(index)); }
    ScriptedMeetingLivePreviewController& last() const { return *m_made.back(); }

private:
    std::vector<std::shared_ptr<ScriptedMeetingLivePreviewController>> m_made;
    std::function<void(ScriptedMeetingLivePreviewController&)> m_onMake;
};
