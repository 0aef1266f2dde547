/*
 * Builds the state with every array zero-filled at full size, while the member defaults leave both
 * lengths at zero, so no row counts as filled yet.
 */
#include "speakers/engine/Nemotron3StreamingState.h"

#include "speakers/engine/Nemotron3Config.h"

Nemotron3StreamingState Nemotron3StreamingState::empty(const Nemotron3Config& config) {
    Nemotron3StreamingState state;
    state.spkcache.assign(std::size_t(config.spkcacheLen * config.preEncoderDims), 0.0f);
    state.spkcachePreds.assign(std::size_t(config.spkcacheLen * config.numSpeakers), 0.0f);
    state.fifo.assign(std::size_t(config.fifoLen * config.preEncoderDims), 0.0f);
    state.fifoPreds.assign(std::size_t(config.fifoLen * config.numSpeakers), 0.0f);
    return state;
}
