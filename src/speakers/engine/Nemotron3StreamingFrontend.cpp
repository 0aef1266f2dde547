/*
 * Turns appended samples into mel frames and cuts those into windows that share context with their
 * neighbours. Positions count from the start of the stream, and m_audioStart and m_melCacheStart
 * give the position of index 0 in the two trimmed buffers. appendAudio only stores samples;
 * nextChunk runs computeMel and yields at most one window per call, so draining means calling it
 * until it returns none. After a final step, reset must come before another stream.
 */
#include "speakers/engine/Nemotron3StreamingFrontend.h"

#include "speakers/engine/N3MelSpectrogram.h"
#include "speakers/engine/Nemotron3Sizes.h"

#include <algorithm>
#include <stdexcept>

Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(const Nemotron3Config& config)
    // The streaming instance leaves pre-emphasis to the front end, which
    // applies it across block boundaries.
    : m_config(config), m_mel(N3MelSpectrogram::makeDiarizerInstance(0.0f)) {
    if (config.melFeatures != m_mel->nMels())
        throw std::invalid_argument("Nemotron3StreamingFrontend: the mel frames have 128 bands");
    if (config.chunkLen < 1 || config.chunkLeftContext < 0 || config.chunkRightContext < 0
        || config.subsamplingFactor < 1)
        throw std::invalid_argument("Nemotron3StreamingFrontend: the chunk geometry has no core");
    // The configuration counts in subsampled rows, the buffers in mel frames: a chunkLen of 10
    // with a factor of 8 makes a core of 80 frames.
    m_lcMel = nemotron3SizeProduct(config.chunkLeftContext, config.subsamplingFactor);
    m_rcMel = nemotron3SizeProduct(config.chunkRightContext, config.subsamplingFactor);
    m_coreMel = nemotron3SizeProduct(config.chunkLen, config.subsamplingFactor);
    const qint64 windowFrames = nemotron3SizeSum(nemotron3SizeSum(m_lcMel, m_coreMel), m_rcMel);
    m_windowValues = nemotron3SizeProduct(windowFrames, config.melFeatures);
}

Nemotron3StreamingFrontend::~Nemotron3StreamingFrontend() = default;

qint64 Nemotron3StreamingFrontend::retainedMelFrames() const {
    return qint64(m_melCache.size()) / m_config.melFeatures;
}

void Nemotron3StreamingFrontend::appendAudio(std::span<const float> samples) {
    // The sum is dropped on purpose: the call only checks the range, before either the buffer or
    // the counter has changed.
    nemotron3SizeSum(m_samplesReceived, qint64(samples.size()));
    m_audio.insert(m_audio.end(), samples.begin(), samples.end());
    m_samplesReceived += qint64(samples.size());
}

void Nemotron3StreamingFrontend::computeMel(bool final) {
    const qint64 hop = m_mel->hopLength();
    const qint64 half = m_mel->nFFT() / 2;
    const qint64 received = m_samplesReceived;
    qint64 target = 0;
    // For example, with 1000 samples, hop 160, half 256 and a 400-sample window, an ordinary step
    // reaches (1000 - 256) / 160 + 1 = 5 frames and a final one (1000 + 512 - 400) / 160 + 1 = 7.
    if (final)
        target = received >= 1 ? (received + 2 * half - m_mel->winLength()) / hop + 1 : 0;
    else
        target = received >= half ? (received - half) / hop + 1 : 0;
    const qint64 computed = m_melFramesComputed;
    if (computed >= target)
        return;

    // The segment covers the DFT spans of the new frames; what lies before
    // sample 0 or (when final) past the last sample stays zero, as the
    // centred padding of a whole array would be.
    const qint64 first = computed * hop - half;
    const qint64 last = nemotron3SizeSum(nemotron3SizeProduct(target - 1, hop), half);
    m_segment.assign(std::size_t(last - first), 0.0f);
    const qint64 from = std::max<qint64>(first, 0);
    const qint64 to = std::min(received, last);
    for (qint64 a = from; a < to; ++a) {
        const qint64 at = a - m_audioStart;
        float value = m_audio[std::size_t(at)];
        // Sample 0 has no predecessor and passes unchanged.
        if (a > 0)
            value -= m_preemph * m_audio[std::size_t(at - 1)];
        m_segment[std::size_t(a - first)] = value;
    }

    const N3MelSpectrogram::Result frames =
        m_mel->compute(m_segment, N3MelSpectrogram::PaddingMode::prePadded, target - computed, 0.0f);
    m_melCache.insert(m_melCache.end(), frames.features.begin(),
                      frames.features.begin() + frames.frameCount * m_mel->nMels());
    m_melFramesComputed = target;

    // One sample before the next frame's span stays, as the predecessor of
    // its first pre-emphasised sample.
    const qint64 keep = std::min(received, std::max<qint64>(target * hop - half - 1, 0));
    if (keep > m_audioStart) {
        m_audio.erase(m_audio.begin(), m_audio.begin() + (keep - m_audioStart));
        m_audioStart = keep;
    }
}

std::optional<Nemotron3ChunkWindow> Nemotron3StreamingFrontend::nextChunk(bool final) {
    computeMel(final);
    const qint64 available = m_melFramesComputed;
    const qint64 core = m_nextCoreMel;
    qint64 end = core + m_coreMel;
    // An ordinary step waits for the full core and look-ahead; a final one accepts a partial core,
    // so the stream's tail still gets a window.
    if (final ? core >= available : available < end + m_rcMel)
        return std::nullopt;

    end = std::min(end, available);
    Nemotron3ChunkWindow window;
    window.rightOffset = std::min(available - end, m_rcMel);
    window.leftOffset = std::min(core, m_lcMel);
    const qint64 start = core - window.leftOffset;
    window.chunkLength = end + window.rightOffset - start;
    window.chunk.assign(std::size_t(m_windowValues), 0.0f);
    const qint64 width = m_config.melFeatures;
    const auto source = m_melCache.begin() + (start - m_melCacheStart) * width;
    std::copy(source, source + window.chunkLength * width, window.chunk.begin());

    m_nextCoreMel = end;
    // The next window starts m_lcMel frames before its core. With a left context of 4 and a core
    // ending at 16, frames from 12 on stay; a negative value early in the stream drops nothing.
    const qint64 drop = end - m_lcMel;
    if (drop > m_melCacheStart) {
        m_melCache.erase(m_melCache.begin(), m_melCache.begin() + (drop - m_melCacheStart) * width);
        m_melCacheStart = drop;
    }
    return window;
}

// m_segment needs no clearing, since computeMel refills it before each use.
void Nemotron3StreamingFrontend::reset() {
    m_audio.clear();
    m_melCache.clear();
    m_audioStart = 0;
    m_samplesReceived = 0;
    m_melCacheStart = 0;
    m_melFramesComputed = 0;
    m_nextCoreMel = 0;
}
