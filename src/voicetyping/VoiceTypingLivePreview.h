#pragma once

#include "voicetyping/MeetingLivePreviewController.h"

#include <QCoro/QCoroFwd>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class TaskHandle;
class TimerSource;
class VoiceTypingLiveText;

// The live partial transcript of a dictation: one preview run at a time, each
// driving its own meeting live-preview controller over the microphone's live
// samples, with a tick loop of its own, and rendering the controller's feed
// rows and tail lines into the live text. Every run ends with one summary line.
// GUI thread; only the sample sink it hands out runs on the recorder's thread.
// Design notes: docs/design/live-preview.md.
class VoiceTypingLivePreview final : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        double tickSeconds = 1.0;
        // 20 s of 16 kHz audio per track.
        qint64 backlogCapSamples = 320000;
        double callTimeoutSeconds = 10.0;
        double maxSegmentSeconds = 6.0;
        bool operator==(const Configuration&) const = default;
    };

    struct Summary {
        QUuid sessionID;
        // "failed", "silent" or "on".
        QString status;
        QString endReason;
        std::optional<qint64> firstWordMs;
        qint64 calls = 0;
        qint64 failedCalls = 0;
        qint64 skippedRounds = 0;
        qint64 procMs = 0;
        qint64 maxCallMs = 0;
        bool operator==(const Summary&) const = default;
    };

    // Takes 16 kHz mono samples for the run's microphone track; callable from
    // any thread, also after the run ended (the samples are then never read).
    using SampleSink = std::function<void(const std::vector<float>& samples)>;
    using FirstWordAction = std::function<void(const QUuid& sessionID, qint64 milliseconds)>;
    using FailureAction = std::function<void(const QUuid& sessionID, const QString& message)>;
    using SummaryAction = std::function<void(const Summary& summary)>;
    using LogAction = std::function<void(const QString& line)>;

    struct Services {
        // Its monotonic seconds time the runs and their controllers' calls.
        Clock& clock;
        TimerSource& timers;
    };

    // The program passes a default Configuration; the log action defaults
    // to standard output.
    VoiceTypingLivePreview(Services services, Configuration configuration, LogAction log = {},
                                    QObject* parent = nullptr);
    ~VoiceTypingLivePreview() override;

    // The live text the floating recorder panel shows; owned by the preview.
    VoiceTypingLiveText& text() const { return *m_text; }
    const Configuration& configuration() const { return m_configuration; }
    // The current run's controller; none between runs.
    MeetingLivePreviewController* controller() const;

    void setOnFirstWord(FirstWordAction action) { m_onFirstWord = std::move(action); }
    void setOnFailure(FailureAction action) { m_onFailure = std::move(action); }
    void setOnSummary(SummaryAction action) { m_onSummary = std::move(action); }

    // Ends any current run ("superseded") and starts one for the session. The
    // engine is kept by the run and lent weakly to its meeting controller,
    // which asks isRecording before every round. startLoop says whether this
    // preview drives the rounds. The returned sink is never empty.
    SampleSink start(const QUuid& sessionID, std::shared_ptr<MeetingLivePreviewEngine> engine,
                     std::function<bool()> isRecording, bool startLoop);
    // Ends the current run with the reason when no session is given or the
    // session is the run's; another session's stop changes nothing. Without
    // a run it clears the live text.
    void stop(const std::optional<QUuid>& sessionID, const QString& reason);

    static QString summaryLine(const Summary& summary);

private:
    struct Run;

    static QCoro::Task<> tickLoop(QPointer<VoiceTypingLivePreview> self, TimerSource& timers, qint64 token,
                                  std::chrono::milliseconds period, std::shared_ptr<TaskHandle> loop);
    void finishRun(std::unique_ptr<Run> run, const QString& endReason, const std::optional<QString>& failureMessage);
    void render(qint64 token);

    Services m_services;
    VoiceTypingLiveText* m_text;
    Configuration m_configuration;
    FirstWordAction m_onFirstWord;
    FailureAction m_onFailure;
    SummaryAction m_onSummary;
    LogAction m_log;
    std::unique_ptr<Run> m_run;
    qint64 m_nextToken = 0;
};
