/*
 * Holds the table of named diarizer configurations and looks them up by name. A preset supplies
 * eight values through the constructor, and the remaining fields keep the defaults of their
 * declarations. A name with the 8-bit suffix has no row of its own: it is resolved through its
 * base name, and the returned copy gets another model file name.
 */
#include "speakers/engine/Nemotron3Config.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nemotron3Config has no default constructor, so the array's size must equal its number of rows; a
// missing row does not compile.
struct Nemotron3NamedPreset {
    QString name;
    Nemotron3Config config;
};

// In lookup order; the first equal name wins.
const std::array<Nemotron3NamedPreset, 15>& nemotron3Presets() {
    static const std::array<Nemotron3NamedPreset, 15> presets{{
        {u"offline"_s, {340, 0, 40, 40, 264, 300, u"Nemotron3Diarizer_offline.mlmodelc"_s, false}},
        {u"low"_s, {9, 0, 4, 264, 264, 222, u"Nemotron3Diarizer_low.mlmodelc"_s, false}},
        {u"verylow"_s, {6, 0, 2, 264, 264, 222, u"Nemotron3Diarizer_verylow.mlmodelc"_s, false}},
        {u"ultra"_s, {3, 0, 1, 264, 264, 222, u"Nemotron3Diarizer_ultra.mlmodelc"_s, false}},
        {u"fast"_s, {9, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_fast.mlmodelc"_s, false}},
        {u"fast24"_s, {24, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_fast24.mlmodelc"_s, false}},
        {u"fast32"_s, {32, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_fast32.mlmodelc"_s, false}},
        {u"fast128"_s, {128, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_fast128.mlmodelc"_s, false}},
        {u"efficient"_s, {48, 0, 4, 264, 264, 222, u"Nemotron3Diarizer_efficient.mlmodelc"_s, false}},
        {u"fast32-split"_s, {32, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_s32_split.mlmodelc"_s, true}},
        {u"fast32-split-w8a8"_s, {32, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_s32_split_w8a8.mlmodelc"_s, true}},
        {u"c128-split"_s, {128, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c128_split.mlmodelc"_s, true}},
        {u"c128-split-w8a8"_s, {128, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c128_split_w8a8.mlmodelc"_s, true}},
        {u"c192-split"_s, {192, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c192_split.mlmodelc"_s, true}},
        {u"c256-split"_s, {256, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c256_split.mlmodelc"_s, true}},
    }};
    return presets;
}

} // namespace

// The arguments are positional and six are plain integers, so a swapped pair compiles unnoticed.
// The row "low" reads as chunk 9, left 0, right 4, FIFO 264, cache 264, update period 222, giving
// a latency of (9 + 4) x 8 x 0.01 = 1.04 s.
Nemotron3Config::Nemotron3Config(qint64 chunkLen, qint64 chunkLeftContext, qint64 chunkRightContext,
                                 qint64 fifoLen, qint64 spkcacheLen, qint64 spkcacheUpdatePeriod,
                                 QString modelFileName, bool splitGraph)
    : chunkLen(chunkLen), chunkLeftContext(chunkLeftContext), chunkRightContext(chunkRightContext),
      fifoLen(fifoLen), spkcacheLen(spkcacheLen), spkcacheUpdatePeriod(spkcacheUpdatePeriod),
      modelFileName(std::move(modelFileName)), splitGraph(splitGraph) {}

QString Nemotron3Config::graphDescription() const {
    return splitGraph ? u"split"_s : u"monolithic/v2"_s;
}

std::optional<Nemotron3Config> Nemotron3Config::preset(const QString& name) {
    static const QString kInt8Suffix = u"-int8"_s;
    if (name.endsWith(kInt8Suffix)) {
        // "fast-int8" looks up "fast" and turns its file into
        // Nemotron3Diarizer_fast_int8.mlmodelc. An unknown base falls through to the table, where
        // no name carries the suffix, and ends as nullopt.
        if (std::optional<Nemotron3Config> base = preset(name.chopped(kInt8Suffix.size()))) {
            base->modelFileName.replace(u".mlmodelc"_s, u"_int8.mlmodelc"_s);
            return base;
        }
    }
    for (const Nemotron3NamedPreset& entry : nemotron3Presets()) {
        if (entry.name == name)
            return entry.config;
    }
    return std::nullopt;
}
