/*
 * Pins the configuration that each preset name yields. One table fixes the geometry and model file
 * of the named presets along with the constants they share, a second fixes the values computed
 * from that geometry, and a third covers name matching and the int8 suffix. Each test looks a
 * preset up by name and stops at a wrong lookup result before it could dereference an empty
 * optional.
 */
#include "speakers/engine/Nemotron3Config.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A new preset needs a row here. Values that vary between presets sit in the table, while those
// that must agree for all of them are literals in the loop.
TEST(Nemotron3Config, presetsCarryTheirOwnGeometryAndSharedConstants) {
    struct Case {
        QString name;
        qint64 chunkLen;
        qint64 chunkRightContext;
        qint64 fifoLen;
        qint64 spkcacheUpdatePeriod;
        QString modelFileName;
        bool splitGraph;
    };
    // The model file name cannot be built from the preset name: fast32-split loads s32_split, and
    // fast32 loads fast32. The split flag must match the file, since it selects how the graph is
    // fed.
    const Case cases[] = {
        {u"offline"_s, 340, 40, 40, 300, u"Nemotron3Diarizer_offline.mlmodelc"_s, false},
        {u"low"_s, 9, 4, 264, 222, u"Nemotron3Diarizer_low.mlmodelc"_s, false},
        {u"verylow"_s, 6, 2, 264, 222, u"Nemotron3Diarizer_verylow.mlmodelc"_s, false},
        {u"ultra"_s, 3, 1, 264, 222, u"Nemotron3Diarizer_ultra.mlmodelc"_s, false},
        {u"fast"_s, 9, 4, 40, 40, u"Nemotron3Diarizer_fast.mlmodelc"_s, false},
        {u"efficient"_s, 48, 4, 264, 222, u"Nemotron3Diarizer_efficient.mlmodelc"_s, false},
        {u"fast24"_s, 24, 4, 40, 40, u"Nemotron3Diarizer_fast24.mlmodelc"_s, false},
        {u"fast32"_s, 32, 4, 40, 40, u"Nemotron3Diarizer_fast32.mlmodelc"_s, false},
        {u"fast128"_s, 128, 4, 40, 40, u"Nemotron3Diarizer_fast128.mlmodelc"_s, false},
        {u"fast32-split"_s, 32, 4, 40, 40, u"Nemotron3Diarizer_s32_split.mlmodelc"_s, true},
        {u"fast32-split-w8a8"_s, 32, 4, 40, 40, u"Nemotron3Diarizer_s32_split_w8a8.mlmodelc"_s, true},
        {u"c128-split"_s, 128, 4, 40, 40, u"Nemotron3Diarizer_c128_split.mlmodelc"_s, true},
        {u"c128-split-w8a8"_s, 128, 4, 40, 40, u"Nemotron3Diarizer_c128_split_w8a8.mlmodelc"_s, true},
        {u"c192-split"_s, 192, 4, 40, 40, u"Nemotron3Diarizer_c192_split.mlmodelc"_s, true},
        {u"c256-split"_s, 256, 4, 40, 40, u"Nemotron3Diarizer_c256_split.mlmodelc"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::optional<Nemotron3Config> config = Nemotron3Config::preset(c.name);
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->chunkLen, c.chunkLen);
        EXPECT_EQ(config->chunkLeftContext, 0);
        EXPECT_EQ(config->chunkRightContext, c.chunkRightContext);
        EXPECT_EQ(config->fifoLen, c.fifoLen);
        EXPECT_EQ(config->spkcacheLen, 264);
        EXPECT_EQ(config->spkcacheUpdatePeriod, c.spkcacheUpdatePeriod);
        EXPECT_EQ(config->modelFileName, c.modelFileName);
        EXPECT_EQ(config->splitGraph, c.splitGraph);
        // The description depends on the split flag alone, so it is derived here rather than
        // listed per case.
        EXPECT_EQ(config->graphDescription(), c.splitGraph ? u"split"_s : u"monolithic/v2"_s);

        EXPECT_EQ(config->numSpeakers, 8);
        EXPECT_EQ(config->preEncoderDims, 512);
        EXPECT_EQ(config->subsamplingFactor, 8);
        EXPECT_EQ(config->melFeatures, 128);
        EXPECT_EQ(config->sampleRate, 16000);
        EXPECT_EQ(config->upsampleFactor, 8);
        EXPECT_FLOAT_EQ(config->silenceThreshold, 0.2f);
        EXPECT_FLOAT_EQ(config->predScoreThreshold, 0.25f);
        EXPECT_FLOAT_EQ(config->scoresBoostLatest, 0.05f);
        EXPECT_FLOAT_EQ(config->strongBoostRate, 0.75f);
        EXPECT_FLOAT_EQ(config->weakBoostRate, 1.5f);
        EXPECT_FLOAT_EQ(config->minPosScoresRate, 0.5f);
        EXPECT_EQ(config->spkcacheSilFramesPerSpk, 1);
        EXPECT_EQ(config->maxIndex, 99999);
        EXPECT_FALSE(config->debugMode);
    }
}

// Windows count encoder frames, each covering 8 mel frames of 10 ms, so 0.08 s.
TEST(Nemotron3Config, derivesWindowSequenceAndTimesFromTheGeometry) {
    struct Case {
        QString name;
        qint64 windowFrames;
        qint64 windowMelFrames;
        qint64 sequenceFrames;
        double chunkSeconds;
        double latencySeconds;
    };
    // For c128-split-w8a8 the window is 0 + 128 + 4 = 132 frames, or 132 * 8 = 1056 mel frames.
    // The sequence adds the cache and the FIFO: 264 + 40 + 132 = 436. The chunk lasts 128 * 0.08 =
    // 10.24 s, and the latency also counts the right context: 132 * 0.08 = 10.56 s.
    const Case cases[] = {
        {u"c128-split-w8a8"_s, 132, 1056, 436, 10.24, 10.56},
        {u"offline"_s, 380, 3040, 684, 27.2, 30.4},
        {u"ultra"_s, 4, 32, 532, 0.24, 0.32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::optional<Nemotron3Config> config = Nemotron3Config::preset(c.name);
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->chunkWindowFrames(), c.windowFrames);
        EXPECT_EQ(config->chunkWindowMelFrames(), c.windowMelFrames);
        EXPECT_EQ(config->modelSequenceFrames(), c.sequenceFrames);
        EXPECT_DOUBLE_EQ(config->chunkSeconds(), c.chunkSeconds);
        EXPECT_DOUBLE_EQ(config->latencySeconds(), c.latencySeconds);
    }
    EXPECT_DOUBLE_EQ(Nemotron3Config::predictionFrameSeconds, 0.01);
}

TEST(Nemotron3Config, matchesNamesExactlyAndMapsTheInt8Suffix) {
    struct Case {
        QString name;
        // Empty when the name must be refused.
        std::optional<QString> modelFileName;
    };
    // The suffix goes into the file name as _int8, ahead of the extension. It is accepted only in
    // lower case and after a known preset name, so neither a bare suffix nor an unknown base
    // yields a configuration.
    const Case cases[] = {
        {u"c128-split-w8a8-int8"_s, u"Nemotron3Diarizer_c128_split_w8a8_int8.mlmodelc"_s},
        {u"fast32-int8"_s, u"Nemotron3Diarizer_fast32_int8.mlmodelc"_s},
        {u"Offline"_s, std::nullopt},
        {u"FAST"_s, std::nullopt},
        {u" fast"_s, std::nullopt},
        {u"fast "_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"-int8"_s, std::nullopt},
        {u"medium-int8"_s, std::nullopt},
        {u"fast-INT8"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::optional<Nemotron3Config> config = Nemotron3Config::preset(c.name);
        ASSERT_EQ(config.has_value(), c.modelFileName.has_value());
        if (config) {
            EXPECT_EQ(config->modelFileName, *c.modelFileName);
        }
    }

    // The int8 variant may differ from its base in the model file alone. Once the file names are
    // made equal, comparing the whole objects catches a difference in any field that their
    // equality covers.
    std::optional<Nemotron3Config> int8 = Nemotron3Config::preset(u"c128-split-w8a8-int8"_s);
    std::optional<Nemotron3Config> plain = Nemotron3Config::preset(u"c128-split-w8a8"_s);
    ASSERT_TRUE(int8 && plain);
    EXPECT_TRUE(int8->splitGraph);
    int8->modelFileName = plain->modelFileName;
    EXPECT_EQ(*int8, *plain);
}
