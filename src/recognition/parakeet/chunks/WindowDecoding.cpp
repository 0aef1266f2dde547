/*
 * Turns one window of audio into timed tokens, and gives a window that came out empty one more
 * decoding over slightly different bounds. decodeWindow pads the samples, hands them to the worker
 * with a fresh decoder state and zips the returned parallel lists into TokenEntry records.
 * retryEmptyWindow reads its audio again from the processor's sample source, passes over
 * near-silent spans and keeps the second result when it looks plausible. Positions arrive as
 * samples of the whole input and go to the runtime as frames. Nothing is kept between calls.
 */
#include "recognition/parakeet/chunks/WindowDecoding.h"

#include "core/CancelledError.h"
#include "core/Log.h"
#include "recognition/parakeet/chunks/ChunkProcessor.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kWindowFrame = ChunkProcessor::kFrameSamples;
// A later window is retried this much earlier, the first one this much shorter.
constexpr qint64 kRetryShiftSamples = 15'360;
// Both distances are whole frames of 1280 samples, 12 and 6, so a shifted start keeps its
// alignment to the frame grid.
constexpr qint64 kFirstWindowRetryTrimSamples = 7'680;

// A decoder state that cannot be made fails the window, and with it the run,
// rather than the program: the other windows are cancelled and awaited.
std::unique_ptr<ParakeetDecoderState> freshDecoderState(const ParakeetAsrManager& manager, int layerCount,
                                                        QStringView tag) {
    std::unique_ptr<ParakeetDecoderState> state;
    try {
        state = manager.makeDecoderState(layerCount);
    } catch (const std::exception& error) {
        logLine(tag, u"Failed to allocate decoder state: "_s + QString::fromUtf8(error.what()));
        throw;
    }
    // A null state is treated like a thrown failure, so callers can dereference the result
    // unchecked.
    if (!state) {
        logLine(tag, u"Failed to allocate decoder state: the runtime gave none"_s);
        throw ParakeetRuntimeError::decoderStateUnavailable(u"the runtime gave no decoder state"_s);
    }
    state->reset();
    return state;
}

// Rounds up so that a trailing partial frame is still decoded: 240,000 samples are 187.5 frames
// and give 188.
qint64 framesFor(qint64 samples) {
    return static_cast<qint64>(std::ceil(static_cast<double>(samples) / static_cast<double>(kWindowFrame)));
}

bool isEmptyHypothesis(const ParakeetWindowHypothesis& hypothesis) {
    return hypothesis.tokenIds.empty() || hypothesis.encodedFrameCount == 0;
}

QString seconds2(qint64 samples) {
    return QString::number(static_cast<double>(samples) / static_cast<double>(ChunkProcessor::kSampleRate), 'f', 2);
}

constexpr QStringView kRetryTag = u"EmptyWindowRetry";

} // namespace

std::vector<TokenEntry> zipTokenArrays(const std::vector<qint64>& tokenIds, const std::vector<qint64>& timestamps,
                                       const std::vector<float>& confidences, const std::vector<qint64>& durations) {
    // Cutting to the shortest list keeps every index in range but drops the surplus silently;
    // callers therefore compare lengths and fill in durations first.
    const size_t count = std::min({tokenIds.size(), timestamps.size(), confidences.size(), durations.size()});
    std::vector<TokenEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i)
        entries.push_back({tokenIds[i], timestamps[i], confidences[i], durations[i]});
    return entries;
}

TaskResult decodeWindow(ParakeetAsrManager& worker, WindowDecodeArguments arguments, std::stop_token stop) {
    // Made before the empty check, so an allocation failure surfaces even for a window without
    // samples.
    const std::unique_ptr<ParakeetDecoderState> state =
        freshDecoderState(worker, arguments.decoderLayerCount, u"ChunkProcessor");
    TaskResult result{arguments.windowIndex, {}, arguments.workerIndex};
    std::vector<float>& samples = arguments.windowSamples;
    if (samples.empty())
        return result;
    // Taken before the padding, because the runtime must be told how many samples are real audio.
    // The arguments came by value, so padding in place leaves the caller's vector alone.
    const qint64 validCount = static_cast<qint64>(samples.size());
    if (validCount < arguments.modelWindowSamples)
        samples.resize(static_cast<size_t>(arguments.modelWindowSamples), 0.0f);

    ParakeetWindowInput input;
    input.samples = samples;
    input.validSampleCount = validCount;
    // The left context is fed to the model but not counted as frames to decode. With 240,000 valid
    // samples of which 1280 are context, 238,720 remain, or 187 frames after rounding up, and
    // contextFrames is 1.
    input.framesToDecode = framesFor(validCount - arguments.contextSamples);
    input.contextFrames = arguments.contextSamples / kWindowFrame;
    input.isLastWindow = arguments.isLast;
    input.frameOffset = arguments.origin / kWindowFrame;
    input.language = arguments.language;
    input.warmupStartFrame = arguments.warmupStartFrame;
    input.noWarmupPrefix = arguments.noWarmupPrefix;
    if (!arguments.noWarmupPrefix)
        input.warmupFrameIndex = 0;
    ParakeetWindowHypothesis hypothesis = worker.inferWindow(input, *state, stop);
    if (isEmptyHypothesis(hypothesis))
        return result;

    const size_t n = hypothesis.tokenIds.size();
    if (hypothesis.timestamps.size() != n || hypothesis.confidences.size() != n)
        throw ParakeetRuntimeError::processingFailed(u"Token, timestamp, and confidence arrays are misaligned"_s);
    // Durations are optional, unlike the other lists. Without the zeros, an empty duration list
    // would make zipTokenArrays return no tokens at all.
    if (hypothesis.durations.size() != n)
        hypothesis.durations.assign(n, 0);
    result.tokens =
        zipTokenArrays(hypothesis.tokenIds, hypothesis.timestamps, hypothesis.confidences, hypothesis.durations);
    return result;
}

float spanRMS(const ParakeetSampleSource& source, qint64 start, qint64 end) {
    if (end <= start)
        return 0;
    std::vector<float> samples(static_cast<size_t>(end - start), 0.0f);
    source(start, samples);
    double sum = 0;
    // Summed in double, so that many small squares added to a large total do not lose their
    // precision.
    for (const float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

std::optional<std::vector<TokenEntry>> EmptyWindowRetry::retryEmptyWindow(
    const Span& span, qint64 windowIndex, ParakeetAsrManager& manager, int decoderLayerCount, qint64 contextSamples,
    qint64 modelWindowSamples, const ChunkProcessor& processor, const std::optional<QString>& language,
    std::stop_token stop) {
    // The last window, one decoded with a warm-up prefix and an empty span are not retried; the
    // caller keeps its empty result.
    if (span.isLast || span.usedWarmupPrefix || span.start >= span.end)
        return std::nullopt;
    const float rms = spanRMS(processor.sampleSource, span.start, span.end);
    // The opening parenthesis is left unclosed here; each of the two log messages closes it after
    // adding the rms.
    const QString spanText = u"empty window %1 (%2\u2013%3 s"_s.arg(windowIndex).arg(seconds2(span.start),
                                                                                     seconds2(span.end));
    const QString rmsText = QString::number(rms, 'f', 4);
    if (rms < kSilenceRMS) {
        logLine(kRetryTag, spanText + u") is silence (rms "_s + rmsText + u"): no retry"_s);
        return std::nullopt;
    }
    if (stop.stop_requested())
        throw CancelledError();

    // Bounds for window 0: it has no room to move earlier, so only its end changes. A span of 0 to
    // 240,000 is retried as 0 to 232,320, without left context.
    qint64 retryStart = 0;
    qint64 retryEnd = span.end - kFirstWindowRetryTrimSamples;
    qint64 lead = 0;
    if (windowIndex > 0) {
        // A window that starts within the shift of the input's start is
        // retried from the input's start: nothing is read before sample 0.
        retryStart = std::max<qint64>(0, span.start - kRetryShiftSamples);
        retryEnd = span.end - kRetryShiftSamples;
        // Context is limited to what lies before the retry, so the read never begins below sample
        // 0. For a span of 192,000 to 430,720 with 1280 context samples, the retry covers 176,640
        // to 415,360, reads from 175,360 and takes 240,000 samples.
        lead = std::min(retryStart, contextSamples);
    }
    // A span shorter than the trim gives a negative length, clamped to 0. Inference is then
    // skipped and the empty hypothesis is logged as discarded.
    const qint64 count = std::max<qint64>(0, retryEnd - retryStart + lead);
    std::vector<float> samples;
    if (count > 0) {
        samples.reserve(static_cast<size_t>(std::max(count, modelWindowSamples)));
        samples.resize(static_cast<size_t>(count), 0.0f);
        processor.sampleSource(retryStart - lead, samples);
    }
    const std::unique_ptr<ParakeetDecoderState> state = freshDecoderState(manager, decoderLayerCount, kRetryTag);

    ParakeetWindowHypothesis hypothesis;
    if (!samples.empty()) {
        if (count < modelWindowSamples)
            samples.resize(static_cast<size_t>(modelWindowSamples), 0.0f);
        ParakeetWindowInput input;
        input.samples = samples;
        input.validSampleCount = count;
        input.framesToDecode = framesFor(count - lead);
        input.contextFrames = lead / kWindowFrame;
        input.isLastWindow = false;
        // Offset of the shifted start, not of the original window, so timestamps stay on the whole
        // input's time line: 176,640 / 1280 = 138, where the window itself began at frame 150.
        input.frameOffset = retryStart / kWindowFrame;
        input.language = language;
        input.warmupStartFrame = 0;
        input.noWarmupPrefix = true;
        hypothesis = manager.inferWindow(input, *state, stop);
        // Clears tokens that came without encoded frames, which could otherwise pass the
        // acceptance test below.
        if (isEmptyHypothesis(hypothesis))
            hypothesis = {};
    }

    const size_t n = hypothesis.tokenIds.size();
    // In single precision, as the toolkit reports confidences: two tokens of
    // 0.7 must average to exactly the threshold.
    const float confidenceSum = std::accumulate(hypothesis.confidences.begin(), hypothesis.confidences.end(), 0.0f);
    const float meanConfidence =
        hypothesis.confidences.empty() ? 0.0f : confidenceSum / static_cast<float>(hypothesis.confidences.size());
    // Mismatched lists discard the retry here, whereas decodeWindow throws for them. A single
    // token is refused whatever its confidence; 0.9 and 0.6 average 0.75 and are kept, 0.8 and 0.5
    // average 0.65 and are not.
    const bool accepted = hypothesis.timestamps.size() == n && hypothesis.confidences.size() == n && n >= 2 &&
                          meanConfidence >= kMinimumMeanConfidence;
    logLine(kRetryTag, spanText + u", rms "_s + rmsText + u") retried at "_s + seconds2(retryStart) + u"\u2013"_s +
                           seconds2(retryEnd) + u" s: "_s + QString::number(n) + u" tokens, mean confidence "_s +
                           QString::number(meanConfidence, 'f', 2) + u" \u2192 "_s +
                           (accepted ? u"kept"_s : u"discarded"_s));
    if (!accepted)
        return std::nullopt;
    if (hypothesis.durations.size() != n)
        hypothesis.durations.assign(n, 0);
    return zipTokenArrays(hypothesis.tokenIds, hypothesis.timestamps, hypothesis.confidences, hypothesis.durations);
}
