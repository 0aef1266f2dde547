/*
 * Turns the two tracks of a running meeting into text by two routes. Samples go to the continuous
 * analysers through the router and, in parallel, to a spool that cuts them into windows. A timer
 * drains the spool: windows an analyser owns are set aside until finalisation, the others are
 * transcribed, stripped of repeated text and delivered. When an analyser's input fails, its track
 * moves to the window route from where its audio ended. Call prepareAppleSpeechAnalyzers() before
 * start(); stop() drains, finalises the analysers and then cleans up the spool. Times are on two
 * clocks, the spool's and the analyser's, which differ by the lead that start() reads.
 */
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ThreadPoolTask.h"
#include "core/TimerSleep.h"
#include "core/WithTimeout.h"
#include "meeting/pipeline/MeetingAudioChunkSpool.h"
#include "meeting/pipeline/MeetingChunkTranscriber.h"
#include "meeting/store/MeetingWordTiming.h"
#include "text/TranscriptCleanup.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace chunkpipe {

constexpr QStringView kTag = u"ChunkedPipeline";
constexpr double kShortestChunkInterval = 0.1;
// The drain timer ticks at the window interval or at this, whichever is shorter: 30 s windows are
// still looked for every second, 0.1 s windows every 100 ms.
constexpr double kLongestTickSeconds = 1.0;
constexpr std::chrono::milliseconds kStopPoll{50};
// A segment that ends within this much past a coverage end counts as ending
// there: only rounding noise lies beyond it.
constexpr double kStraddleToleranceSeconds = 0.05;
// A live sentence may end this far past the hand-off's persisted end and
// still be delivered: its end is rounding noise, not audio the fallback owns.
constexpr double kLateSegmentToleranceSeconds = 0.05;
// A fallback window with no more than this many samples left uncovered by
// live text is not worth a recognition of its own.
constexpr qint64 kLongestUncoveredRestSamples = 7999;
// How many of the last live sentences seed a fallback track's de-duplication
// tail.
constexpr qsizetype kHandoffTailSegments = 8;
// Also the order in which finalisation finishes the tracks, one after the other.
constexpr MeetingAudioStream kStreams[] = {MeetingAudioStream::system, MeetingAudioStream::microphone};

// A double as its shortest round-trip text, always with a fraction or an
// exponent: 30 is "30.0", 0.1 stays "0.1".
QString shortestDecimal(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // The text of 1e+30 has its exponent already, and inf and nan are left as they are.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QString oneDecimal(double value) {
    return QString::asprintf("%.1f", value);
}

// None means the track had no analyser to finish; a finish that timed out or threw arrives here as
// false.
QString finalizationWord(const std::optional<bool>& result) {
    if (!result)
        return u"n/a"_s;
    return *result ? u"ok"_s : u"failed"_s;
}

// The value under `key`, none when there is none.
template <typename Key, typename Value>
std::optional<Value> valueIfPresent(const QHash<Key, Value>& hash, const Key& key) {
    const auto found = hash.constFind(key);
    return found == hash.cend() ? std::nullopt : std::optional<Value>(*found);
}

} // namespace chunkpipe


// The methods call shared_from_this() and weak_from_this(), which need an object owned by a shared
// pointer, so instances are made here.
std::shared_ptr<ChunkedTranscriptionPipeline> ChunkedTranscriptionPipeline::create(const Services& services,
                                                                                   double chunkIntervalSeconds) {
    return std::make_shared<ChunkedTranscriptionPipeline>(Passkey{}, services, chunkIntervalSeconds);
}

// A NaN fails the comparison and so takes the lower bound. The spool is built from the raised
// interval, not from the argument, so m_chunkInterval has to be declared before m_chunkSpool.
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

// Both routes get the same samples whether or not the pipeline has started. What arrives before
// start() reaches the analysers but is dropped from the spool by its reset, and that difference is
// the lead between the two clocks.
void ChunkedTranscriptionPipeline::appendSamples(MeetingAudioStream stream, const std::vector<float>& samples) {
    if (samples.empty())
        return;
    m_appleSpeechInputRouter.route(samples, stream);
    m_chunkSpool->append(samples, stream);
}

QCoro::Task<> ChunkedTranscriptionPipeline::prepareAppleSpeechAnalyzers(bool includeMicrophone) {
    // Keeps the pipeline alive across the suspensions below, even if its owner lets go of it
    // meanwhile.
    const std::shared_ptr<ChunkedTranscriptionPipeline> self = shared_from_this();
    if (!m_transcriber.isAvailable())
        co_return;
    m_appleSpeechWindows.clear();
    m_appleSpeechFinalSegments.clear();
    m_appleSpeechFinalizeHandles.clear();
    m_appleSpeechOwningStreams.clear();
    m_appleSpeechFailureOnset.clear();
    m_appleSpeechInputEnd.clear();
    m_appleSpeechTimelineLeadSamples.clear();
    m_appleSpeechChunkHandoff.clear();
    m_appleSpeechHandoffPersistedThrough.clear();
    // Left true from an earlier meeting, finalizeAppleSpeechAnalyzers() would return at once and
    // the owned windows would go unreported.
    m_appleSpeechDidFinalize = false;

    // The analyser holds these handlers, so they take a weak pointer: they must not keep the
    // pipeline alive, and a sentence that comes after its end is ignored.
    const std::weak_ptr<ChunkedTranscriptionPipeline> weak = weak_from_this();
    const auto handlerFor = [weak](MeetingAudioStream stream) -> MeetingChunkTranscriber::AnalyzerSegmentHandler {
        return [weak, stream](const QString& text, double start, double end) {
            if (const std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = weak.lock())
                pipeline->handleAppleSpeechLiveSegment(text, stream, start, end);
        };
    };
    QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> openingSystem =
        m_transcriber.startMeetingAppleSpeechStream(handlerFor(MeetingAudioStream::system));
    const std::optional<AppleSpeechMeetingStreamHandle> system = co_await std::move(openingSystem);
    // Another backend, or set-up failed (the state said why): windows only.
    if (!system)
        co_return;
    std::optional<AppleSpeechMeetingStreamHandle> microphone;
    if (includeMicrophone) {
        QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> openingMicrophone =
            m_transcriber.startMeetingAppleSpeechStream(handlerFor(MeetingAudioStream::microphone));
        microphone = co_await std::move(openingMicrophone);
        if (!microphone) {
            // One track live and the other by windows would put the two
            // sides on different footings: both go by windows.
            QCoro::Task<> cancelling = m_transcriber.cancelMeetingLiveSession(*system);
            co_await std::move(cancelling);
            co_return;
        }
    }
    // Handles are entered only once every wanted stream is open, and before samples flow:
    // handleAppleSpeechLiveSegment() drops a sentence whose track has no handle here, and start()
    // takes a non-empty table to mean that analysers are in use.
    m_appleSpeechFinalizeHandles.insert(MeetingAudioStream::system, *system);
    m_appleSpeechOwningStreams.insert(MeetingAudioStream::system);
    if (microphone) {
        m_appleSpeechFinalizeHandles.insert(MeetingAudioStream::microphone, *microphone);
        m_appleSpeechOwningStreams.insert(MeetingAudioStream::microphone);
    }
    // Sets the router's counts to 0, so from here on they measure how much each analyser has been
    // given. Without a microphone stream its handler is empty and its count stays 0.
    m_appleSpeechInputRouter.setHandlers(system->sampleHandler,
                                         microphone ? microphone->sampleHandler : AppleSpeechMeetingInputRouter::SampleHandler());
    logLine(chunkpipe::kTag, u"Apple Speech continuous analyzers prepared"_s);
}

void ChunkedTranscriptionPipeline::start() {
    if (m_isRunning)
        return;
    m_isRunning = true;
    // Sample 0 of the spool's clock is the first one appended after this reset; the answer holds
    // how many samples of each track were dropped before it.
    const QHash<MeetingAudioStream, qint64> discarded = m_chunkSpool->reset();
    const bool analyzersPrepared = !m_appleSpeechFinalizeHandles.isEmpty();
    // The analysers heard everything from their first sample, which is where
    // the track files start too: their text needs no shift.
    m_archiveLeadSamples = analyzersPrepared ? QHash<MeetingAudioStream, qint64>{{MeetingAudioStream::system, 0},
                                                                                 {MeetingAudioStream::microphone, 0}}
                                             : discarded;
    QString lead = u"Archive lead system=%1 mic=%2 samples @%3 Hz"_s
                       .arg(m_archiveLeadSamples.value(MeetingAudioStream::system))
                       .arg(m_archiveLeadSamples.value(MeetingAudioStream::microphone))
                       .arg(kSampleRate);
    if (analyzersPrepared)
        lead += u" (Apple Speech: live segments already on the files' clocks; spool dropped system=%1 mic=%2)"_s
                    .arg(discarded.value(MeetingAudioStream::system))
                    .arg(discarded.value(MeetingAudioStream::microphone));
    logLine(chunkpipe::kTag, lead);
    // A drain still running (a stop before the start) keeps its flag: only
    // one drain may ever run.
    m_shouldDrainAgain = false;
    // Otherwise the first window of this run would be compared with the last text of the previous
    // one and could lose words.
    m_systemOverlapState.acceptedTail.clear();
    m_microphoneOverlapState.acceptedTail.clear();
    m_appleSpeechChunkHandoff.clear();
    // What the analyser was given before now is how far its clock runs ahead. With 2 s routed
    // before the start, the spool's window 0–30 s is the analyser's 2–32 s.
    for (const MeetingAudioStream stream : chunkpipe::kStreams)
        m_appleSpeechTimelineLeadSamples.insert(stream, m_appleSpeechInputRouter.forwardedSamples(stream));

    const double tick = std::min(m_chunkInterval, chunkpipe::kLongestTickSeconds);
    const std::weak_ptr<ChunkedTranscriptionPipeline> weak = weak_from_this();
    // The timer belongs to the pipeline, so its callback holds a weak pointer; a strong one would
    // be a cycle. A tick that finds a drain running adds no second one, it merely asks for another
    // pass.
    m_chunkTimer = m_timers.repeating(std::chrono::milliseconds(std::llround(tick * 1000.0)), nullptr, [weak] {
        std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = weak.lock();
        if (!pipeline)
            return;
        // Left to run on its own; it holds the pipeline until it ends.
        QCoro::Task<> drain = drainOnTick(std::move(pipeline));
    });
    logLine(chunkpipe::kTag, u"Started (interval: %1s)"_s.arg(chunkpipe::shortestDecimal(m_chunkInterval)));
}

// The pointer is taken by value so that the coroutine's frame owns the pipeline; a reference to
// the caller's variable would dangle after the first suspension.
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

// The order matters. Draining comes first because it fills the list of owned windows that
// finalisation reports, and the cleanup comes last because windows are still read from the spool
// while draining. The deadline is in seconds of the monotonic clock; none means no limit. It ends
// recognition of further windows, but they are still reported, as failed.
QCoro::Task<> ChunkedTranscriptionPipeline::stop(std::optional<double> deadline) {
    const std::shared_ptr<ChunkedTranscriptionPipeline> self = shared_from_this();
    m_stopDeadline = deadline ? std::optional<AwakeDeadline>(AwakeDeadline{*deadline}) : std::nullopt;
    if (m_isRunning) {
        // Cleared before draining, because each pass hands !m_isRunning to the spool, and the last
        // pass has to run with the stopped state.
        m_isRunning = false;
        m_chunkTimer.reset();
    }
    // A drain already under way may have begun its pass while the pipeline was running; this sends
    // it round once more.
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
        QCoro::Task<> finalizing = finalizeAppleSpeechAnalyzers();
        co_await std::move(finalizing);
        QCoro::Task<> cleanup = m_chunkSpool->cleanup();
        co_await std::move(cleanup);
    } catch (const std::exception& error) {
        logLine(chunkpipe::kTag, u"Stop failed: %1"_s.arg(QString::fromLocal8Bit(error.what())));
    }
    logLine(chunkpipe::kTag, u"Stopped"_s);
}

// Runs at most one drain at a time. There is no suspension between the test of m_isDraining and
// its setting, so two calls on the same thread cannot both get through; the second leaves a
// request and returns before the work is done, which is why stop() polls afterwards.
QCoro::Task<> ChunkedTranscriptionPipeline::drainPendingChunks() {
    if (m_isDraining) {
        m_shouldDrainAgain = true;
        co_return;
    }
    m_isDraining = true;
    try {
        do {
            // Cleared before the awaits, so that a request made while this pass is suspended
            // survives until the loop condition.
            m_shouldDrainAgain = false;
            QCoro::Task<std::vector<PendingMeetingAudioChunk>> take =
                m_chunkSpool->takePendingChunks(!m_isRunning, kWindowsPerBatch);
            const std::vector<PendingMeetingAudioChunk> batch = co_await std::move(take);
            QCoro::Task<int> count = m_chunkSpool->pendingCount();
            const int remaining = co_await std::move(count);
            // A batch holds a limited number of windows; what is left is taken in the next pass
            // without waiting for a tick.
            if (remaining > 0) {
                m_shouldDrainAgain = true;
                if (!batch.empty()) {
                    // A batch may mix both tracks, so its last window need not be the one that
                    // ends latest. A first window starting at 30 s and a latest end of 90 s give a
                    // span of 60.0 s.
                    qint64 latestEnd = 0;
                    for (const PendingMeetingAudioChunk& chunk : batch)
                        latestEnd = std::max(latestEnd, chunk.window.startSample + chunk.window.sampleCount);
                    const double span = std::max(seconds(latestEnd) - seconds(batch.front().window.startSample), 0.0);
                    logLine(chunkpipe::kTag, u"Draining backlog remaining=%1 span=%2s"_s.arg(remaining).arg(
                                                 chunkpipe::oneDecimal(span)));
                }
            }
            // One after the other, as each window's text is compared with the tail left by the one
            // before it on its track.
            for (const PendingMeetingAudioChunk& chunk : batch) {
                QCoro::Task<> window = processWindow(chunk);
                co_await std::move(window);
            }
        } while (m_shouldDrainAgain);
    } catch (...) {
        // Left set, the flag would turn every later drain away and keep stop() polling for ever.
        m_isDraining = false;
        throw;
    }
    m_isDraining = false;
}

// Each return leaves the window either reported once or queued in m_appleSpeechWindows for
// finalisation, so a new early return has to do one of the two. The steps go from cheap to costly:
// ownership, live coverage, deadline, reading, recognition.
QCoro::Task<> ChunkedTranscriptionPipeline::processWindow(PendingMeetingAudioChunk chunk) {
    const QString word = meetingAudioStreamWord(chunk.stream);
    const QString at = QString::number(chunk.window.startSample);
    const double windowStart = seconds(chunk.window.startSample);
    const double windowEnd = seconds(chunk.window.startSample + chunk.window.sampleCount);

    // An owned window costs no read and no recognition: it waits for the
    // analyser's finalisation to be reported.
    if (appleSpeechOwnsWindow(chunk.stream, windowStart)) {
        m_chunkSpool->deleteSpoolFile(chunk);
        m_appleSpeechWindows.push_back({chunk.stream, chunk.window});
        co_return;
    }

    // A track whose analyser failed: what its live text already covers is
    // not heard again.
    qint64 covered = 0;
    // The handle outlives the ownership, so a handle here means an analyser that failed; a track
    // that had none keeps covered at 0. The ownership check above must have run, since it notes
    // the input end that fallbackCoveredThrough() reads.
    if (m_appleSpeechFinalizeHandles.contains(chunk.stream)) {
        // For a window of 30–60 s with coverage through 42 s this is the first 12 s, and the
        // hand-off is recorded at 42 s.
        covered = coveredPrefixSamples(chunk.window.startSample, chunk.window.sampleCount, kSampleRate,
                                       fallbackCoveredThrough(chunk.stream));
        // Comes before recognition because it also seeds the tail that this window's text is
        // compared with.
        recordChunkHandoff(chunk.stream, windowStart + double(covered) / kSampleRate);
        // Some live coverage is required, so a short last window is not skipped for its length
        // alone: 7000 samples with none covered are recognised, with one covered the remaining
        // 6999 are not.
        if (covered >= 1 && chunk.window.sampleCount - covered <= chunkpipe::kLongestUncoveredRestSamples) {
            m_chunkSpool->deleteSpoolFile(chunk);
            logLine(chunkpipe::kTag,
                    u"Live text already covers the %1 window at sample %2 — no re-transcription"_s.arg(word, at));
            // Coverage may rest on the analyser's input end alone, with no sentence in this
            // window, so the live text decides between speech and empty.
            report(chunk, liveTextCovers(chunk.stream, windowStart, windowEnd) ? Terminal::speech : Terminal::empty);
            co_return;
        }
    }

    // A deadline equal to now still allows recognition.
    if (m_stopDeadline && m_stopDeadline->uptime < m_clock.monotonicSeconds()) {
        // The deadline is tested between windows; a recognition that has already begun is not cut
        // short by it.
        m_chunkSpool->deleteSpoolFile(chunk);
        logLine(chunkpipe::kTag,
                u"Stop budget exhausted — %1 window at sample %2 recorded as failed without ASR"_s.arg(word, at));
        report(chunk, Terminal::failed);
        co_return;
    }

    // The task takes the spool and the chunk by value, so the pool thread touches nothing of the
    // pipeline itself.
    auto read = [spool = m_chunkSpool, chunk] { return spool->loadSamples(chunk); };
    QCoro::Task<std::optional<std::vector<float>>> reading = runOnThreadPool(std::move(read));
    std::optional<std::vector<float>> samples = co_await std::move(reading);
    if (!samples || samples->empty()) {
        logLine(chunkpipe::kTag, u"Could not read %1 window at sample %2"_s.arg(word, at));
        report(chunk, Terminal::failed);
        co_return;
    }
    // Asked after the read, during which the transcriber may have become unavailable.
    if (!m_transcriber.isAvailable()) {
        report(chunk, Terminal::failed);
        co_return;
    }
    // At least one sample is always transcribed.
    const qint64 skip = std::min(std::max(qint64(samples->size()) - 1, qint64(0)), covered);
    // The coverage was reckoned from the window's nominal length, while the file may hold less:
    // with 100 samples covered and 80 read, 79 are skipped and one remains.
    if (skip >= 1) {
        samples->erase(samples->begin(), samples->begin() + skip);
        logLine(chunkpipe::kTag,
                u"Live text covers the first %1s of the %2 fallback window at sample %3 — transcribing only the remainder"_s
                    .arg(chunkpipe::oneDecimal(double(skip) / kSampleRate), word, at));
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
    // Failed and empty are kept apart: a recogniser that ran and found no text is not a failure
    // and ends as empty below.
    if (outcome.kind == MeetingChunkTranscriptionOutcome::Kind::failed) {
        logLine(chunkpipe::kTag, u"ASR failed for %1 window at sample %2"_s.arg(word, at));
        report(chunk, Terminal::failed);
        co_return;
    }

    const QString text = outcome.text.value_or(QString());
    MeetingChunkOverlapState& overlap = overlapState(chunk.stream);
    // Removes what the track's accepted tail already holds. If nothing is left, the window only
    // repeated earlier text and counts as empty.
    const QString kept = MeetingChunkOverlapDeduplicator::deduplicate(overlap.acceptedTail, text);
    if (kept.isEmpty()) {
        report(chunk, Terminal::empty);
        co_return;
    }

    // Moves the start past the audio cut off above: a window at 30 s with 12 s skipped gives a
    // segment from 42 s to 60 s.
    const double segmentStart = windowStart + double(skip) / kSampleRate;
    // The skipped part is no longer than the window, so this matters only when rounding puts the
    // start a hair past the end.
    const double sentenceEnd = std::max(windowEnd, segmentStart);
    // The recogniser's words belong to the full text; they are matched to the kept part before
    // sentences are built from them.
    const std::optional<QList<MeetingTimedWord>> words = MeetingWordTiming::rebaseWords(outcome.words, text, kept);
    ChunkedTranscriptResult result;
    // The track alone decides the speaker here: the microphone is the user, the system audio the
    // remote side.
    result.source = chunk.stream == MeetingAudioStream::microphone ? SpeakerLabel::me() : SpeakerLabel::remote();
    result.startTime = segmentStart;
    result.endTime = windowEnd;
    result.text = kept;
    result.sentences = MeetingWordTiming::buildSentences(kept, words, segmentStart, sentenceEnd, false, segmentStart);
    result.isContinuousLiveSegment = false;
    // The callback's answer says whether the segment was kept. With no callback set nothing was
    // stored, and the window counts as failed.
    const bool stored = onSegmentTranscribed && onSegmentTranscribed(result);
    if (!stored) {
        // The tail stays, so the next window is compared with the last text
        // that was kept.
        report(chunk, Terminal::failed);
        co_return;
    }
    MeetingChunkOverlapState& tail = overlapState(chunk.stream);
    // Extended with the kept text rather than the full one, whose repeated part is in the tail
    // already.
    tail.acceptedTail = MeetingChunkOverlapDeduplicator::updatedTail(tail.acceptedTail, kept);
    report(chunk, Terminal::speech);
}

void ChunkedTranscriptionPipeline::report(const PendingMeetingAudioChunk& chunk, Terminal terminal) {
    reportWindow(chunk.stream, chunk.window, terminal);
}

void ChunkedTranscriptionPipeline::reportWindow(MeetingAudioStream stream, const MeetingAudioChunkWindow& window,
                                                Terminal terminal) {
    if (onWindowProcessed)
        onWindowProcessed(ChunkedTranscriptionWindowResult{stream, window, kSampleRate, terminal});
}

// Returns the track's own state by reference, so changes made through it last until the next
// start().
MeetingChunkOverlapState& ChunkedTranscriptionPipeline::overlapState(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::system ? m_systemOverlapState : m_microphoneOverlapState;
}

// On the spool's clock, where 0 is the first sample after start() reset the spool.
double ChunkedTranscriptionPipeline::seconds(qint64 sample) const {
    return static_cast<double>(sample) / kSampleRate;
}

// Where to cut so that no sentence is split: the start of the earliest segment that runs across
// coverageEnd, or coverageEnd itself. With an end of 60 s, a segment 50–60.03 s counts as ending
// there, while one of 57–63 s moves the cut to 57 s. Segments may come in any order, and the
// result is not below 0.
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

// --- Continuous analysers -------------------------------------------------------------

void ChunkedTranscriptionPipeline::handleAppleSpeechLiveSegment(const QString& text, MeetingAudioStream stream,
                                                                double start, double end) {
    // Start and end are on the analyser's clock. The handles stay in place while the streams are
    // being finished, so last sentences still get in; after that, or before the analysers are set
    // up, a sentence is dropped.
    if (!m_appleSpeechFinalizeHandles.contains(stream))
        return;
    // Before a hand-off there is no limit. After one, with text persisted through 42 s, a sentence
    // ending at 42.04 s is still delivered and one ending at 42.06 s is dropped, as the windows
    // would deliver its words a second time.
    const auto handoff = m_appleSpeechChunkHandoff.constFind(stream);
    const auto persisted = m_appleSpeechHandoffPersistedThrough.constFind(stream);
    if (handoff != m_appleSpeechChunkHandoff.cend() && persisted != m_appleSpeechHandoffPersistedThrough.cend() &&
        end > *persisted + chunkpipe::kLateSegmentToleranceSeconds) {
        logLine(chunkpipe::kTag, u"Dropping late %1 live segment %2–%3s — audio after %4s is owned by the chunk fallback"_s
                                     .arg(meetingAudioStreamWord(stream), chunkpipe::oneDecimal(start),
                                          chunkpipe::oneDecimal(end), chunkpipe::oneDecimal(*persisted)));
        return;
    }
    const QString trimmed = text.trimmed();
    // Leaves without a failure onset: a sentence dropped here does not turn its window into a
    // failed one.
    if (isTextWithoutLetters(trimmed))
        return;
    ChunkedTranscriptResult result;
    result.source = stream == MeetingAudioStream::microphone ? SpeakerLabel::me() : SpeakerLabel::remote();
    result.startTime = start;
    result.endTime = end;
    result.text = trimmed;
    result.isContinuousLiveSegment = true;
    if (onSegmentTranscribed && onSegmentTranscribed(result)) {
        // Only sentences the receiver stored are noted, since this list is what coverage is
        // reckoned from; a refused one must not make a window look heard.
        m_appleSpeechFinalSegments[stream].append(AppleSpeechSegment{text, start, end});
        return;
    }
    // The analyser keeps its windows, but none ending after this sentence's
    // start counts as heard at finalisation. Its start is on the analyser's
    // clock, which runs ahead: the onset errs early, on the safe side.
    recordFailureOnset(stream, start);
}

// More than a query: the first call that finds the input failed ends the ownership for good, stops
// feeding the analyser and notes from where the windows take over. The handle is kept, so the
// analyser is still finished at the end and its late sentences are accepted.
bool ChunkedTranscriptionPipeline::appleSpeechOwnsWindow(MeetingAudioStream stream, double windowStart) {
    const auto handle = m_appleSpeechFinalizeHandles.constFind(stream);
    if (!m_appleSpeechOwningStreams.contains(stream) || handle == m_appleSpeechFinalizeHandles.cend())
        return false;
    const std::optional<QString> failure = m_transcriber.meetingLiveInputFailure(*handle);
    if (!failure)
        return true;
    m_appleSpeechOwningStreams.remove(stream);
    m_appleSpeechInputRouter.clearHandler(stream);
    double onset = 0;
    // Brings the analyser's count to the spool's clock: 44 s heard with a lead of 2 s is an input
    // end of 42 s.
    if (const std::optional<qint64> heard = m_transcriber.meetingLiveInputHeardSamples(*handle)) {
        // The analyser still finishes the audio it took before its input
        // stopped, and the windows take over from where that audio ends:
        // none of the track is lost unless that end lies before this
        // window, in audio whose window it owned and was never read.
        onset = std::max(double(*heard) / kSampleRate - timelineLeadSeconds(stream), 0.0);
        // With the input end at 42 s, a failure found at window 30–60 s loses nothing, as that
        // window is transcribed from 42 s on. Found only at 60 s, window 30–60 s was already set
        // aside, so 42 s becomes the failure onset and that window will be reported as failed.
        m_appleSpeechInputEnd.insert(stream, onset);
        if (onset < windowStart)
            recordFailureOnset(stream, onset);
    } else {
        // Without a count, only the live text shows what was heard. Text through 25 s at window
        // start 30 s gives an onset of 25 s, which fails the owned window 0–30 s; text through 35
        // s is capped to 30 s, and that window keeps its result.
        onset = std::max(std::min(liveCoveredThrough(stream).value_or(0.0), windowStart), 0.0);
        recordFailureOnset(stream, onset);
    }
    logLine(chunkpipe::kTag,
            u"Apple Speech live input failed for %1 (%2) — falling back to chunk transcription from %3s (window start %4s)"_s
                .arg(meetingAudioStreamWord(stream), *failure, chunkpipe::oneDecimal(onset),
                     chunkpipe::oneDecimal(windowStart)));
    return false;
}

// On the analyser's clock. The largest end is searched for, since the list is in order of arrival,
// which need not be the order of the ends. None means no stored sentence, which callers treat
// differently from an end at 0.
std::optional<double> ChunkedTranscriptionPipeline::latestLiveEnd(MeetingAudioStream stream) const {
    const auto found = m_appleSpeechFinalSegments.constFind(stream);
    if (found == m_appleSpeechFinalSegments.cend() || found->isEmpty())
        return std::nullopt;
    double latestEnd = found->front().endTime;
    for (const AppleSpeechSegment& segment : *found)
        latestEnd = std::max(latestEnd, segment.endTime);
    return latestEnd;
}

// The same end on the spool's clock; text that lies wholly before start() gives 0, not a negative
// time.
std::optional<double> ChunkedTranscriptionPipeline::liveCoveredThrough(MeetingAudioStream stream) const {
    const std::optional<double> latestEnd = latestLiveEnd(stream);
    if (!latestEnd)
        return std::nullopt;
    return std::max(*latestEnd - timelineLeadSeconds(stream), 0.0);
}

// The later of the stored text's end and the input end. Audio the analyser took counts as covered
// before its sentences arrive: with text through 38 s and input through 42 s, the windows begin at
// 42 s.
std::optional<double> ChunkedTranscriptionPipeline::fallbackCoveredThrough(MeetingAudioStream stream) const {
    const std::optional<double> live = liveCoveredThrough(stream);
    const std::optional<double> inputEnd = appleSpeechInputEnd(stream);
    if (live && inputEnd)
        return std::max(*live, *inputEnd);
    return live ? live : inputEnd;
}

// How many samples from the window's start lie before coverageEnd. At a rate of 10, a window of
// 100 samples from sample 300 starts at 30 s: coverage through 34.26 s gives 42.6, rounded to 43,
// and through 45 s gives 150, held to 100. Missing or non-finite coverage gives 0, so the whole
// window is transcribed.
qint64 ChunkedTranscriptionPipeline::coveredPrefixSamples(qint64 startSample, qint64 sampleCount, int sampleRate,
                                                          std::optional<double> coverageEnd) {
    if (sampleRate <= 0 || sampleCount <= 0 || !coverageEnd || !std::isfinite(*coverageEnd))
        return 0;
    const double windowStart = double(startSample) / sampleRate;
    if (!(*coverageEnd > windowStart))
        return 0;
    const double covered = (*coverageEnd - windowStart) * sampleRate;
    if (!std::isfinite(covered))
        return 0;
    // std::round takes halves away from zero; the clamp comes before the
    // conversion so that no huge value overflows it.
    return qint64(std::clamp(std::round(covered), 0.0, double(sampleCount)));
}

// Takes a time on the spool's clock and keeps it on the analyser's, where the live sentences it is
// compared with lie: 42 s with a lead of 2 s is stored as 44 s. Only the track's first fallback
// window sets it; later ones leave it as it is.
void ChunkedTranscriptionPipeline::recordChunkHandoff(MeetingAudioStream stream, double seconds) {
    if (m_appleSpeechChunkHandoff.contains(stream))
        return;
    const double handoff = seconds + timelineLeadSeconds(stream);
    m_appleSpeechChunkHandoff.insert(stream, handoff);
    // Sentences of an analyser whose input fell behind keep arriving for
    // the audio it took; the windows own only what comes after the hand-off.
    const double persisted = latestLiveEnd(stream).value_or(handoff);
    // With live text through 40 s and a hand-off at 44 s, a known input end lets sentences through
    // up to 44 s, because the windows start only there. With no known input end the limit stays at
    // 40 s.
    m_appleSpeechHandoffPersistedThrough.insert(stream, m_appleSpeechInputEnd.contains(stream)
                                                            ? std::max(persisted, handoff)
                                                            : persisted);

    // A sorted copy, because sentences were stored as they arrived and the tail must end with the
    // words spoken last.
    QList<AppleSpeechSegment> accepted = m_appleSpeechFinalSegments.value(stream);
    std::stable_sort(accepted.begin(), accepted.end(), [](const AppleSpeechSegment& a, const AppleSpeechSegment& b) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : a.endTime < b.endTime;
    });
    QStringList lastTexts;
    // With ten sentences this takes indexes 2 to 9; with fewer than eight it takes them all.
    for (qsizetype i = std::max<qsizetype>(accepted.size() - chunkpipe::kHandoffTailSegments, 0); i < accepted.size(); ++i)
        lastTexts.append(accepted[i].text);
    const QString liveTail = lastTexts.join(u' ').trimmed();
    if (liveTail.isEmpty())
        return;
    MeetingChunkOverlapState& overlap = overlapState(stream);
    // Lets the first fallback window drop words that the last live sentences have already
    // delivered.
    overlap.acceptedTail = MeetingChunkOverlapDeduplicator::updatedTail(overlap.acceptedTail, liveTail);
}

// Takes a window on the spool's clock and shifts it by the lead. Any overlap is enough, touching
// ends are not: with a lead of 2 s, window 30–60 s is compared as 32–62 s, so a sentence ending at
// 32 s does not count and one of 31.5–32.5 s does.
bool ChunkedTranscriptionPipeline::liveTextCovers(MeetingAudioStream stream, double start, double end) const {
    const double lead = timelineLeadSeconds(stream);
    const QList<AppleSpeechSegment> accepted = m_appleSpeechFinalSegments.value(stream);
    return std::any_of(accepted.cbegin(), accepted.cend(), [&](const AppleSpeechSegment& segment) {
        return start + lead < segment.endTime && segment.startTime < end + lead;
    });
}

// Keeps the earliest onset: after 50 s a report of 42 s replaces it, and a later one of 55 s
// changes nothing. An onset can thus only add failed windows, not take any back.
void ChunkedTranscriptionPipeline::recordFailureOnset(MeetingAudioStream stream, double seconds) {
    const auto found = m_appleSpeechFailureOnset.constFind(stream);
    m_appleSpeechFailureOnset.insert(stream, found == m_appleSpeechFailureOnset.cend() ? seconds
                                                                                       : std::min(*found, seconds));
}

// Subtract this to go from the analyser's clock to the spool's, add it to go the other way. It is
// 0 for a track with no recorded lead.
double ChunkedTranscriptionPipeline::timelineLeadSeconds(MeetingAudioStream stream) const {
    return double(m_appleSpeechTimelineLeadSamples.value(stream, 0)) / kSampleRate;
}

std::optional<double> ChunkedTranscriptionPipeline::appleSpeechFailureOnset(MeetingAudioStream stream) const {
    return chunkpipe::valueIfPresent(m_appleSpeechFailureOnset, stream);
}

// On the spool's clock, unlike the two hand-off values below.
std::optional<double> ChunkedTranscriptionPipeline::appleSpeechInputEnd(MeetingAudioStream stream) const {
    return chunkpipe::valueIfPresent(m_appleSpeechInputEnd, stream);
}

// On the analyser's clock, with the lead included.
std::optional<double> ChunkedTranscriptionPipeline::appleSpeechChunkHandoff(MeetingAudioStream stream) const {
    return chunkpipe::valueIfPresent(m_appleSpeechChunkHandoff, stream);
}

std::optional<double> ChunkedTranscriptionPipeline::appleSpeechHandoffPersistedThrough(MeetingAudioStream stream) const {
    return chunkpipe::valueIfPresent(m_appleSpeechHandoffPersistedThrough, stream);
}

QCoro::Task<> ChunkedTranscriptionPipeline::finalizeAppleSpeechAnalyzers() {
    if (m_appleSpeechDidFinalize || !m_transcriber.isAvailable())
        co_return;
    if (m_appleSpeechFinalizeHandles.isEmpty())
        co_return;
    // Set before the first suspension, so that a second stop() arriving while the streams finish
    // does not finish and report them again.
    m_appleSpeechDidFinalize = true;
    // The analysers get no new samples while they are being finished.
    m_appleSpeechInputRouter.clearHandlers();

    QHash<MeetingAudioStream, bool> finished;
    for (const MeetingAudioStream stream : chunkpipe::kStreams) {
        const auto found = m_appleSpeechFinalizeHandles.constFind(stream);
        if (found == m_appleSpeechFinalizeHandles.cend())
            continue;
        // A copy, since the table may change while this coroutine is suspended and the iterator
        // would then be invalid.
        const AppleSpeechMeetingStreamHandle handle = *found;
        std::optional<bool> answer;
        try {
            QCoro::Task<std::optional<bool>> bounded = finishWhileReading(handle);
            answer = co_await std::move(bounded);
        } catch (const std::exception& error) {
            // The finaliser promises not to throw; one that does has not
            // finished its stream.
            logLine(chunkpipe::kTag, u"Apple Speech finalizer threw: %1"_s.arg(QString::fromLocal8Bit(error.what())));
            answer = false;
        }
        // None means the wait was given up, which needs an onset and a cancellation; a plain false
        // is an analyser that answered by itself that it failed.
        if (!answer) {
            handleFinalizationTimeout(stream, handle);
            answer = false;
        }
        finished.insert(stream, *answer);
    }

    QList<ChunkedTranscriptionWindowResult> results;
    // An onset outranks the finish result: with one at 42 s, window 0–30 s keeps what the live
    // text says, while 30–60 s fails because it ends later. Without an onset the track must have
    // finished properly, or all its windows fail.
    for (const AppleSpeechMeetingWindow& owned : m_appleSpeechWindows) {
        const double start = seconds(owned.window.startSample);
        const double end = seconds(owned.window.startSample + owned.window.sampleCount);
        const Terminal heard = liveTextCovers(owned.stream, start, end) ? Terminal::speech : Terminal::empty;
        Terminal terminal = Terminal::failed;
        if (const std::optional<double> onset = appleSpeechFailureOnset(owned.stream))
            terminal = *onset < end ? Terminal::failed : heard;
        else if (finished.value(owned.stream, false))
            terminal = heard;
        results.append(ChunkedTranscriptionWindowResult{owned.stream, owned.window, kSampleRate, terminal});
    }
    if (!results.isEmpty()) {
        // All results go in one call where the receiver takes them so; otherwise each is reported
        // singly, like a transcribed window.
        if (onWindowsProcessed) {
            onWindowsProcessed(results);
        } else {
            for (const ChunkedTranscriptionWindowResult& result : results)
                reportWindow(result.stream, result.window, result.terminal);
        }
    }
    m_appleSpeechOwningStreams.clear();
    // Emptied only now: during the waits above, the last sentences needed their handle to be
    // accepted, and they count towards the results.
    m_appleSpeechFinalizeHandles.clear();

    using chunkpipe::valueIfPresent;
    logLine(chunkpipe::kTag, u"Apple Speech continuous analyzers finalized (system=%1, mic=%2)"_s
                                 .arg(chunkpipe::finalizationWord(valueIfPresent(finished, MeetingAudioStream::system)),
                                      chunkpipe::finalizationWord(valueIfPresent(finished, MeetingAudioStream::microphone))));
}

// Waits for the finish as long as the analyser keeps reading its input, rather than for a fixed
// time. The answer is none when a whole check interval passes without progress. The handle is
// taken by value because the frame has to hold it while suspended.
QCoro::Task<std::optional<bool>> ChunkedTranscriptionPipeline::finishWhileReading(
    AppleSpeechMeetingStreamHandle handle) {
    auto outcome = std::make_shared<OneShotResult<std::optional<bool>>>();
    // Lives on this thread for as long as the wait.
    QObject anchor;
    // Detached: its frame ends by itself when the finish does.
    settleFinish(m_transcriber.finishMeetingAppleSpeechStream(handle), outcome);
    std::optional<qint64> read = m_transcriber.meetingLiveInputProgress(handle);
    // With progress readings of 100 at the start, then 250 and 250, the first check goes on
    // waiting and the second gives up. An unknown progress at either reading also gives up.
    const auto check = [this, &handle, &read, outcome] {
        const std::optional<qint64> now = m_transcriber.meetingLiveInputProgress(handle);
        if (now && read && *now > *read) {
            read = now;
            return;
        }
        outcome->resolve(std::nullopt);
    };
    // The callback refers to locals of this frame. The timer is declared after them and so is
    // destroyed first, and no check can run once they are gone.
    const std::unique_ptr<TimerSource::Timer> checks = m_timers.repeating(
        std::chrono::milliseconds(qint64(kFinalizationTimeoutSeconds * 1000)), &anchor, check);
    co_return co_await outcome->wait(anchor);
}

// Holds the task and a share of the outcome in its own frame, so it can go on after
// finishWhileReading() has given up and left. Nobody awaits it, so an exception is handed to the
// outcome instead of being lost.
QCoro::Task<> ChunkedTranscriptionPipeline::settleFinish(QCoro::Task<bool> finishing,
                                                         std::shared_ptr<OneShotResult<std::optional<bool>>> outcome) {
    try {
        outcome->resolve(std::optional<bool>(co_await std::move(finishing)));
    } catch (...) {
        outcome->fail(std::current_exception());
    }
}

void ChunkedTranscriptionPipeline::handleFinalizationTimeout(MeetingAudioStream stream,
                                                             const AppleSpeechMeetingStreamHandle& handle) {
    // What the stored sentences reach is all that is known to have been heard. With none the onset
    // is 0, and every owned window of the track is reported as failed.
    const double onset = liveCoveredThrough(stream).value_or(0.0);
    recordFailureOnset(stream, onset);
    logLine(chunkpipe::kTag, u"Apple Speech finalization for %1 timed out after 30s — cancelling the session; windows "
                             u"past %2s fall back to archived audio"_s
                                 .arg(meetingAudioStreamWord(stream), chunkpipe::oneDecimal(onset)));
    // Left to run on its own: the stop does not wait for the cancellation.
    QCoro::Task<> cancelling = cancelInBackground(m_transcriber, handle);
}

// Takes the transcriber and a copy of the handle instead of the pipeline, which may be gone before
// the cancellation ends; the transcriber has to outlive it. Exceptions are logged here because no
// caller awaits the task.
QCoro::Task<> ChunkedTranscriptionPipeline::cancelInBackground(MeetingChunkTranscriber& transcriber,
                                                               AppleSpeechMeetingStreamHandle handle) {
    try {
        QCoro::Task<> cancelling = transcriber.cancelMeetingLiveSession(std::move(handle));
        co_await std::move(cancelling);
    } catch (const std::exception& error) {
        logLine(chunkpipe::kTag, u"Apple Speech cancellation failed: %1"_s.arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logLine(chunkpipe::kTag, u"Apple Speech cancellation failed"_s);
    }
}
