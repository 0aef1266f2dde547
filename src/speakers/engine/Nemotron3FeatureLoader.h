#pragma once

#include "speakers/engine/Nemotron3Config.h"
#include "speakers/engine/Nemotron3StreamingFrontend.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// Cuts the mel sequence of a whole sample array into the same chunk windows
// the streaming front end hands out for the same audio.
struct Nemotron3FeatureLoader {
    // `featSeq` is frame after frame, melFeatures values each; `featLength`
    // frames carry audio, `featSeqLength` frames are in the sequence. Throws
    // std::invalid_argument for a configuration without core frames or with
    // a negative context or count, std::length_error when a window cannot be
    // sized.
    Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq, qint64 featLength,
                           qint64 featSeqLength);

    // The next window, or none once the core reached featLength.
    std::optional<Nemotron3ChunkWindow> next();

    qint64 lcMel = 0;
    qint64 rcMel = 0;
    qint64 coreMel = 0;
    qint64 melFeatures = 0;
    qint64 capacityMel = 0;
    std::vector<float> featSeq;
    qint64 featLength = 0;
    qint64 featSeqLength = 0;
    qint64 startFeat = 0;
};
