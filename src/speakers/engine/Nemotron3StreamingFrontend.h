#pragma once

#include "speakers/engine/Nemotron3Config.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class N3MelSpectrogram;

// One chunk window of mel frames for the model: chunkWindowMelFrames x
// melFeatures floats, frame after frame, zeros past chunkLength. The offsets
// count the left-context and look-ahead frames inside chunkLength.
struct Nemotron3ChunkWindow {
    std::vector<float> chunk;
    qint64 chunkLength = 0;
    qint64 leftOffset = 0;
    qint64 rightOffset = 0;

    bool operator==(const Nemotron3ChunkWindow&) const = default;
};

// The diarizer's streaming front end: appended audio becomes log-mel frames
// as soon as a frame's whole DFT span has arrived (or, on the final step,
// with the end zero-padded), and the frames become chunk windows once their
// core and look-ahead exist. Audio and frames no later frame or window
// needs are dropped after each step, so memory does not grow with the
// length of the stream. One caller at a time.
class Nemotron3StreamingFrontend {
public:
    // Throws std::invalid_argument for a configuration the diarizer's mel
    // frames cannot fill (other than 128 bands, no core frame, a negative
    // context) and std::length_error when a window cannot be sized.
    explicit Nemotron3StreamingFrontend(const Nemotron3Config& config);
    ~Nemotron3StreamingFrontend();
    Nemotron3StreamingFrontend(const Nemotron3StreamingFrontend&) = delete;
    Nemotron3StreamingFrontend& operator=(const Nemotron3StreamingFrontend&) = delete;

    // Refusing an append after the stream was finished is the caller's job.
    void appendAudio(std::span<const float> samples);
    // Computes the frames the received samples now allow; with `final` the
    // stream's end counts as zeros, as the centred padding of a whole array.
    void computeMel(bool final);
    // computeMel(final), then the next window or none.
    std::optional<Nemotron3ChunkWindow> nextChunk(bool final);
    // Empties the buffers (keeping their capacity) and zeroes the counters.
    void reset();

    const Nemotron3Config& config() const { return m_config; }
    float preemph() const { return m_preemph; }
    qint64 samplesReceived() const { return m_samplesReceived; }
    qint64 melFramesComputed() const { return m_melFramesComputed; }
    qint64 nextCoreMel() const { return m_nextCoreMel; }
    qint64 audioStart() const { return m_audioStart; }
    qint64 melCacheStart() const { return m_melCacheStart; }
    // What the front end holds now, for checking that it stays bounded.
    qint64 retainedAudioSamples() const { return qint64(m_audio.size()); }
    qint64 retainedMelFrames() const;
    qint64 retainedAudioCapacity() const { return qint64(m_audio.capacity()); }
    qint64 retainedMelCapacity() const { return qint64(m_melCache.capacity()); }

private:
    Nemotron3Config m_config;
    std::unique_ptr<N3MelSpectrogram> m_mel;
    float m_preemph = 0.97f;
    qint64 m_lcMel = 0;
    qint64 m_rcMel = 0;
    qint64 m_coreMel = 0;
    qint64 m_windowValues = 0;
    std::vector<float> m_audio;
    qint64 m_audioStart = 0;
    qint64 m_samplesReceived = 0;
    std::vector<float> m_melCache;
    qint64 m_melCacheStart = 0;
    qint64 m_melFramesComputed = 0;
    qint64 m_nextCoreMel = 0;
    std::vector<float> m_segment;
};
