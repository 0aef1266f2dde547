/*
 * Cuts a whole mel sequence into fixed-size windows, each holding a core stretch plus whatever
 * context exists on either side. The constructor checks the geometry and turns it into mel frames;
 * each call to next() then moves the core forward until it reaches featLength. One instance makes
 * one pass, since startFeat is not wound back.
 */
#include "speakers/engine/Nemotron3FeatureLoader.h"

#include "speakers/engine/Nemotron3Sizes.h"

#include <algorithm>
#include <stdexcept>

Nemotron3FeatureLoader::Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq,
                                               qint64 featLength, qint64 featSeqLength)
    : melFeatures(config.melFeatures), featSeq(std::move(featSeq)), featLength(featLength),
      featSeqLength(featSeqLength) {
    // A core of at least one frame is what makes next() advance, and melFeatures is a divisor
    // there.
    if (config.chunkLen < 1 || config.chunkLeftContext < 0 || config.chunkRightContext < 0
        || config.subsamplingFactor < 1 || config.melFeatures < 1 || featLength < 0 || featSeqLength < 0)
        throw std::invalid_argument("Nemotron3FeatureLoader: impossible chunk geometry or frame counts");
    lcMel = nemotron3SizeProduct(config.chunkLeftContext, config.subsamplingFactor);
    rcMel = nemotron3SizeProduct(config.chunkRightContext, config.subsamplingFactor);
    coreMel = nemotron3SizeProduct(config.chunkLen, config.subsamplingFactor);
    capacityMel = nemotron3SizeSum(nemotron3SizeSum(lcMel, coreMel), rcMel);
    // The product is dropped: the call is made for its throw, so an unsizable window fails here
    // and not in next().
    nemotron3SizeProduct(capacityMel, melFeatures);
}

std::optional<Nemotron3ChunkWindow> Nemotron3FeatureLoader::next() {
    if (startFeat >= featLength)
        return std::nullopt;
    const qint64 end = std::min(featLength, startFeat + coreMel);
    Nemotron3ChunkWindow window;
    // With lcMel 8, coreMel 16, rcMel 8 and featLength 40, the cores are 0-16, 16-32 and 32-40,
    // with left/right offsets 0/8, 8/8 and 8/0.
    window.leftOffset = std::min(lcMel, startFeat);
    window.rightOffset = std::min(featLength - end, rcMel);
    const qint64 from = startFeat - window.leftOffset;
    const qint64 to = end + window.rightOffset;
    window.chunk.assign(std::size_t(capacityMel * melFeatures), 0.0f);
    // Frames said to carry audio but missing from the sequence stay zero
    // rather than being read past its end.
    const qint64 present = std::min(featSeqLength, qint64(featSeq.size()) / melFeatures);
    const qint64 copyEnd = std::min(to, present);
    if (copyEnd > from)
        std::copy(featSeq.begin() + from * melFeatures, featSeq.begin() + copyEnd * melFeatures,
                  window.chunk.begin());
    // Goes negative when the window starts past featSeqLength, hence the clamp.
    window.chunkLength = std::max<qint64>(0, std::min(to - from, featSeqLength - from));
    startFeat = end;
    return window;
}
