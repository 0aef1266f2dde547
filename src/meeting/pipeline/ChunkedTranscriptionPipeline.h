#pragma once

#include "audio/power/AwakeTime.h"
#include "core/Clock.h"
#include "meeting/pipeline/AppleSpeechMeetingInputRouter.h"
#include "meeting/pipeline/MeetingChunkOverlapDeduplicator.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "recognition/applespeech/AppleSpeechMeetingStreamHandle.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FileOps;
template <typename T>
class OneShotResult;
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
// With the system speech backend each track may instead stream into its own
// continuous analyser: the windows it owns are deleted unread and reported
// once, at stop, and its finished sentences go straight to the coordinator.
// An analyser that fails (its input fell behind, the coordinator refused a
// sentence, its finalisation timed out) hands its track back to windows
// from the point its live text stops being trusted.
//
// GUI thread, except appendSamples. Lives in a shared_ptr (create()): a drain
// under way keeps it alive until the drain ends.
// Design notes: docs/design/meeting-transcription.md.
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
    // To the stream's analyser first, then to the spool.
    void appendSamples(MeetingAudioStream stream, const std::vector<float>& samples) override;
    // Opens the system track's analyser, and the microphone's when asked,
    // through the window transcriber; with another backend, or when either
    // fails to open, every track goes by windows and nothing stays open.
    QCoro::Task<> prepareAppleSpeechAnalyzers(bool includeMicrophone) override;
    // Discards what was spooled so far (its counts become the archive lead,
    // or 0 with analysers, whose text is on the track files' clocks already)
    // and starts the drain timer; nothing while running.
    void start() override;
    // Drains what is left, the unfinished tails as short final windows,
    // finalises the analysers and removes the spool's folder. `deadline` is
    // in the clock's monotonic seconds. Never fails.
    QCoro::Task<> stop(std::optional<double> deadline) override;

    // Where a track's text starts again after live text that covered it up to
    // `coverageEnd`: pulled back to the start of a segment that runs on more
    // than 0.05 s past it, never below 0. Segments are (start, end) seconds.
    static double liveCoverageCutPoint(const std::vector<std::pair<double, double>>& segments, double coverageEnd);

    // --- Continuous analysers -----------------------------------------------------------
    // Seconds are on the spool clock (0 at the start's first sample) unless
    // said to be on the analyser's, which runs ahead of it by the timeline
    // lead: what the router forwarded before the start.

    // A window an analyser owns, waiting for the report at finalisation.
    struct AppleSpeechMeetingWindow {
        MeetingAudioStream stream = MeetingAudioStream::system;
        MeetingAudioChunkWindow window;
        bool operator==(const AppleSpeechMeetingWindow&) const = default;
    };

    // A finished sentence of an analyser (times on its clock).
    void handleAppleSpeechLiveSegment(const QString& text, MeetingAudioStream stream, double start, double end);
    // Whether the stream's analyser still owns the window starting at
    // `windowStart`; a failure the engine reported since hands the track
    // back to windows here.
    bool appleSpeechOwnsWindow(MeetingAudioStream stream, double windowStart);
    // The end of the stream's accepted live text; none without any.
    std::optional<double> liveCoveredThrough(MeetingAudioStream stream) const;
    // Where the windows of a track whose analyser failed take over: the end
    // of its accepted live text, or, when its input fell behind, the end of
    // the audio its analyser took (the analyser still finishes that), when
    // that is later. None before any.
    std::optional<double> fallbackCoveredThrough(MeetingAudioStream stream) const;
    // How many samples of a window from `startSample` the live text covers
    // up to `coverageEnd` seconds, rounded half away from zero and kept to
    // 0...sampleCount.
    static qint64 coveredPrefixSamples(qint64 startSample, qint64 sampleCount, int sampleRate,
                                       std::optional<double> coverageEnd);
    // Where window transcription took the stream over; only the first call
    // per stream counts. It also seeds the stream's de-duplication tail with
    // the last live text, so the first fallback window does not repeat it.
    void recordChunkHandoff(MeetingAudioStream stream, double seconds);
    // Whether some accepted live text of the stream overlaps start...end.
    bool liveTextCovers(MeetingAudioStream stream, double start, double end) const;
    // The point from which the stream's live text is not trusted only ever
    // moves earlier.
    void recordFailureOnset(MeetingAudioStream stream, double seconds);
    double timelineLeadSeconds(MeetingAudioStream stream) const;

    const AppleSpeechMeetingInputRouter& appleSpeechInputRouter() const { return m_appleSpeechInputRouter; }
    const std::vector<AppleSpeechMeetingWindow>& appleSpeechWindows() const { return m_appleSpeechWindows; }
    std::optional<double> appleSpeechFailureOnset(MeetingAudioStream stream) const;
    // Where the audio of a stream whose input fell behind ends for its
    // analyser; none while its input is well.
    std::optional<double> appleSpeechInputEnd(MeetingAudioStream stream) const;
    // On the analyser's clock.
    std::optional<double> appleSpeechChunkHandoff(MeetingAudioStream stream) const;
    std::optional<double> appleSpeechHandoffPersistedThrough(MeetingAudioStream stream) const;
    bool hasAppleSpeechAnalyzer(MeetingAudioStream stream) const { return m_appleSpeechFinalizeHandles.contains(stream); }
    bool appleSpeechDidFinalize() const { return m_appleSpeechDidFinalize; }

    // How long each analyser's finalisation may go without reading any
    // further into its input before its track falls back to the archived
    // audio: a finaliser that hangs. One on a loaded machine that still
    // works through what it was given gets the time it needs, since the
    // windows would cost the same decoding again.
    static constexpr double kFinalizationTimeoutSeconds = 30.0;

private:
    using Terminal = MeetingSessionJournal::LiveTranscriptionWindow::Terminal;

    QCoro::Task<> finalizeAppleSpeechAnalyzers();
    // The stream's finish: its answer, or none once a whole limit passed in
    // which its analyser took nothing more from its input (or the analyser
    // cannot tell).
    QCoro::Task<std::optional<bool>> finishWhileReading(AppleSpeechMeetingStreamHandle handle);
    static QCoro::Task<> settleFinish(QCoro::Task<bool> finishing,
                                      std::shared_ptr<OneShotResult<std::optional<bool>>> outcome);
    void handleFinalizationTimeout(MeetingAudioStream stream, const AppleSpeechMeetingStreamHandle& handle);
    static QCoro::Task<> cancelInBackground(MeetingChunkTranscriber& transcriber, AppleSpeechMeetingStreamHandle handle);
    // The latest end of the stream's accepted live text, on the analyser's
    // clock; none without any.
    std::optional<double> latestLiveEnd(MeetingAudioStream stream) const;
    void reportWindow(MeetingAudioStream stream, const MeetingAudioChunkWindow& window, Terminal terminal);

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
    // The analysers' state, all of it on the GUI thread but the router.
    AppleSpeechMeetingInputRouter m_appleSpeechInputRouter;
    // Every analyser opened: kept after a failure (it is still finalised at
    // stop, and marks its stream as a fallback one), emptied at finalisation.
    QHash<MeetingAudioStream, AppleSpeechMeetingStreamHandle> m_appleSpeechFinalizeHandles;
    // The streams whose analyser still owns their windows, a subset of the
    // handles' keys; a stream leaves it when its analyser fails or is
    // finalised.
    QSet<MeetingAudioStream> m_appleSpeechOwningStreams;
    std::vector<AppleSpeechMeetingWindow> m_appleSpeechWindows;
    // The sentences the coordinator accepted, in arrival order.
    QHash<MeetingAudioStream, QList<AppleSpeechSegment>> m_appleSpeechFinalSegments;
    // A refused sentence records its own start, on the analyser's clock.
    QHash<MeetingAudioStream, double> m_appleSpeechFailureOnset;
    QHash<MeetingAudioStream, double> m_appleSpeechInputEnd;
    QHash<MeetingAudioStream, qint64> m_appleSpeechTimelineLeadSamples;
    QHash<MeetingAudioStream, double> m_appleSpeechChunkHandoff;
    QHash<MeetingAudioStream, double> m_appleSpeechHandoffPersistedThrough;
    std::optional<AwakeDeadline> m_stopDeadline;
    bool m_appleSpeechDidFinalize = false;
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
