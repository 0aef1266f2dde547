#pragma once

#include <QtGlobal>

#include <vector>

struct Nemotron3Config;

// The diarizer's memory of the past between chunks: the speaker cache and
// the FIFO with their predictions. Every array keeps its full size for the
// whole run; rows past a length are zero.
struct Nemotron3StreamingState {
    std::vector<float> spkcache;      // spkcacheLen rows of preEncoderDims
    qint64 spkcacheLength = 0;
    std::vector<float> spkcachePreds; // spkcacheLen rows of numSpeakers
    bool spkcacheCompressed = false;
    std::vector<float> fifo;          // fifoLen rows of preEncoderDims, oldest first
    qint64 fifoLength = 0;
    std::vector<float> fifoPreds;     // fifoLen rows of numSpeakers

    bool operator==(const Nemotron3StreamingState&) const = default;

    // The state at the start of every run.
    static Nemotron3StreamingState empty(const Nemotron3Config& config);
};
