/*
 * Checks that audio fed in blocks of differing sizes yields the same feature windows as the whole
 * recording computed at once. The reference path runs N3MelSpectrogram over the full array and
 * passes its frames to Nemotron3FeatureLoader; the streamed path appends blocks to
 * Nemotron3StreamingFrontend. Streaming goes in a fixed order: append, drain with nextChunk(false)
 * until it returns nothing, then drain with nextChunk(true) once the audio has ended. With this
 * preset a full window is 1056 frames of 128 values, a core of 1024 plus 32 of look-ahead, and
 * each frame lies 160 samples after the last.
 */
#include "speakers/engine/Nemotron3StreamingFrontend.h"

#include "speakers/engine/N3MelSpectrogram.h"
#include "speakers/engine/Nemotron3FeatureLoader.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returned by value, so a test can change a field of its own copy without touching what the other
// tests get.
Nemotron3Config frontendPreset() {
    return *Nemotron3Config::preset(u"c128-split-w8a8"_s);
}

// Speech-like enough for the mel: a wandering tone over noise, so frames
// differ from each other and a misplaced frame shows.
std::vector<float> frontendAudio(qint64 count, unsigned seed) {
    // A fixed seed makes the signal repeatable within a build, so a failing comparison fails again
    // on the next run.
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(static_cast<std::size_t>(count));
    double phase = 0.0;
    for (qint64 i = 0; i < count; ++i) {
        // The pitch swings between 300 and 2800 Hz, once in about 3.7 seconds.
        const double hz = 300.0 + 2500.0 * (0.5 + 0.5 * std::sin(double(i) / 16000.0 * 1.7));
        // Phase is summed step by step because the pitch changes with every sample; computing it
        // as hz times time would make the tone jump.
        phase += 2.0 * std::numbers::pi * hz / 16000.0;
        samples[std::size_t(i)] = float(0.4 * std::sin(phase)) + noise(generator);
    }
    return samples;
}

// Block sizes cycling through `sizes` until `total` samples are covered.
std::vector<qint64> frontendBlocks(qint64 total, const std::vector<qint64>& sizes) {
    // `sizes` must be non-empty, for the modulo, and its entries positive, or `at` would stop
    // advancing. The last block is clipped to what remains: 16000 samples over {255, 1, 256} give
    // 31 full cycles (15872 samples) and a final block of 128.
    std::vector<qint64> blocks;
    for (qint64 at = 0, i = 0; at < total; ++i) {
        const qint64 size = std::min(sizes[std::size_t(i) % sizes.size()], total - at);
        blocks.push_back(size);
        at += size;
    }
    return blocks;
}

std::vector<qint64> frontendRandomSizes(unsigned seed) {
    // 64 draws between 1 and 9000 samples, so blocks fall both below and well above the 160-sample
    // frame step. Longer streams reuse them in the same order.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<qint64> size(1, 9000);
    std::vector<qint64> sizes(64);
    for (qint64& s : sizes)
        s = size(generator);
    return sizes;
}

// Streams the audio block by block, taking every window that each block
// completes, then the final ones.
std::vector<Nemotron3ChunkWindow> frontendStream(Nemotron3StreamingFrontend& frontend,
                                                 const std::vector<float>& audio,
                                                 const std::vector<qint64>& blocks) {
    std::vector<Nemotron3ChunkWindow> windows;
    qint64 at = 0;
    for (const qint64 block : blocks) {
        frontend.appendAudio(std::span(audio).subspan(std::size_t(at), std::size_t(block)));
        at += block;
        // One block may complete several windows or none, so this drains until nothing is returned
        // before more audio goes in.
        while (std::optional<Nemotron3ChunkWindow> window = frontend.nextChunk(false))
            windows.push_back(std::move(*window));
    }
    // Only now may short windows come out: the final flag releases the last frames and lifts the
    // wait for a full look-ahead.
    while (std::optional<Nemotron3ChunkWindow> window = frontend.nextChunk(true))
        windows.push_back(std::move(*window));
    return windows;
}

std::vector<Nemotron3ChunkWindow> frontendLoaderWindows(const std::vector<float>& audio) {
    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    N3MelSpectrogram::Result whole = mel->compute(audio, N3MelSpectrogram::PaddingMode::center, std::nullopt, 0.0f);
    // With no frames the padded count is cleared too, so the loader gets a sequence of length zero
    // and returns no window.
    if (whole.frameCount == 0)
        whole.paddedFrameCount = 0;
    Nemotron3FeatureLoader loader(frontendPreset(), std::move(whole.features), whole.frameCount,
                                  whole.paddedFrameCount);
    std::vector<Nemotron3ChunkWindow> windows;
    while (std::optional<Nemotron3ChunkWindow> window = loader.next())
        windows.push_back(std::move(*window));
    return windows;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling test carries on.
void frontendExpectSameWindows(const std::vector<Nemotron3ChunkWindow>& streamed,
                       const std::vector<Nemotron3ChunkWindow>& whole) {
    // Must stay fatal: the loop indexes `streamed` by the size of `whole`.
    ASSERT_EQ(streamed.size(), whole.size());
    for (std::size_t w = 0; w < whole.size(); ++w) {
        SCOPED_TRACE(testing::Message() << "window " << w);
        EXPECT_EQ(streamed[w].chunkLength, whole[w].chunkLength);
        EXPECT_EQ(streamed[w].leftOffset, whole[w].leftOffset);
        EXPECT_EQ(streamed[w].rightOffset, whole[w].rightOffset);
        // The buffer keeps its full size even when chunkLength is smaller, so the comparison below
        // also covers the fill after the last frame.
        ASSERT_EQ(streamed[w].chunk.size(), 1056u * 128u);
        ASSERT_EQ(whole[w].chunk.size(), 1056u * 128u);
        // Keeping only the largest difference gives one failure per window instead of up to
        // 135168.
        float worst = 0.0f;
        for (std::size_t i = 0; i < whole[w].chunk.size(); ++i)
            worst = std::max(worst, std::abs(streamed[w].chunk[i] - whole[w].chunk[i]));
        EXPECT_LT(worst, 1e-3f);
    }
}

} // namespace

// 16000 samples in any cut: 99 frames while the stream is open, 101 after
// the final step, the same frames as the whole-array centred computation.
TEST(Nemotron3StreamingFrontend, streamedFramesEqualTheWholeArrayForAnyBlockSizes) {
    const std::vector<float> audio = frontendAudio(16000, 1);
    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    const N3MelSpectrogram::Result whole = mel->compute(audio, N3MelSpectrogram::PaddingMode::center,
                                                        std::nullopt, 0.0f);
    // Pins the reference first; the counts expected below build on 101.
    ASSERT_EQ(whole.frameCount, 101);

    struct Case {
        const char* name;
        std::vector<qint64> sizes;
    };
    const Case cases[] = {
        {"1", {1}},
        {"7", {7}},
        {"160", {160}},
        {"4000", {4000}},
        {"16000", {16000}},
        {"random", frontendRandomSizes(2)},
        {"255, 1, 256", {255, 1, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nemotron3StreamingFrontend frontend(frontendPreset());
        qint64 at = 0;
        for (const qint64 block : frontendBlocks(16000, c.sizes)) {
            frontend.appendAudio(std::span(audio).subspan(std::size_t(at), std::size_t(block)));
            at += block;
            // Called directly so the frame count can be checked after each block; nextChunk
            // computes pending frames itself, as the final step below relies on.
            frontend.computeMel(false);
            // The first frame needs 256 samples and each further one 160 more: 255 gives 0, 256
            // gives 1, 415 still 1, 416 gives 2. The guard matters because integer division
            // truncates toward zero, so 200 samples would otherwise count as one frame.
            const qint64 expected = at >= 256 ? (at - 256) / 160 + 1 : 0;
            ASSERT_EQ(frontend.melFramesComputed(), expected) << "after " << at << " samples";
        }
        EXPECT_EQ(frontend.samplesReceived(), 16000);
        EXPECT_EQ(frontend.melFramesComputed(), 99);
        // 99 frames fall far short of the 1056 an open stream needs for its first window.
        EXPECT_FALSE(frontend.nextChunk(false).has_value());
        const std::optional<Nemotron3ChunkWindow> window = frontend.nextChunk(true);
        EXPECT_EQ(frontend.melFramesComputed(), 101);
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(window->chunkLength, 101);
        EXPECT_EQ(window->leftOffset, 0);
        EXPECT_EQ(window->rightOffset, 0);
        ASSERT_EQ(window->chunk.size(), 1056u * 128u);
        for (std::size_t i = 0; i < whole.features.size(); ++i)
            ASSERT_NEAR(window->chunk[i], whole.features[i], 1e-3) << "value " << i;
        // Beyond the reference values the fill must be exactly zero, hence no tolerance here.
        for (std::size_t i = whole.features.size(); i < window->chunk.size(); ++i)
            ASSERT_EQ(window->chunk[i], 0.0f) << "value " << i;
        EXPECT_FALSE(frontend.nextChunk(true).has_value());
    }
}

// Lengths chosen for the shapes of the last windows: one frame, fewer than
// the look-ahead after a full core, exactly a core, and long streams.
TEST(Nemotron3StreamingFrontend, windowsEqualTheWholeArrayLoadersWindows) {
    struct Case {
        qint64 samples;
        std::vector<qint64> sizes;
    };
    // A block size above the stream length is clipped by frontendBlocks, so the 480000 in the
    // two-core case delivers everything in one append.
    const Case cases[] = {
        {1, {1}},
        {300, {7}},
        {16000, {4000}},
        // 2064 frames: the second core is full with 16 frames of look-ahead,
        // then a 16-frame tail.
        {(2064 - 1) * 160 - 112, {4000}},
        // Exactly two cores (2048 frames): the last window has no look-ahead.
        {(2048 - 1) * 160 - 112, {480000}},
        {25 * 16000, {160, 480000, 33333}},
        {61 * 16000 + 7, frontendRandomSizes(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples");
        const std::vector<float> audio = frontendAudio(c.samples, 5);
        Nemotron3StreamingFrontend frontend(frontendPreset());
        const std::vector<Nemotron3ChunkWindow> streamed = frontendStream(frontend, audio,
                                                                          frontendBlocks(c.samples, c.sizes));
        const std::vector<Nemotron3ChunkWindow> whole = frontendLoaderWindows(audio);
        frontendExpectSameWindows(streamed, whole);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole.back().rightOffset, 0);
        // Without their context the cores must tile the stream with no gap or overlap. For 2064
        // frames the windows are 1056, 1040 and 16 long with look-aheads of 32, 16 and 0, so the
        // cores add up to 1024 + 1024 + 16.
        qint64 cores = 0;
        for (const Nemotron3ChunkWindow& window : whole)
            cores += window.chunkLength - window.leftOffset - window.rightOffset;
        EXPECT_EQ(cores, frontend.melFramesComputed());
    }
}

// Walks the stream up to one frame short of each window, expects nothing, then adds the 160
// samples that complete it.
TEST(Nemotron3StreamingFrontend, handsOutAWindowOnlyOnceItsLookAheadExists) {
    const std::vector<float> audio = frontendAudio(40 * 16000, 7);
    Nemotron3StreamingFrontend frontend(frontendPreset());
    // Fewer than 256 samples make no frame until the stream is final.
    frontend.appendAudio(std::span(audio).first(255));
    EXPECT_FALSE(frontend.nextChunk(false).has_value());
    EXPECT_EQ(frontend.melFramesComputed(), 0);

    // 1055 frames: one short of a core plus its look-ahead.
    const qint64 for1055 = 1054 * 160 + 256;
    frontend.appendAudio(std::span(audio).subspan(255, std::size_t(for1055 - 255)));
    EXPECT_FALSE(frontend.nextChunk(false).has_value());
    EXPECT_EQ(frontend.melFramesComputed(), 1055);
    frontend.appendAudio(std::span(audio).subspan(std::size_t(for1055), 160));
    std::optional<Nemotron3ChunkWindow> first = frontend.nextChunk(false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(frontend.melFramesComputed(), 1056);
    EXPECT_EQ(first->chunkLength, 1056);
    EXPECT_EQ(first->leftOffset, 0);
    EXPECT_EQ(first->rightOffset, 32);
    // The position moves by the core alone, not by the 1056 frames handed out, so the look-ahead
    // is served again as the start of the next core.
    EXPECT_EQ(frontend.nextCoreMel(), 1024);
    EXPECT_FALSE(frontend.nextChunk(false).has_value());

    // The next window needs frame 2079.
    const qint64 for2079 = 2078 * 160 + 256;
    // Frame 2079 counts from zero: core 1024 to 2047, look-ahead 2048 to 2079. This append brings
    // the total to 2079 frames, the last being number 2078, so one more step is needed.
    frontend.appendAudio(std::span(audio).subspan(std::size_t(for1055 + 160), std::size_t(for2079 - for1055 - 160)));
    EXPECT_FALSE(frontend.nextChunk(false).has_value());
    frontend.appendAudio(std::span(audio).subspan(std::size_t(for2079), 160));
    std::optional<Nemotron3ChunkWindow> second = frontend.nextChunk(false);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->chunkLength, 1056);
    EXPECT_EQ(frontend.nextCoreMel(), 2048);
    // The second window's first 32 frames are the first window's look-ahead.
    for (std::size_t i = 0; i < 32u * 128u; ++i)
        ASSERT_EQ(second->chunk[i], first->chunk[1024u * 128u + i]);
}

// Asking for the final step without audio is allowed, and so is an empty append after it; neither
// may invent a padded frame.
TEST(Nemotron3StreamingFrontend, anEmptyFinalStreamGivesNoFrameAndNoWindow) {
    Nemotron3StreamingFrontend frontend(frontendPreset());
    frontend.computeMel(true);
    EXPECT_EQ(frontend.melFramesComputed(), 0);
    EXPECT_FALSE(frontend.nextChunk(true).has_value());
    frontend.appendAudio({});
    EXPECT_FALSE(frontend.nextChunk(true).has_value());
    EXPECT_EQ(frontend.samplesReceived(), 0);
}

TEST(Nemotron3StreamingFrontend, resetStartsAFreshStream) {
    const std::vector<float> audio = frontendAudio(20 * 16000, 9);
    Nemotron3StreamingFrontend frontend(frontendPreset());
    const std::vector<Nemotron3ChunkWindow> first = frontendStream(frontend, audio,
                                                                   frontendBlocks(qint64(audio.size()), {4000}));
    // 320000 samples make 2001 frames, hence one full core and one of 977. The stream has moved
    // well past its start, so the zeros expected after reset mean something.
    ASSERT_EQ(first.size(), 2u);
    frontend.reset();
    EXPECT_EQ(frontend.samplesReceived(), 0);
    EXPECT_EQ(frontend.melFramesComputed(), 0);
    EXPECT_EQ(frontend.nextCoreMel(), 0);
    EXPECT_EQ(frontend.audioStart(), 0);
    EXPECT_EQ(frontend.melCacheStart(), 0);
    EXPECT_EQ(frontend.retainedAudioSamples(), 0);
    EXPECT_EQ(frontend.retainedMelFrames(), 0);
    // A different block size from the first run, since the windows must not depend on how the
    // audio was cut.
    const std::vector<Nemotron3ChunkWindow> again = frontendStream(frontend, audio,
                                                                   frontendBlocks(qint64(audio.size()), {7777}));
    frontendExpectSameWindows(again, first);
}

// Ten minutes in 30-second blocks, the way the activity pass feeds it: what
// the front end holds never depends on how much came before.
TEST(Nemotron3StreamingFrontend, memoryStaysBoundedOverALongStream) {
    const qint64 block = 30 * 16000;
    const std::vector<float> audio = frontendAudio(block, 11);
    Nemotron3StreamingFrontend frontend(frontendPreset());
    // One block's audio plus a frame span; one block's frames plus a window.
    const qint64 audioBound = block + 512;
    // 3000 frames from a block, one spare, and 1056 for a window still waiting: 4057.
    const qint64 melBound = block / 160 + 1 + 1056;
    qint64 windows = 0;
    for (int i = 0; i < 20; ++i) {
        frontend.appendAudio(audio);
        // Checked before draining, when the most audio is held: the new block plus what the
        // previous step left over.
        EXPECT_LE(frontend.retainedAudioSamples(), audioBound);
        while (frontend.nextChunk(false))
            ++windows;
        // After a step only the next frame's span and the next window's
        // frames remain.
        EXPECT_LE(frontend.retainedAudioSamples(), 512) << "block " << i;
        // Strictly less, because 1056 retained frames would have formed another window in the loop
        // above.
        EXPECT_LT(frontend.retainedMelFrames(), 1056) << "block " << i;
        // Capacity is bounded apart from size, as a buffer can hold little yet keep a growing
        // allocation. The factor of two leaves room for geometric growth.
        EXPECT_LE(frontend.retainedAudioCapacity(), 2 * audioBound) << "block " << i;
        // Mel capacity is counted in single values, hence the 128, while retainedMelFrames counts
        // frames.
        EXPECT_LE(frontend.retainedMelCapacity(), 2 * melBound * 128) << "block " << i;
    }
    while (frontend.nextChunk(true))
        ++windows;
    EXPECT_EQ(frontend.melFramesComputed(), 20 * block / 160 + 1);
    // Division rounded up, since a partial core still gets its window: 60001 frames give 59.
    EXPECT_EQ(windows, (frontend.melFramesComputed() + 1023) / 1024);
}

TEST(Nemotron3StreamingFrontend, rejectsAConfigurationItsFramesCannotFill) {
    Nemotron3Config bands = frontendPreset();
    bands.melFeatures = 80;
    // Braces are needed: with parentheses this statement would declare a new variable called
    // `bands` instead of constructing from it.
    EXPECT_THROW(Nemotron3StreamingFrontend{bands}, std::invalid_argument);
    Nemotron3Config noCore = frontendPreset();
    noCore.chunkLen = 0;
    EXPECT_THROW(Nemotron3StreamingFrontend{noCore}, std::invalid_argument);
    Nemotron3Config huge = frontendPreset();
    // 2^60 frames of 128 values is 2^67, more than 64 bits can count, and it must be reported as a
    // length error rather than an invalid argument.
    huge.chunkLen = qint64(1) << 60;
    EXPECT_THROW(Nemotron3StreamingFrontend{huge}, std::length_error);
}

// The loader never reads past its sequence, and its chunk length counts only
// frames that are in it.
TEST(Nemotron3FeatureLoader, cutsTheSequenceIntoWindowsWithinItsBounds) {
    Nemotron3Config config = frontendPreset();
    std::vector<float> sequence(8 * 128);
    // Values start at 1 so that real data cannot be mistaken for the zero fill checked below.
    for (std::size_t i = 0; i < sequence.size(); ++i)
        sequence[i] = float(i + 1);
    // Announces 10 frames while the sequence holds 8. The window must report 8, yet startFeat
    // still advances to 10, which ends the iteration.
    Nemotron3FeatureLoader loader(config, sequence, 10, 8);
    std::optional<Nemotron3ChunkWindow> window = loader.next();
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->chunkLength, 8);
    EXPECT_EQ(window->leftOffset, 0);
    EXPECT_EQ(window->rightOffset, 0);
    ASSERT_EQ(window->chunk.size(), 1056u * 128u);
    for (std::size_t i = 0; i < window->chunk.size(); ++i)
        ASSERT_EQ(window->chunk[i], i < sequence.size() ? sequence[i] : 0.0f) << i;
    EXPECT_EQ(loader.startFeat, 10);
    EXPECT_FALSE(loader.next().has_value());

    Nemotron3FeatureLoader empty(config, {}, 0, 0);
    EXPECT_FALSE(empty.next().has_value());
    EXPECT_THROW(Nemotron3FeatureLoader(config, {}, -1, 0), std::invalid_argument);

    // With left context, the window reaches back and says how far.
    Nemotron3Config withLeft(4, 2, 1, 40, 264, 40, u"test.mlmodelc"_s, true);
    std::vector<float> frames(100 * 128);
    // Each frame holds its own index in all 128 values, so a single value tells which frame landed
    // in a row.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(i / 128);
    Nemotron3FeatureLoader left(withLeft, frames, 100, 100);
    std::optional<Nemotron3ChunkWindow> a = left.next();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->leftOffset, 0);
    EXPECT_EQ(a->rightOffset, 8);
    EXPECT_EQ(a->chunkLength, 40);
    // The second core is frames 32 to 63. With 16 before it and 8 after, the window spans frames
    // 16 to 71, which makes 56 rows, the last being row 55.
    std::optional<Nemotron3ChunkWindow> b = left.next();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->leftOffset, 16);
    EXPECT_EQ(b->rightOffset, 8);
    EXPECT_EQ(b->chunkLength, 56);
    EXPECT_EQ(b->chunk[0], 16.0f);   // frame 32 - 16
    EXPECT_EQ(b->chunk[55 * 128], 71.0f);
}
