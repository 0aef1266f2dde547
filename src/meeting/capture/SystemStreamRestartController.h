#pragma once

#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "meeting/store/MeetingSystemStreamInterruptionReceipt.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

struct AwakeClock;
class ScreenCaptureAccess;
class SystemAudioCapture;
class TimerSource;

// How a stop of the system stream is met: the meeting goes on with a
// restarted stream, or it ends as it would without restarts.
struct MeetingSystemStreamStopDecision {
    enum class EndReason { userStopped, permission, notTransient, unknown };

    // None means restart.
    std::optional<EndReason> endReason;

    bool isRestart() const { return !endReason; }
    static MeetingSystemStreamStopDecision restart() { return {}; }
    static MeetingSystemStreamStopDecision endMeeting(EndReason reason) { return {reason}; }
    bool operator==(const MeetingSystemStreamStopDecision&) const = default;

    // `domain` and `code` are the stop error's; only the stream domain
    // "sck" can be restarted, and only while Screen Recording is granted.
    static MeetingSystemStreamStopDecision decide(QStringView domain, qint64 code, bool screenRecordingGranted);
};
QString rawText(MeetingSystemStreamStopDecision::EndReason reason);
std::optional<MeetingSystemStreamStopDecision::EndReason> meetingSystemStreamEndReasonFromRaw(QStringView raw);

// Keeps a meeting running when its system stream stops for a transient
// reason: restarts the stream into the same track in bounded episodes (at
// most 10 a meeting, each of at most 8 attempts within 30 s of awake time,
// each attempt within 10 s) and keeps the meeting's interruption receipt.
// GUI thread throughout; its episode and attempt tasks hold it by QPointer.
class MeetingSystemStreamRestartController final : public QObject, public MeetingSystemStreamRestart {
    Q_OBJECT

public:
    using GiveUpReason = MeetingSystemStreamGiveUpReason;

    // What the controller needs of the world, so that time, access and the
    // stream can be replaced. The waits answer false when their stop token
    // was triggered.
    struct Dependencies {
        // Whether Screen Recording is granted now.
        std::function<bool()> preflight;
        // Restarts the stream into the same track; throws the restart's error.
        std::function<QCoro::Task<>(std::stop_token cancel)> attemptRestart;
        // Awake-time waits: the back-off delays, and an attempt's time-out.
        std::function<QCoro::Task<bool>(double seconds, std::stop_token cancel)> sleep;
        // Awake seconds (CLOCK_MONOTONIC).
        std::function<double()> now;
        std::function<QCoro::Task<bool>(double seconds, std::stop_token cancel)> timeoutSleep;

        // The program's own: the capture's restartStream, the access's
        // preflight and waits on the awake clock. All three must outlive
        // the controller.
        static Dependencies live(SystemAudioCapture& capture, const ScreenCaptureAccess& access, AwakeClock awake);
    };

    static constexpr double kAttemptTimeoutSeconds = 10;
    static constexpr int kMaxEpisodes = 10;
    static constexpr int kMaxAttempts = 8;
    static constexpr double kEpisodeBudgetSeconds = 30;

    // `timers` bounds the capture stop's wait for an abandoned episode.
    MeetingSystemStreamRestartController(Dependencies dependencies, TimerSource& timers, QObject* parent = nullptr);
    ~MeetingSystemStreamRestartController() override;

    void reset() override;
    bool handleStreamStop(std::exception_ptr error) override;
    // Any episode is abandoned ("meeting_stopped" in the receipt when one
    // ran) and waited for at most `waitSeconds`, whether it ended or not.
    QCoro::Task<> meetingStopped(double waitSeconds) override;
    // Only finite, positive gaps count.
    void noteSilencePadded(double seconds) override;
    // The restarted stream was refused ("timeline", "pad_write_failed"; any
    // other text counts as "timeline"): gives up.
    void timelineRejected(const QString& reason) override;
    std::optional<MeetingSystemStreamInterruptionReceipt> receipt() const override { return m_receipt; }

    bool isRestarting() const override { return m_isRestarting; }
    int episodes() const { return m_episodes; }

private:
    struct Episode;
    enum class AttemptResult { succeeded, failed, timedOut };
    struct AttemptOutcome {
        AttemptResult result = AttemptResult::failed;
        std::exception_ptr error;
    };
    struct AttemptRace;

    static QCoro::Task<> runEpisode(QPointer<MeetingSystemStreamRestartController> self, quint64 generation,
                                    std::exception_ptr error, std::shared_ptr<Episode> episode);
    static QCoro::Task<AttemptOutcome> runBoundedAttempt(Dependencies dependencies, std::stop_token episodeStop);
    static QCoro::Task<> runAttemptWork(std::function<QCoro::Task<>(std::stop_token)> attemptRestart,
                                        std::shared_ptr<AttemptRace> race);
    static QCoro::Task<> runAttemptTimer(std::function<QCoro::Task<bool>(double, std::stop_token)> timeoutSleep,
                                         std::shared_ptr<AttemptRace> race);
    static QCoro::Task<> waitForEnd(std::shared_ptr<Episode> episode);

    MeetingSystemStreamInterruptionReceipt& ensureReceipt();
    void cancelEpisode();
    // The episode of `generation` ends: false (nothing done) when it is no
    // longer the current one.
    bool finishEpisode(quint64 generation);
    void giveUp(std::exception_ptr error, GiveUpReason reason);
    void recordRecovery(int attempts, double elapsedSeconds);

    Dependencies m_dependencies;
    TimerSource& m_timers;
    std::optional<MeetingSystemStreamInterruptionReceipt> m_receipt;
    bool m_isRestarting = false;
    int m_episodes = 0;
    std::exception_ptr m_episodeError;
    std::shared_ptr<Episode> m_task;
    quint64 m_generation = 0;
    bool m_stopSeenDuringAttempt = false;
};
