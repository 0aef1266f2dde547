#pragma once

#include "audio/power/AwakeTime.h"
#include "core/Clock.h"
#include "meeting/pipeline/MeetingChunkOverlapDeduplicator.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FileOps;
class MeetingAudioChunkSpool;
class MeetingChunkTranscriber;
class TemporaryFolders;
struct PendingMeetingAudioChunk;

// A meeting's two tracks transcribed while it records: every captured buffer
// goes to the chunk spool, a timer drains the spooled windows one small batch
// at a time through the window transcriber, each window's text loses the
// start that repeats its track's previous text, and everything leaves through
// the three callbacks. Windows are transcribed one at a time, in spool order,
// and each is reported once. The stop drains the backlog within the
// coordinator's deadline; windows whose turn comes after it are reported
// failed unheard.
//
// GUI thread, except appendSamples. Lives in a shared_ptr (create()): a drain
// under way keeps it alive until the drain ends.
class ChunkedTranscriptionPipeline final : public MeetingTranscriptionPipeline,
                                           public std::enable_shared_from_this<ChunkedTranscriptionPipeline> {
    struct Passkey {};

public:
    // Everything must outlive the pipeline.
    struct Services {
        MeetingChunkTranscriber& transcriber;
        // The deadline is compared with its monotonic (awake) seconds.
        const Clock& clock;
        // The drain timer and the stop's wait for a running drain.
        TimerSource& timers;
        FileOps& files;
        // The spool's folder lies in the private temporary folder.
        TemporaryFolders& temporaryFolders;
    };

    static constexpr int kSampleRate = 16000;
    // At most this many windows per pass of the drain, so that a backlog never
    // floods the transcription gate.
    static constexpr int kWindowsPerBatch = 2;

    // `chunkIntervalSeconds` is the window length, raised to 0.1 s at least.
    static std::shared_ptr<ChunkedTranscriptionPipeline> create(const Services& services,
                                                                double chunkIntervalSeconds);
    ChunkedTranscriptionPipeline(Passkey, const Services& services, double chunkIntervalSeconds);
    ~ChunkedTranscriptionPipeline() override;

    double chunkInterval() const { return m_chunkInterval; }
    bool isRunning() const { return m_isRunning; }
    const MeetingAudioChunkSpool& chunkSpool() const { return *m_chunkSpool; }

    int sampleRate() const override { return kSampleRate; }
    QHash<MeetingAudioStream, qint64> archiveLeadSamples() const override { return m_archiveLeadSamples; }
    void appendSamples(MeetingAudioStream stream, const std::vector<float>& samples) override;
    // Every backend goes by windows: no continuous analyser is opened.
    QCoro::Task<> prepareContinuousAnalyzers(bool includeMicrophone) override;
    // Discards what was spooled so far (its counts become the archive lead)
    // and starts the drain timer; nothing while running.
    void start() override;
    // Drains what is left, the unfinished tails as short final windows, and
    // removes the spool's folder. `deadline` is in the clock's monotonic
    // seconds. Never fails.
    QCoro::Task<> stop(std::optional<double> deadline) override;

    // Where a track's text starts again after live text that covered it up to
    // `coverageEnd`: pulled back to the start of a segment that runs on more
    // than 0.05 s past it, never below 0. Segments are (start, end) seconds.
    static double liveCoverageCutPoint(const std::vector<std::pair<double, double>>& segments, double coverageEnd);

private:
    using Terminal = MeetingSessionJournal::LiveTranscriptionWindow::Terminal;

    static QCoro::Task<> drainOnTick(std::shared_ptr<ChunkedTranscriptionPipeline> pipeline);
    QCoro::Task<> drainPendingChunks();
    QCoro::Task<> processWindow(PendingMeetingAudioChunk chunk);
    void report(const PendingMeetingAudioChunk& chunk, Terminal terminal);
    MeetingChunkOverlapState& overlapState(MeetingAudioStream stream);
    double seconds(qint64 sample) const;

    MeetingChunkTranscriber& m_transcriber;
    const Clock& m_clock;
    TimerSource& m_timers;
    const double m_chunkInterval;
    // Shared with the sample reads on the thread pool.
    std::shared_ptr<MeetingAudioChunkSpool> m_chunkSpool;
    std::unique_ptr<TimerSource::Timer> m_chunkTimer;
    bool m_isRunning = false;
    bool m_isDraining = false;
    bool m_shouldDrainAgain = false;
    MeetingChunkOverlapState m_systemOverlapState;
    MeetingChunkOverlapState m_microphoneOverlapState;
    std::optional<AwakeDeadline> m_stopDeadline;
    QHash<MeetingAudioStream, qint64> m_archiveLeadSamples;
};

// Makes a chunked pipeline per session over the program's window transcriber,
// clock, timers and private temporary folder.
class SpooledChunkedTranscriptionPipelineFactory final : public ChunkedTranscriptionPipelineFactory {
public:
    explicit SpooledChunkedTranscriptionPipelineFactory(const ChunkedTranscriptionPipeline::Services& services)
        : m_services(services) {}
    std::shared_ptr<MeetingTranscriptionPipeline> make(double chunkIntervalSeconds) override;

private:
    ChunkedTranscriptionPipeline::Services m_services;
};
