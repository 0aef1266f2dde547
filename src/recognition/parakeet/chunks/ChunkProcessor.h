#pragma once

#include "recognition/parakeet/chunks/WindowDecoding.h"
#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <unordered_set>
#include <utility>
#include <vector>

class Clock;

// A window start of a chunked run.
struct ChunkStartDecision {
    // First sample of the window's own audio.
    qint64 start = 0;
    // Read the window with a warm-up prefix before `start`.
    bool useWarmupPrefix = false;
    bool operator==(const ChunkStartDecision&) const = default;
};

// All in samples.
struct ChunkLayout {
    qint64 windowSamples = 0;
    qint64 strideSamples = 0;
    qint64 contextSamples = 0;
    qint64 warmupPrefixSamples = 0;
    bool operator==(const ChunkLayout&) const = default;
};

// A token of an overlap region, placed in time for matching.
struct IndexedToken {
    // Position in its window's list.
    qint64 index = 0;
    TokenEntry token;
    // Seconds.
    double start = 0;
    double end = 0;
};

// Tokens that begin a word or hold only punctuation and symbols.
using BoundaryTokenIds = std::unordered_set<qint64>;

// Turns a long 16 kHz mono input into one Parakeet transcription: cuts it into
// overlapping windows of the model's 15 s, decodes up to the manager's worker
// count of them at once (each on its own manager and decoder state), gives
// empty windows a retry, and merges the windows' tokens across the overlaps.
// A value: every run builds its own state, so one processor may run twice.
struct ChunkProcessor {
    static constexpr qint64 kSampleRate = 16'000;
    static constexpr qint64 kFrameSamples = 1'280;
    static constexpr qint64 kModelWindowSamples = 240'000;
    // The model takes a window's own samples plus its left context only up to this.
    static constexpr qint64 kMaximumWindowWithContextSamples = kModelWindowSamples - 160;
    // A window must begin at least this long before the previous one ends.
    static constexpr qint64 kMinimumWindowTailSamples = 7'680;

    ParakeetSampleSource sampleSource;
    qint64 totalSamples = 0;
    // The log tag of the processor's lines.
    QString logger = QStringLiteral("ChunkProcessor");
    double overlapSeconds = 2.0;
    qint64 melContextSamples = 1'280;
    qint64 noMelWarmupPrefixFrames = 0;

    // `startTime` is the caller's start in `clock`'s monotonic seconds;
    // `stop` is the calling task's cancellation. Fails with the sample
    // source's failure, a window's failure (the first one collected; the
    // other windows are cancelled and awaited first) or CancelledError.
    QCoro::Task<ParakeetAsrResult> process(ParakeetAsrManager& manager, const Clock& clock, double startTime,
                                           ParakeetProgress progress, std::optional<QString> language,
                                           std::stop_token stop = {}) const;

    ChunkLayout chunkLayout(bool melContextEnabled, bool isParakeetV3) const;
    qint64 strideSamples(qint64 windowSamples) const;
    std::vector<ChunkStartDecision> regularChunkStarts(qint64 stride) const;
    // Moves each start into a quiet frame near its place on the stride grid
    // when one is clearly quieter than its neighbourhood. Reads the source.
    std::vector<ChunkStartDecision> lowEnergyChunkStarts(qint64 windowSamples, qint64 stride,
                                                         bool warmupPrefixEnabled) const;
    // Whether sound comes before 0.2 s of silence when reading on from `position`.
    bool speechFollows(qint64 position) const;
    double meanSquareAround(qint64 position, qint64 halfWidth) const;

    // Merging. None of these depends on totalSamples.
    static std::optional<BoundaryTokenIds> boundaryTokenIds(const ParakeetVocabulary& vocabulary);
    static bool containsWordCharacter(QStringView text);
    std::vector<TokenEntry> mergeTokenWindows(std::vector<TokenEntry> left, const std::vector<TokenEntry>& right,
                                              const std::optional<BoundaryTokenIds>& boundaryIds) const;
    // The windows' lists folded left to right through mergeTokenWindows, with
    // the same result, without rescanning the merged part before each overlap.
    std::vector<TokenEntry> mergeAllTokenWindows(std::vector<std::vector<TokenEntry>> lists,
                                                 const std::optional<BoundaryTokenIds>& boundaryIds) const;
    static std::vector<TokenEntry> stitchMatchedTokens(const std::vector<std::pair<size_t, size_t>>& pairs,
                                                       const std::vector<IndexedToken>& leftOverlap,
                                                       const std::vector<IndexedToken>& rightOverlap,
                                                       std::vector<TokenEntry> left,
                                                       const std::vector<TokenEntry>& right,
                                                       const std::optional<BoundaryTokenIds>& boundaryIds);
    static std::vector<std::pair<size_t, size_t>>
    longestCommonTokenSubsequence(const std::vector<IndexedToken>& leftOverlap,
                                  const std::vector<IndexedToken>& rightOverlap, double tolerance);
    static bool tokensMatch(const IndexedToken& a, const IndexedToken& b, double tolerance);
    // The last index at or before `position` whose token is a boundary; none when there is none.
    static std::optional<size_t> lastBoundaryIndex(const std::vector<TokenEntry>& tokens, size_t position,
                                                   const std::optional<BoundaryTokenIds>& boundaryIds);
    // Cuts `merged` before the last boundary among its last 12 entries; false
    // (and nothing cut) when there is none.
    static bool trimToLastBoundary(std::vector<TokenEntry>& merged,
                                   const std::optional<BoundaryTokenIds>& boundaryIds);
    static std::vector<TokenEntry> sortByTimestamp(std::vector<TokenEntry> tokens);
};
