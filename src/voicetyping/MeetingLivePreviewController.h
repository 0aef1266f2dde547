#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The meeting pipeline's live-preview controller, narrowed to what the
// voice-typing preview uses of it: preview rounds over a two-track sample
// tap, with the rows and the open tail they publish. Until the meeting
// pipeline exists the program makes null controllers, whose rounds skip.
// Main thread, except the tap.
class MeetingLivePreviewController : public QObject {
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

    struct Stats {
        qint64 sealedCalls = 0;
        qint64 provisionalCalls = 0;
        qint64 failedCalls = 0;
        qint64 skippedRounds = 0;
        double procSeconds = 0.0;
        double maxCallSeconds = 0.0;
        bool operator==(const Stats&) const = default;
    };

    // Settled rows (oldest first) and the open tail: firm `ink` text and
    // provisional `gray` text per stream.
    struct Board {
        struct Row {
            MeetingAudioStream stream = MeetingAudioStream::microphone;
            double start = 0.0;
            QString text;
            bool operator==(const Row&) const = default;
        };
        struct TailLine {
            MeetingAudioStream stream = MeetingAudioStream::microphone;
            double start = 0.0;
            QString ink;
            QString gray;
            bool operator==(const TailLine&) const = default;
        };
        std::vector<Row> rows;
        std::vector<TailLine> tailLines;
    };

    // Samples per track, kept up to the configured backlog. append() is
    // called from the recorder's delivery thread and locks inside.
    class Tap {
    public:
        virtual ~Tap() = default;
        virtual void append(MeetingAudioStream track, const std::vector<float>& samples) = 0;
    };

    struct Parameters {
        Configuration configuration;
        // Held weakly: the controller's owner keeps the engine.
        std::weak_ptr<MeetingLivePreviewEngine> engine;
        // Asked before every round; false disables the controller.
        std::function<bool()> isRecording;
        std::function<bool()> isPanelVisible;
        std::vector<MeetingAudioStream> streams;
        // The longest open segment of every track's segmenter; none keeps
        // the segmenter's own defaults.
        std::optional<double> segmenterMaxSegmentSeconds;
        bool labelsSpeakers = false;
        // Empty: the controller logs nothing.
        std::function<void(const QString& line)> log;
    };

    using Factory = std::function<std::shared_ptr<MeetingLivePreviewController>(Parameters parameters)>;

    virtual const Board& board() const = 0;
    virtual Stats stats() const = 0;
    virtual std::optional<QString> disabledReason() const = 0;
    // Shared with whoever feeds it; outlives the controller if need be.
    virtual std::shared_ptr<Tap> tap() const = 0;

    // Opens the tap; does nothing when already started or stopped.
    virtual void start(bool runsOwnLoop) = 0;
    // One preview round, unless one is in flight or the controller is
    // stopped or disabled. Never throws.
    virtual QCoro::Task<> tick() = 0;
    virtual void stop(const QString& reason) = 0;

Q_SIGNALS:
    void rowsChanged();
    void tailLinesChanged();
};

// The program's controller until the meeting pipeline exists: it asks the
// recording function and the engine's presence as every round does, and
// otherwise counts the round as skipped. Its tap keeps nothing.
std::shared_ptr<MeetingLivePreviewController> makeNullMeetingLivePreviewController(
    MeetingLivePreviewController::Parameters parameters);
