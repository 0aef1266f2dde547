#pragma once

#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"
#include "voicetyping/MeetingLivePreviewController.h"
#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A piece of transcribed text of a live meeting, in seconds on the
// pipeline's clock (zero at its first sample).
struct ChunkedTranscriptResult {
    // `me` for the microphone track, remote otherwise.
    SpeakerLabel source;
    double startTime = 0;
    double endTime = 0;
    QString text;
    std::optional<QList<MeetingTimedSentence>> sentences;
    // Text of the continuous analysers rather than of a chunk window.
    bool isContinuousLiveSegment = false;
    bool operator==(const ChunkedTranscriptResult&) const = default;
};

struct MeetingAudioChunkWindow {
    qint64 startSample = 0;
    qint64 sampleCount = 0;
    bool operator==(const MeetingAudioChunkWindow&) const = default;
};

// A window of the chunk spool that was transcribed or given up.
struct ChunkedTranscriptionWindowResult {
    MeetingAudioStream stream = MeetingAudioStream::system;
    MeetingAudioChunkWindow window;
    int sampleRate = 16000;
    MeetingSessionJournal::LiveTranscriptionWindow::Terminal terminal =
        MeetingSessionJournal::LiveTranscriptionWindow::Terminal::speech;
    bool operator==(const ChunkedTranscriptionWindowResult&) const = default;
};

// The live transcription of one meeting session, as the coordinator drives
// it. GUI thread, except appendSamples, which the capture's delivery threads
// call.
class MeetingTranscriptionPipeline {
public:
    virtual ~MeetingTranscriptionPipeline() = default;

    virtual int sampleRate() const = 0;
    // The samples already spooled per stream when start() ran: the start of
    // the live clock on each track file.
    virtual QHash<MeetingAudioStream, qint64> archiveLeadSamples() const = 0;

    // Queues the samples for the stream's spool and the continuous analysers
    // and returns at once; an empty batch is ignored. Any thread.
    virtual void appendSamples(MeetingAudioStream stream, const std::vector<float>& samples) = 0;

    virtual QCoro::Task<> prepareContinuousAnalyzers(bool includeMicrophone) = 0;
    virtual void start() = 0;
    // Drains the pending windows; a window whose turn comes after `deadline`
    // (seconds of the monotonic clock) is recorded as failed untranscribed.
    // Never fails.
    virtual QCoro::Task<> stop(std::optional<double> deadline) = 0;

    // GUI thread. Returns whether the text was kept.
    std::function<bool(const ChunkedTranscriptResult&)> onSegmentTranscribed;
    std::function<void(const ChunkedTranscriptionWindowResult&)> onWindowProcessed;
    std::function<void(const QList<ChunkedTranscriptionWindowResult>&)> onWindowsProcessed;
};

// Makes the pipeline of a new session. Shared: the session and its sample
// hooks on the capture's threads each hold it.
class ChunkedTranscriptionPipelineFactory {
public:
    virtual ~ChunkedTranscriptionPipelineFactory() = default;
    virtual std::shared_ptr<MeetingTranscriptionPipeline> make(double chunkIntervalSeconds) = 0;
};

// Makes the live preview of a new session, or none. The program's factory
// builds the controller's parameters (engine, speaker labels, the thermal
// and low-power probes) from the app's state, which the coordinator cannot
// see.
class MeetingLivePreviewFactory {
public:
    virtual ~MeetingLivePreviewFactory() = default;
    virtual std::shared_ptr<MeetingLivePreviewController> make(bool includeMicrophone,
                                                               const MeetingLivePreviewController::Configuration& configuration,
                                                               std::function<bool()> isRecording,
                                                               std::function<bool()> isPanelVisible) = 0;
};

// No live transcription in this build: samples are dropped and no text comes.
class NullMeetingTranscriptionPipeline final : public MeetingTranscriptionPipeline {
public:
    int sampleRate() const override { return 16000; }
    QHash<MeetingAudioStream, qint64> archiveLeadSamples() const override { return {}; }
    void appendSamples(MeetingAudioStream, const std::vector<float>&) override {}
    QCoro::Task<> prepareContinuousAnalyzers(bool) override;
    void start() override {}
    QCoro::Task<> stop(std::optional<double>) override;
};

class NullChunkedTranscriptionPipelineFactory final : public ChunkedTranscriptionPipelineFactory {
public:
    std::shared_ptr<MeetingTranscriptionPipeline> make(double) override {
        return std::make_shared<NullMeetingTranscriptionPipeline>();
    }
};

// No live preview: for tests and compositions that want none.
class NullMeetingLivePreviewFactory final : public MeetingLivePreviewFactory {
public:
    std::shared_ptr<MeetingLivePreviewController> make(bool, const MeetingLivePreviewController::Configuration&,
                                                       std::function<bool()>, std::function<bool()>) override {
        return nullptr;
    }
};
