/*
 * Turns samples into text, token timings and confidence, and formats and repairs that text for
 * display. transcribeSamples picks the path by length: up to one model window is decoded by
 * decodeOneWindow on a pool thread, anything longer goes to ChunkProcessor. Both paths end with
 * token times clamped to the audio's duration, which timestampedText then turns into lines shifted
 * by the chunk's offset. The functions keep no state between calls; what lasts is in the manager
 * and decoder state passed in.
 */
#include "recognition/parakeet/engine/ParakeetTranscription.h"

#include "core/Clock.h"
#include "core/ThreadPoolTask.h"
#include "recognition/catalog/RussianYoRestorer.h"
#include "recognition/catalog/UnknownTokenRepair.h"
#include "recognition/SegmentTimestamp.h"
#include "recognition/parakeet/chunks/ChunkProcessor.h"
#include "recognition/parakeet/chunks/WindowDecoding.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "text/SentenceBoundaryRules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

// The base class is initialised before the member, so `reason` is still intact when Error's
// arguments are built and is moved from only afterwards.
ParakeetPreviewSkipped::ParakeetPreviewSkipped(QString reason)
    : Error(u"parakeet_preview_skipped"_s, reason, u"preview skipped: "_s + reason), m_reason(std::move(reason)) {}

namespace ParakeetTranscription {

namespace {

// The toolkit knows 28 languages; only the first 22 are handed on, the
// Cyrillic and Greek ones are left to its own detection.
constexpr QStringView kHintedLanguages[] = {u"en", u"es", u"fr", u"de", u"it", u"pt", u"ro", u"nl",
                                            u"da", u"sv", u"fi", u"hu", u"et", u"lv", u"lt", u"mt",
                                            u"pl", u"cs", u"sk", u"sl", u"hr", u"bs"};

// Upper limit handed to the sentence splitter for one timestamped line.
constexpr double kMaximumSegmentSeconds = 30;

QString line(double start, double end, const QString& text) {
    return u'[' + formatTimestamp(start) + u" --> "_s + formatTimestamp(end) + u"]  "_s + text;
}

// Token times come in whole 80 ms encoder frames and a token lasts at least
// one, so the last token of an input that ends inside a frame ends up to a
// frame after the audio: the times are kept inside the input.
void keepTimingsInside(ParakeetAsrResult& result) {
    for (ParakeetTokenTiming& timing : result.tokenTimings) {
        // The start is clamped first because it is the lower bound for the end, which keeps start
        // <= end <= duration. In 1.0 s of audio, a token at 0.96 to 1.04 s ends up at 0.96 to 1.0
        // s.
        timing.startTime = std::clamp(timing.startTime, 0.0, result.duration);
        timing.endTime = std::clamp(timing.endTime, timing.startTime, result.duration);
    }
}

} // namespace

QString formatTimestamp(double seconds) { return formatSegmentTimestamp(seconds); }

// The match is exact and case-sensitive: "en" is handed on, while "EN", "en-US" and "ru" give no
// hint.
std::optional<QString> languageHint(const std::optional<QString>& language) {
    if (!language)
        return std::nullopt;
    for (QStringView code : kHintedLanguages) {
        if (*language == code)
            return code.toString();
    }
    return std::nullopt;
}

QString timestampedText(const ParakeetAsrResult& chunk, double offset) {
    // Without timings there is nothing to split by, so the whole chunk becomes one line, even if
    // its text is empty.
    if (chunk.tokenTimings.empty())
        return line(offset, offset + chunk.duration, repairUnknownTokens(chunk.text));
    QList<SentenceBoundaryRules::TimedToken> tokens;
    tokens.reserve(static_cast<qsizetype>(chunk.tokenTimings.size()));
    for (const ParakeetTokenTiming& timing : chunk.tokenTimings)
        tokens.append({timing.token, timing.startTime, timing.endTime});
    QStringList lines;
    for (const SentenceBoundaryRules::TimedSegment& segment :
         SentenceBoundaryRules::timedSentences(tokens, kMaximumSegmentSeconds)) {
        QString text = segment.text;
        // Tokens carry "▁" where a word begins. It is replaced before trimming because the first
        // token's marker turns into a leading space.
        text.replace(u"▁"_s, u" "_s);
        lines.append(line(offset + segment.start, offset + segment.end, repairUnknownTokens(text.trimmed())));
    }
    return lines.join(u'\n');
}

// Whether to restore is decided on the plain text alone, and the timestamped text follows. That
// one has been through the unknown-token repair in timestampedText already, so only the
// replacements are applied to it.
void repairTexts(const RussianYoRestorer& restorer, QString& text, QString& timestamped) {
    const RussianYoRestorer::Result restored = restorer.restore(repairUnknownTokens(text));
    text = restored.text;
    if (restored.applied && restored.replacementCount >= 1)
        timestamped = RussianYoRestorer::applyReplacements(timestamped).text;
}

// Pads the samples to the full window, lets the manager infer it with `state`, then converts the
// hypothesis into text, timings and confidence.
ParakeetAsrResult decodeOneWindow(ParakeetAsrManager& manager, std::vector<float> samples,
                                  ParakeetDecoderState& state, const std::optional<QString>& language,
                                  std::stop_token stop) {
    // Taken before the padding; the valid sample count, the frame count and the duration all
    // depend on the real length.
    const qint64 count = static_cast<qint64>(samples.size());
    if (count < kMinimumSamples || count > ChunkProcessor::kModelWindowSamples)
        throw ParakeetRuntimeError::processingFailed(u"one window holds 4800 to 240000 samples, got %1"_s.arg(count));
    // Zero-filled to the model's window.
    samples.resize(static_cast<size_t>(ChunkProcessor::kModelWindowSamples), 0.0f);
    ParakeetWindowInput input;
    input.samples = samples;
    input.validSampleCount = count;
    // Rounds up so that a partly filled last frame is decoded too. With 80 ms frames of 1,280
    // samples, 4,800 samples are 3.75 frames and 4 are decoded; the zero padding beyond that is
    // left out.
    input.framesToDecode = (count + ChunkProcessor::kFrameSamples - 1) / ChunkProcessor::kFrameSamples;
    input.isLastWindow = true;
    input.language = language;
    const ParakeetWindowHypothesis hypothesis = manager.inferWindow(input, state, stop);
    const size_t tokens = hypothesis.tokenIds.size();
    // The four lists describe the same tokens by position, so a difference in length would pair
    // tokens with the wrong times or confidences.
    if (hypothesis.timestamps.size() != tokens || hypothesis.confidences.size() != tokens ||
        hypothesis.durations.size() != tokens)
        throw ParakeetRuntimeError::processingFailed(u"the window's token lists differ in length"_s);
    ParakeetAsrResult result;
    result.text = manager.tokensToText(hypothesis.tokenIds);
    result.tokenTimings =
        manager.tokenTimings(hypothesis.tokenIds, hypothesis.timestamps, hypothesis.confidences, hypothesis.durations);
    result.confidence =
        manager.overallConfidence(static_cast<qint64>(tokens), result.text.isEmpty(), hypothesis.confidences);
    // Must be set before the next call, which clamps the timings to it.
    result.duration = static_cast<double>(count) / kSampleRate;
    keepTimingsInside(result);
    return result;
}

// `manager` is held by reference across the suspension, so the caller must keep it alive until the
// task ends; transcribeChunks does so with its own shared pointer.
QCoro::Task<ParakeetAsrResult> transcribeSamples(ParakeetAsrManager& manager, std::vector<float> samples,
                                                  std::shared_ptr<ParakeetDecoderState> state,
                                                  std::optional<QString> language, const Clock& clock,
                                                  std::stop_token stop) {
    const qint64 count = static_cast<qint64>(samples.size());
    if (count < kMinimumSamples)
        throw ParakeetRuntimeError::processingFailed(
            u"the toolkit needs at least 4800 samples, got %1"_s.arg(count));
    const double started = clock.monotonicSeconds();
    // Exactly one window, 240,000 samples or 15 s, still takes the short path. Only that path uses
    // `state`; the processor isn't given it.
    if (count > ChunkProcessor::kModelWindowSamples) {
        auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
        ChunkProcessor processor;
        processor.totalSamples = count;
        processor.sampleSource = [shared](qint64 offset, std::span<float> destination) {
            // How much real audio lies behind the offset. With 250,000 samples, an offset of
            // 240,000 and room for 240,000, 10,000 are copied and the rest stays zero; an offset
            // past the end gives 0, and no pointer is formed from it.
            const qint64 available = std::clamp<qint64>(static_cast<qint64>(shared->size()) - offset, 0,
                                                        static_cast<qint64>(destination.size()));
            std::fill(destination.begin(), destination.end(), 0.0f);
            if (available > 0)
                std::memcpy(destination.data(), shared->data() + offset, static_cast<size_t>(available) * sizeof(float));
        };
        QCoro::Task<ParakeetAsrResult> processing = processor.process(manager, clock, started, {}, language, stop);
        ParakeetAsrResult result = co_await std::move(processing);
        keepTimingsInside(result);
        co_return result;
    }
    // The blocking decode runs on a pool thread to keep the awaiting thread free. The job shares
    // ownership of `state` and takes over the samples.
    QCoro::Task<ParakeetAsrResult> decoding =
        runOnThreadPool([&manager, samples = std::move(samples), state, language, stop]() mutable {
            return decodeOneWindow(manager, std::move(samples), *state, language, stop);
        });
    ParakeetAsrResult result = co_await std::move(decoding);
    // Measured from before the job was queued, so time spent waiting for a pool thread is
    // included.
    result.processingTime = clock.monotonicSeconds() - started;
    co_return result;
}

} // namespace ParakeetTranscription
