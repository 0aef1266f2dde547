#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "core/TimerSleep.h"
#include "meeting/pipeline/MeetingAudioChunkSpool.h"
#include "meeting/pipeline/MeetingChunkTranscriber.h"
#include "meeting/pipeline/MeetingWordTiming.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace chunkpipe {

constexpr QStringView kTag = u"ChunkedPipeline";
constexpr double kShortestChunkInterval = 0.1;
constexpr double kLongestTickSeconds = 1.0;
constexpr std::chrono::milliseconds kStopPoll{50};
// A segment that ends within this much past a coverage end counts as ending
// there: only rounding noise lies beyond it.
constexpr double kStraddleToleranceSeconds = 0.05;

// A double as its shortest round-trip text, always with a fraction or an
// exponent: 30 is "30.0", 0.1 stays "0.1".
QString shortestDecimal(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QString oneDecimal(double value) {
    return QString::asprintf("%.1f", value);
}

} // namespace chunkpipe


std::shared_ptr<ChunkedTranscriptionPipeline> ChunkedTranscriptionPipeline::create(const Services& services,
                                                                                   double chunkIntervalSeconds) {
    return std::make_shared<ChunkedTranscriptionPipeline>(Passkey{}, services, chunkIntervalSeconds);
}

ChunkedTranscriptionPipeline::ChunkedTranscriptionPipeline(Passkey, const Services& services,
                                                           double chunkIntervalSeconds)
    : m_transcriber(services.transcriber),
      m_clock(services.clock),
      m_timers(services.timers),
      // NaN is raised too.
      m_chunkInterval(chunkIntervalSeconds > chunkpipe::kShortestChunkInterval ? chunkIntervalSeconds
                                                                               : chunkpipe::kShortestChunkInterval),
      m_chunkSpool(std::make_shared<MeetingAudioChunkSpool>(services.files, services.temporaryFolders, kSampleRate,
                                                            m_chunkInterval)) {}

ChunkedTranscriptionPipeline::~ChunkedTranscriptionPipeline() = default;

void ChunkedTranscriptionPipeline::appendSamples(MeetingAudioStream stream, const std::vector<float>& samples) {
    m_chunkSpool->append(samples, stream);
}

QCoro::Task<> ChunkedTranscriptionPipeline::prepareContinuousAnalyzers(bool) {
    co_return;
}

void ChunkedTranscriptionPipeline::start() {
    if (m_isRunning)
        return;
    m_isRunning = true;
    // With continuous analysers the lead would be 0 for both tracks, their
    // text being on the track files' clocks already; none runs here.
    m_archiveLeadSamples = m_chunkSpool->reset();
    logLine(chunkpipe::kTag, u"Archive lead system=%1 mic=%2 samples @%3 Hz"_s
                      .arg(m_archiveLeadSamples.value(MeetingAudioStream::system))
                      .arg(m_archiveLeadSamples.value(MeetingAudioStream::microphone))
                      .arg(kSampleRate));
    // A drain still running (a stop before the start) keeps its flag: only
    // one drain may ever run.
    m_shouldDrainAgain = false;
    m_systemOverlapState.acceptedTail.clear();
    m_microphoneOverlapState.acceptedTail.clear();

    const double tick = std::min(m_chunkInterval, chunkpipe::kLongestTickSeconds);
    const std::weak_ptr<ChunkedTranscriptionPipeline> weak = weak_from_this();
    m_chunkTimer = m_timers.repeating(std::chrono::milliseconds(std::llround(tick * 1000.0)), nullptr, [weak] {
        std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = weak.lock();
        if (!pipeline)
            return;
        // Left to run on its own; it holds the pipeline until it ends.
        QCoro::Task<> drain = drainOnTick(std::move(pipeline));
    });
    logLine(chunkpipe::kTag, u"Started (interval: %1s)"_s.arg(chunkpipe::shortestDecimal(m_chunkInterval)));
}

QCoro::Task<> ChunkedTranscriptionPipeline::drainOnTick(std::shared_ptr<ChunkedTranscriptionPipeline> pipeline) {
    // Nobody awaits this task: an exception would vanish here.
    try {
        QCoro::Task<> drain = pipeline->drainPendingChunks();
        co_await std::move(drain);
    } catch (const std::exception& error) {
        logLine(chunkpipe::kTag, u"Drain failed: %1"_s.arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logLine(chunkpipe::kTag, u"Drain failed"_s);
    }
}

QCoro::Task<> ChunkedTranscriptionPipeline::stop(std::optional<double> deadline) {
    const std::shared_ptr<ChunkedTranscriptionPipeline> self = shared_from_this();
    m_stopDeadline = deadline ? std::optional<AwakeDeadline>(AwakeDeadline{*deadline}) : std::nullopt;
    if (m_isRunning) {
        m_isRunning = false;
        m_chunkTimer.reset();
    }
    m_shouldDrainAgain = true;
    try {
        QCoro::Task<> drain = drainPendingChunks();
        co_await std::move(drain);
        // A drain a tick started earlier is still working through the
        // backlog; the call above only asked it for one more pass.
        while (m_isDraining) {
            QCoro::Task<> poll = sleepOnTimer(m_timers, chunkpipe::kStopPoll);
            co_await std::move(poll);
        }
        // Continuous analysers would be finalised here, their windows
        // reported as one batch; none runs.
        QCoro::Task<> cleanup = m_chunkSpool->cleanup();
        co_await std::move(cleanup);
    } catch (const std::exception& error) {
        logLine(chunkpipe::kTag, u"Stop failed: %1"_s.arg(QString::fromLocal8Bit(error.what())));
    }
    logLine(chunkpipe::kTag, u"Stopped"_s);
}

QCoro::Task<> ChunkedTranscriptionPipeline::drainPendingChunks() {
    if (m_isDraining) {
        m_shouldDrainAgain = true;
        co_return;
    }
    m_isDraining = true;
    try {
        do {
            m_shouldDrainAgain = false;
            QCoro::Task<std::vector<PendingMeetingAudioChunk>> take =
                m_chunkSpool->takePendingChunks(!m_isRunning, kWindowsPerBatch);
            const std::vector<PendingMeetingAudioChunk> batch = co_await std::move(take);
            QCoro::Task<int> count = m_chunkSpool->pendingCount();
            const int remaining = co_await std::move(count);
            if (remaining > 0) {
                m_shouldDrainAgain = true;
                if (!batch.empty()) {
                    qint64 latestEnd = 0;
                    for (const PendingMeetingAudioChunk& chunk : batch)
                        latestEnd = std::max(latestEnd, chunk.window.startSample + chunk.window.sampleCount);
                    const double span = std::max(seconds(latestEnd) - seconds(batch.front().window.startSample), 0.0);
                    logLine(chunkpipe::kTag, u"Draining backlog remaining=%1 span=%2s"_s.arg(remaining).arg(
                                                 chunkpipe::oneDecimal(span)));
                }
            }
            for (const PendingMeetingAudioChunk& chunk : batch) {
                QCoro::Task<> window = processWindow(chunk);
                co_await std::move(window);
            }
        } while (m_shouldDrainAgain);
    } catch (...) {
        m_isDraining = false;
        throw;
    }
    m_isDraining = false;
}

QCoro::Task<> ChunkedTranscriptionPipeline::processWindow(PendingMeetingAudioChunk chunk) {
    const QString word = meetingAudioStreamWord(chunk.stream);
    const QString at = QString::number(chunk.window.startSample);
    const double windowStart = seconds(chunk.window.startSample);
    const double windowEnd = seconds(chunk.window.startSample + chunk.window.sampleCount);

    // Windows a continuous analyser owns, or that its live text already
    // covers, would be settled here without being read; no analyser runs,
    // so every window goes on to recognition.

    // A deadline equal to now still allows recognition.
    if (m_stopDeadline && m_stopDeadline->uptime < m_clock.monotonicSeconds()) {
        m_chunkSpool->deleteSpoolFile(chunk);
        logLine(chunkpipe::kTag,
                u"Stop budget exhausted — %1 window at sample %2 recorded as failed without ASR"_s.arg(word, at));
        report(chunk, Terminal::failed);
        co_return;
    }

    auto read = [spool = m_chunkSpool, chunk] { return spool->loadSamples(chunk); };
    QCoro::Task<std::optional<std::vector<float>>> reading = runOnThreadPool(std::move(read));
    std::optional<std::vector<float>> samples = co_await std::move(reading);
    if (!samples || samples->empty()) {
        logLine(chunkpipe::kTag, u"Could not read %1 window at sample %2"_s.arg(word, at));
        report(chunk, Terminal::failed);
        co_return;
    }
    if (!m_transcriber.isAvailable()) {
        report(chunk, Terminal::failed);
        co_return;
    }

    MeetingChunkTranscriptionOutcome outcome = MeetingChunkTranscriptionOutcome::failed();
    try {
        QCoro::Task<MeetingChunkTranscriptionOutcome> transcription =
            m_transcriber.transcribeChunk(std::move(*samples));
        outcome = co_await std::move(transcription);
    } catch (const std::exception& error) {
        // The transcriber promises not to throw; one that does fails its
        // window rather than the drain, which would never end otherwise.
        logLine(chunkpipe::kTag, u"Window transcriber threw: %1"_s.arg(QString::fromLocal8Bit(error.what())));
        outcome = MeetingChunkTranscriptionOutcome::failed();
    }
    if (outcome.kind == MeetingChunkTranscriptionOutcome::Kind::failed) {
        logLine(chunkpipe::kTag, u"ASR failed for %1 window at sample %2"_s.arg(word, at));
        report(chunk, Terminal::failed);
        co_return;
    }

    const QString text = outcome.text.value_or(QString());
    MeetingChunkOverlapState& overlap = overlapState(chunk.stream);
    const QString kept = MeetingChunkOverlapDeduplicator::deduplicate(overlap.acceptedTail, text);
    if (kept.isEmpty()) {
        report(chunk, Terminal::empty);
        co_return;
    }

    const double segmentStart = windowStart;
    const double sentenceEnd = std::max(windowEnd, segmentStart);
    const std::optional<QList<MeetingTimedWord>> words = MeetingWordTiming::rebaseWords(outcome.words, text, kept);
    ChunkedTranscriptResult result;
    result.source = chunk.stream == MeetingAudioStream::microphone ? SpeakerLabel::me() : SpeakerLabel::remote();
    result.startTime = segmentStart;
    result.endTime = windowEnd;
    result.text = kept;
    result.sentences = MeetingWordTiming::buildSentences(kept, words, segmentStart, sentenceEnd, false, segmentStart);
    result.isContinuousLiveSegment = false;
    const bool stored = onSegmentTranscribed && onSegmentTranscribed(result);
    if (!stored) {
        // The tail stays, so the next window is compared with the last text
        // that was kept.
        report(chunk, Terminal::failed);
        co_return;
    }
    MeetingChunkOverlapState& tail = overlapState(chunk.stream);
    tail.acceptedTail = MeetingChunkOverlapDeduplicator::updatedTail(tail.acceptedTail, kept);
    report(chunk, Terminal::speech);
}

void ChunkedTranscriptionPipeline::report(const PendingMeetingAudioChunk& chunk, Terminal terminal) {
    if (onWindowProcessed)
        onWindowProcessed(ChunkedTranscriptionWindowResult{chunk.stream, chunk.window, kSampleRate, terminal});
}

MeetingChunkOverlapState& ChunkedTranscriptionPipeline::overlapState(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::system ? m_systemOverlapState : m_microphoneOverlapState;
}

double ChunkedTranscriptionPipeline::seconds(qint64 sample) const {
    return static_cast<double>(sample) / kSampleRate;
}

double ChunkedTranscriptionPipeline::liveCoverageCutPoint(const std::vector<std::pair<double, double>>& segments,
                                                          double coverageEnd) {
    double cut = coverageEnd;
    for (const auto& [start, end] : segments) {
        if (start < coverageEnd && coverageEnd + chunkpipe::kStraddleToleranceSeconds < end)
            cut = std::min(cut, start);
    }
    return std::max(std::min(cut, coverageEnd), 0.0);
}

std::shared_ptr<MeetingTranscriptionPipeline> SpooledChunkedTranscriptionPipelineFactory::make(
    double chunkIntervalSeconds) {
    return ChunkedTranscriptionPipeline::create(m_services, chunkIntervalSeconds);
}
