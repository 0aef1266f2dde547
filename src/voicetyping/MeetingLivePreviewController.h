#pragma once

#include "voicetyping/LivePreviewPlanner.h"
#include "voicetyping/MeetingLivePreviewBoard.h"
#include "voicetyping/MeetingLivePreviewEngine.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "voicetyping/MeetingLivePreviewTap.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class Clock;
class TaskHandle;
class TimerSource;

// The live preview of a meeting or a dictation: every round it reads the
// newest audio of both tracks from the tap, cuts finished stretches at
// pauses, recognises them in short bounded engine calls (and the still-open
// tail for provisional grey text), and publishes the board's rows and tail
// lines. It pauses while the panel is hidden, the machine is hot or saving
// power, skips rounds while the engine is busy, drops backlog it cannot
// catch up with, shows what it lost as gaps, and switches itself off after
// repeated failures or a hung call. GUI thread, except the tap's append.
class MeetingLivePreviewController final : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        double tickSeconds = 1.0;
        qint64 backlogCapSamples = 0;
        qint64 maxConsecutiveFailures = 1;
        double callTimeoutSeconds = 0.0;
        bool microphoneSpeechEvidence = false;
        bool skipsSilentRounds = false;
        bool keepsTextAtStop = false;
        double maxSegmentSeconds = 14.0;
        bool operator==(const Configuration&) const = default;
    };

    struct Event {
        QString kind;
        std::optional<MeetingAudioStream> stream = std::nullopt;
        std::optional<double> start = std::nullopt;
        std::optional<double> end = std::nullopt;
        std::optional<QString> text = std::nullopt;
        std::optional<double> seconds = std::nullopt;
        std::optional<qint64> samples = std::nullopt;
        std::optional<QString> reason = std::nullopt;
        double time = 0.0;
        bool operator==(const Event&) const = default;
    };

    struct Stats {
        qint64 sealedCalls = 0;
        qint64 provisionalCalls = 0;
        qint64 failedCalls = 0;
        qint64 skippedRounds = 0;
        qint64 silentSeals = 0;
        double droppedSeconds = 0;
        double procSeconds = 0;
        double maxCallSeconds = 0;
        qint64 maxCallSamples = 0;
        qint64 quietSkips = 0;
        qint64 silentRoundSkips = 0;
        bool operator==(const Stats&) const = default;
    };

    struct Parameters {
        // Held weakly: the owner keeps it.
        std::weak_ptr<MeetingLivePreviewEngine> engine;
        bool labelsSpeakers = false;
        Configuration configuration;
        // Empty: recording.
        std::function<bool()> isRecording;
        // Empty: visible.
        std::function<bool()> isPanelVisible;
        // 0 nominal, 1 fair, 2 serious, 3 critical; empty: 0.
        std::function<int()> thermalState;
        // Empty: false.
        std::function<bool()> isLowPowerMode;
    };

    // The most audio one call may carry: 14.5 s.
    static constexpr qint64 kMaxCallSamples = LivePreviewPlanner::kMaxCallSamples;
    static constexpr int kSampleRate = LivePreviewSegmenter::kSampleRate;

    // The clock's monotonic seconds are the default `clock` and the bounded
    // call's `now`; the timer source runs the loop's sleep; AwakeClock{clock,
    // timers} gives the bounded call's awake-time sleep.
    MeetingLivePreviewController(const Clock& clock, TimerSource& timers, Parameters parameters,
                                 QObject* parent = nullptr);
    ~MeetingLivePreviewController() override;

    // Begins the preview (positions restart at 0); with runsLoop, a round
    // every tickSeconds, the first one tick after the start. Does nothing
    // once started or stopped.
    void start(bool runsLoop);
    // Ends the preview for good; results of calls still out are dropped.
    void stop(const QString& reason);
    // One round, unless one is running or the preview is stopped or off.
    // Never throws.
    QCoro::Task<> tick();
    // Pushes board changes to the feed and the tail.
    void publish();
    // Places a transcribed window's final text into a gap the preview left
    // on the track; when it went in, tells the listener ("window_row") and
    // publishes. True when the text was placed.
    bool placeWindowText(MeetingAudioStream stream, const QString& text, double start, double end);
    // "[mm:ss] Speaker: text" per row and tail line.
    QString composeCopyText() const;

    // Capture hooks keep it; safe from any thread.
    const std::shared_ptr<MeetingLivePreviewTap>& tap() const { return m_tap; }
    MeetingLivePreviewFeed& feed() const { return *m_feed; }
    MeetingLivePreviewTail& tail() const { return *m_tail; }
    MeetingLivePreviewBoard& board() { return m_board; }
    const MeetingLivePreviewBoard& board() const { return m_board; }
    const Stats& stats() const { return m_stats; }
    const std::optional<QString>& disabledReason() const { return m_disabledReason; }
    const std::optional<QString>& pauseReason() const { return m_pauseReason; }
    bool isStopped() const { return m_isStopped; }
    const Configuration& configuration() const { return m_configuration; }

    // Text the board took for good (a sealed stretch's, or grey text kept),
    // with the stretch of the track it came from.
    struct CommittedText {
        MeetingAudioStream stream = MeetingAudioStream::system;
        double start = 0.0;
        double end = 0.0;
        QString text;
        bool operator==(const CommittedText&) const = default;
    };

    // Empty by default.
    std::function<void(const Event&)> onEvent;
    // Empty by default. The meeting keeps what the panel showed where a
    // kill cannot take it.
    std::function<void(const CommittedText&)> onCommittedText;
    // Default: the line on standard output.
    std::function<void(const QString& line)> log;
    // Default: the clock's monotonic seconds.
    std::function<double()> clock;

private:
    struct PendingSeal {
        std::vector<float> samples;
        double start = 0.0;
        double end = 0.0;
        bool forced = false;
        bool transcribe = false;
    };

    struct TrackRun {
        LivePreviewPlanner planner;
        qint64 consumed = 0;
        std::deque<PendingSeal> pending;
        qint64 provisionalSamples = 0;
        bool gapOpen = false;
        bool provisionalUpToDate = false;
        bool newAudioSilent = false;
        qint64 silentRoundsSkippedInARow = 0;
    };

    struct Verdict {
        enum class Kind { run, pause, off, skip };
        Kind kind = Kind::run;
        QString reason;
    };

    // How a pass left the round: go on, ended (published), or a result
    // dropped because the preview was stopped (or destroyed) meanwhile.
    enum class PassEnd { carryOn, ended, dropped };

    enum class CallKind { sealed, forced, provisional };

    TrackRun& run(MeetingAudioStream stream) { return m_runs[static_cast<size_t>(stream)]; }
    const TrackRun& run(MeetingAudioStream stream) const { return m_runs[static_cast<size_t>(stream)]; }

    Verdict verdict() const;
    void apply(const Verdict& verdict);
    void readNewAudio(MeetingAudioStream stream);
    QCoro::Task<PassEnd> sealPass(qint64 session);
    QCoro::Task<PassEnd> provisionalPass(qint64 session);
    // The call's outcome, or none when it must be dropped.
    QCoro::Task<std::optional<MeetingPreviewCallOutcome>> call(std::vector<float> samples, CallKind kind,
                                                               MeetingAudioStream stream, double start, double end,
                                                               qint64 session);
    void recordFailure(const QString& message, MeetingAudioStream stream, qint64 sampleCount, bool provisional,
                       double start, double end);
    void keepGray(MeetingAudioStream stream, const QString& reason);
    // The board's promotion of the track's grey text, told to the listener.
    int promoteGray(MeetingAudioStream stream);
    void tellCommitted(MeetingAudioStream stream, const QString& text, double start, double end);
    bool coversMostOfGray(MeetingAudioStream stream, qint64 sampleCount) const;
    bool hasSpeechEvidence(const std::vector<float>& samples, MeetingAudioStream stream, bool historyOnly) const;
    double unshownSpeechStart(MeetingAudioStream stream, bool grayCoversOpen) const;
    void openGapOnTrack(MeetingAudioStream stream);
    void pause(const QString& reason);
    void resume();
    void disable(const QString& reason);
    void endRound();
    void send(Event event);
    void cancelLoop();
    static double livePreviewSeconds(qint64 samples) { return double(samples) / kSampleRate; }
    static QCoro::Task<> runLoop(QPointer<MeetingLivePreviewController> self, TimerSource& timers,
                                 double tickSeconds, std::shared_ptr<TaskHandle> loop);

    const Clock& m_clock;
    TimerSource& m_timers;
    MeetingLivePreviewFeed* m_feed;
    MeetingLivePreviewTail* m_tail;
    std::shared_ptr<MeetingLivePreviewTap> m_tap;
    Stats m_stats;
    MeetingLivePreviewBoard m_board;
    std::optional<QString> m_disabledReason;
    std::optional<QString> m_pauseReason;
    bool m_isStopped = false;
    Configuration m_configuration;
    std::weak_ptr<MeetingLivePreviewEngine> m_engine;
    std::function<bool()> m_isRecording;
    std::function<bool()> m_isPanelVisible;
    std::function<int()> m_thermalState;
    std::function<bool()> m_isLowPowerMode;
    std::array<TrackRun, 2> m_runs;
    std::shared_ptr<TaskHandle> m_loop;
    // Triggered with the loop's cancellation: a stop or a switch-off also
    // asks the engine call in flight to give up, not only drops its result.
    std::stop_source m_callCancel;
    bool m_tickInFlight = false;
    qint64 m_sessionID = 0;
    qint64 m_consecutiveFailures = 0;
    qint64 m_publishedRowsVersion = -1;
};

// The outcome of a call above the 232,000-sample (14.5 s) cap, which never
// reaches the engine; none for a call within it.
std::optional<MeetingPreviewCallOutcome> meetingPreviewCallCapRefusal(qint64 sampleCount);
