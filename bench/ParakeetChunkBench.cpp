// The Parakeet chunk processor over one hour of mapped, normalised audio with
// the scripted runtime. Planning (the 300-s chunks and each chunk's windows)
// is measured against one sum-of-squares pass over the same file, and the
// merge of every window's tokens against one stable sort of them, in the
// same run. The exit status says whether the aims were met and the merge
// kept exactly the spoken tokens.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "audio/chunks/BoundedChunkPlanner.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "core/Clock.h"
#include "fakes/runtimes/parakeet/ParakeetTimeline.h"
#include "fakes/runtimes/parakeet/ScriptedParakeetAsrManager.h"
#include "recognition/parakeet/chunks/ChunkProcessor.h"
#include "recognition/parakeet/chunks/ChunkSampleSources.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// In samples at 16 kHz: 3,600 s gives 57,600,000, which the normalised file stores as 230,400,000
// bytes of floats.
const qint64 kHour = bench::sized<qint64>(3'600, 120) * 16'000;

// Speech with a short pause every 7 s, so that quiet frames exist to be found.
ParakeetTimeline hourTimeline() {
    // Pauses last 4,800 samples (0.3 s) at a hundredth of the surrounding level, and the loop
    // condition keeps each one wholly inside the audio. A token frame is 1,280 samples, so the
    // full hour has 45,000 frames for words.
    ParakeetTimeline timeline(kHour, 0.05f);
    for (qint64 at = 7 * 16'000; at + 4'800 < kHour; at += 7 * 16'000)
        timeline.sound(at, at + 4'800, 0.0005f);
    timeline.words(0, kHour / 1280);
    return timeline;
}

// Writes bare floats in the machine's own byte order with no header, block by block so that the
// hour is never held in memory at once. The last block is usually short: the full hour takes 54
// blocks of 1,048,576 samples and one of 976,896. A short write counts as failure.
bool writeNormalized(const ParakeetTimeline& timeline, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<float> block(1 << 20);
    for (qint64 at = 0; at < timeline.totalSamples(); at += static_cast<qint64>(block.size())) {
        const qint64 count = std::min<qint64>(static_cast<qint64>(block.size()), timeline.totalSamples() - at);
        timeline.read(at, std::span<float>(block.data(), static_cast<size_t>(count)));
        const qint64 bytes = count * 4;
        if (file.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes)
            return false;
    }
    return true;
}

// Makes a processor that sees one chunk as if it were a whole recording. For a chunk from
// 4,800,000 to 9,600,000, offset 0 reads sample 4,800,000 and totalSamples is 4,800,000. The
// closure holds copies of the source and the start because it outlives this function's locals.
ChunkProcessor chunkProcessor(const MappedNormalizedAudioSource& audio, const BoundedChunk& chunk) {
    ChunkProcessor processor;
    const ParakeetSampleSource whole = mappedSampleSource(audio);
    const qint64 start = chunk.start;
    processor.sampleSource = [whole, start](qint64 offset, std::span<float> destination) {
        whole(start + offset, destination);
    };
    processor.totalSamples = chunk.end - chunk.start;
    return processor;
}

template <typename T>
T drive(QCoro::Task<T> task) {
    std::optional<T> result;
    bool done = false;
    // Everything is passed as a parameter because the coroutine's frame keeps its parameters. The
    // pointers refer to locals of drive, which stay alive until the flag is set.
    auto driver = [](QCoro::Task<T> t, std::optional<T>* out, bool* finished) -> QCoro::Task<> {
        out->emplace(co_await std::move(t));
        *finished = true;
    }(std::move(task), &result, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return std::move(*result);
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    // Declared before the mapping, so it is destroyed after it: the file is unmapped before its
    // directory is removed.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // One timeline supplies the audio file, the scripted runtime's answers and the expected
    // tokens, so the merged result can be compared token by token.
    const ParakeetTimeline timeline = hourTimeline();
    const QString path = dir.filePath(u"hour.f32"_s);
    if (!writeNormalized(timeline, path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const MappedNormalizedAudioSource audio = MappedNormalizedAudioSource::map(path, kHour);

    // The reference: one plain sum of squares over the mapped file.
    double energy = 0;
    // The sum is kept and printed so that the loop has a visible result and cannot be optimised
    // away. This pass also touches every page of the mapping before planning is timed.
    const double sumOfSquares = bench::bestOf([&] {
        double sum = 0;
        for (const float sample : audio.samples())
            sum += static_cast<double>(sample) * sample;
        energy = sum;
    });

    std::vector<BoundedChunk> chunks;
    size_t windows = 0;
    // The measured body may run several times, so it resets the window count and replaces the
    // chunks on each call. The chunks do not depend on the flag, and the last set is used again
    // for the whole runs below.
    const auto plan = [&](bool lowEnergy) {
        chunks = planBoundedASRChunks(kHour, audio, BoundedChunkSettings::parakeet());
        windows = 0;
        for (const BoundedChunk& chunk : chunks) {
            const ChunkProcessor processor = chunkProcessor(audio, chunk);
            const ChunkLayout layout = processor.chunkLayout(!lowEnergy, true);
            windows += lowEnergy ? processor.lowEnergyChunkStarts(layout.windowSamples, layout.strideSamples, false).size()
                                 : processor.regularChunkStarts(layout.strideSamples).size();
        }
    };
    const double regularPlan = bench::bestOf([&] { plan(false); });
    // Copied at once, because the low-energy plan overwrites the shared count.
    const size_t regularWindows = windows;
    const double lowEnergyPlan = bench::bestOf([&] { plan(true); });
    const size_t lowEnergyWindows = windows;

    // Every window of one run over the whole hour, decoded by the scripted runtime.
    ChunkProcessor hour;
    hour.sampleSource = mappedSampleSource(audio);
    hour.totalSamples = kHour;
    ScriptedParakeetAsrManager manager(timeline);
    const ChunkLayout layout = hour.chunkLayout(true, true);
    std::vector<std::vector<TokenEntry>> windowTokens;
    for (const ChunkStartDecision& start : hour.regularChunkStarts(layout.strideSamples)) {
        // Every window except one starting at 0 is preceded by context samples. If the context
        // were 1,280 and a window started at 160,000, copying would begin at 158,720, while origin
        // stays 160,000 and contextSamples tells how much of the buffer lies before it. The end is
        // clipped to the hour, and a window that reaches or passes that end is the last.
        const qint64 lead = start.start > 0 ? layout.contextSamples : 0;
        const qint64 end = std::min(start.start + layout.windowSamples, kHour);
        WindowDecodeArguments arguments;
        arguments.windowSamples.resize(static_cast<size_t>(end - start.start + lead));
        audio.copySamples(start.start - lead, end - start.start + lead, arguments.windowSamples.data());
        arguments.contextSamples = lead;
        arguments.origin = start.start;
        arguments.isLast = start.start + layout.windowSamples >= kHour;
        windowTokens.push_back(decodeWindow(manager, std::move(arguments), {}).tokens);
    }
    const std::optional<BoundaryTokenIds> boundaryIds = ChunkProcessor::boundaryTokenIds(manager.vocabulary());
    std::vector<TokenEntry> merged;
    // The final sort is timed with the merge, so the figure covers all the work from separate
    // windows to one ordered list.
    const double merge = bench::bestOf([&] {
        merged = ChunkProcessor::sortByTimestamp(hour.mergeAllTokenWindows(windowTokens, boundaryIds));
    });
    // Simply joined, so tokens decoded by two overlapping windows are in here twice.
    std::vector<TokenEntry> all;
    for (const std::vector<TokenEntry>& tokens : windowTokens)
        all.insert(all.end(), tokens.begin(), tokens.end());
    // The pairwise fold that rescans the merged list at every seam, for comparison.
    const double pairwise = bench::bestOf([&] {
        std::vector<TokenEntry> folded = windowTokens.front();
        for (size_t i = 1; i < windowTokens.size(); ++i)
            folded = hour.mergeTokenWindows(std::move(folded), windowTokens[i], boundaryIds);
    });
    // Each pass sorts a fresh copy, as sorting an already sorted list would be a different
    // measurement. The copying is therefore part of the reference, and its share is measured
    // separately below.
    const double sort = bench::bestOf([&] {
        std::vector<TokenEntry> copy = all;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const TokenEntry& a, const TokenEntry& b) { return a.timestamp < b.timestamp; });
    });
    const double copyOnly = bench::bestOf([&] { std::vector<TokenEntry> copy = all; });
    // The sizes are compared first, which keeps the index valid for both lists. One token that is
    // missing, doubled, out of order or on another frame makes the result false.
    bool mergedExactly = merged.size() == timeline.tokens().size();
    for (size_t i = 0; mergedExactly && i < merged.size(); ++i)
        mergedExactly = merged[i].token == timeline.tokens()[i].id && merged[i].timestamp == timeline.tokens()[i].frame;

    // For information: whole runs of the 300-s chunks as the engine makes them, scripted runtime.
    size_t runTokens = 0;
    const double runs = bench::secondsOf([&] {
        for (const BoundedChunk& chunk : chunks) {
            // Each chunk gets a timeline of its own with frames counted from 0, and its source
            // replaces the mapped one. A chunk of 4,800,000 samples has 3,750 frames. The task is
            // driven to its end while the timeline, manager and processor of this iteration still
            // exist.
            ParakeetTimeline piece(chunk.end - chunk.start);
            piece.words(0, (chunk.end - chunk.start) / 1280);
            ScriptedParakeetAsrManager chunkManager(piece);
            ChunkProcessor processor = chunkProcessor(audio, chunk);
            processor.sampleSource = piece.source();
            auto task = processor.process(chunkManager, SystemClock::shared(),
                                          SystemClock::shared().monotonicSeconds(), {}, std::nullopt);
            runTokens += drive(std::move(task)).tokenTimings.size();
        }
    });

    std::printf("input: 3600 s of 16 kHz samples, mapped normalised file (energy %.1f)\n", energy);
    std::printf("sum of squares over the file:        %8.2f ms\n", sumOfSquares * 1e3);
    std::printf("plan, %zu chunks, %zu windows, regular:  %8.3f ms  ratio %.4f\n", chunks.size(), regularWindows,
                regularPlan * 1e3, regularPlan / sumOfSquares);
    std::printf("plan, %zu chunks, %zu windows, low-energy: %6.2f ms  ratio %.3f\n", chunks.size(), lowEnergyWindows,
                lowEnergyPlan * 1e3, lowEnergyPlan / sumOfSquares);
    std::printf("merge of %zu windows (%zu tokens) into %zu: %6.3f ms\n", windowTokens.size(), all.size(),
                merged.size(), merge * 1e3);
    std::printf("stable sort of the %zu tokens:          %6.3f ms (of which copying %.3f ms)\n", all.size(),
                sort * 1e3, copyOnly * 1e3);
    std::printf("merged tokens are the spoken ones: %s\n", mergedExactly ? "yes" : "NO");
    std::printf("pairwise fold rescanning the merged list: %.3f ms, ratio %.2f\n", pairwise * 1e3, pairwise / sort);
    std::printf("for information: %zu chunk runs with the scripted runtime: %.2f s, %zu tokens\n", chunks.size(),
                runs, runTokens);
    bool met = bench::reportGoal({"regular plan / sum of squares", 0.1, "x", bench::GoalBound::AtMost, 4},
                                 regularPlan / sumOfSquares);
    // Using &= rather than && makes sure that every goal is reported even after one has been
    // missed.
    met &= bench::reportGoal({"low-energy plan / sum of squares", 2, "x", bench::GoalBound::AtMost, 3},
                             lowEnergyPlan / sumOfSquares);
    met &= bench::reportGoal({"merge / stable sort of the tokens", 5, "x"}, merge / sort);
    // Wrong tokens fail the run whatever the timings say; only the timing result goes through
    // timedGoalHolds.
    return mergedExactly && bench::timedGoalHolds(met) ? 0 : 1;
}
