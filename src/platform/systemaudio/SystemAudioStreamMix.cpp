/*
 * Sums runs from several streams in a ring addressed by absolute frame number, and hands the sums
 * out in order. The ring holds the span from m_next up to one capacity further, and every slot
 * outside the frames added so far must be zero, because add accumulates and never overwrites. For
 * that reason take zeroes what it reads and what it skips.
 */
#include "platform/systemaudio/SystemAudioStreamMix.h"

#include <algorithm>

SystemAudioStreamMix::SystemAudioStreamMix(int channels, std::int64_t capacityFrames)
    : m_channels(std::max(1, channels)), m_capacity(std::max<std::int64_t>(1, capacityFrames)),
      m_sums(std::size_t(m_capacity) * std::size_t(m_channels), 0.0f) {}

void SystemAudioStreamMix::startAt(std::int64_t frame) {
    if (m_started)
        return;
    m_started = true;
    m_next = frame;
}

// The remainder of a negative frame is negative, so it is shifted up: frame -3 with capacity 10
// lands at index 7.
std::size_t SystemAudioStreamMix::slot(std::int64_t frame) const noexcept {
    const std::int64_t index = frame % m_capacity;
    return std::size_t(index < 0 ? index + m_capacity : index) * std::size_t(m_channels);
}

void SystemAudioStreamMix::add(std::int64_t firstFrame, std::span<const float> samples) {
    const auto frames = std::int64_t(samples.size() / std::size_t(m_channels));
    // Only the part within [next, next + capacity) can still be given out.
    const std::int64_t from = m_started ? std::max(firstFrame, m_next) : firstFrame;
    // When the run lies wholly outside the span, `to` is not above `from` and the loop adds
    // nothing.
    const std::int64_t to = std::min(firstFrame + frames, m_started ? m_next + m_capacity : firstFrame + m_capacity);
    if (!m_started) {
        // Before the stream's clock has begun, the first run sets where the
        // kept span begins.
        m_started = true;
        m_next = firstFrame;
    }
    for (std::int64_t frame = from; frame < to; ++frame) {
        float* into = m_sums.data() + slot(frame);
        const float* value = samples.data() + std::size_t(frame - firstFrame) * std::size_t(m_channels);
        for (int channel = 0; channel < m_channels; ++channel)
            into[channel] += value[channel];
    }
}

void SystemAudioStreamMix::clear(std::int64_t from, std::int64_t to) {
    // One turn of the ring already zeroes every slot, so a long skip costs no more than that.
    to = std::min(to, from + m_capacity);
    for (std::int64_t frame = from; frame < to; ++frame)
        std::fill_n(m_sums.data() + slot(frame), m_channels, 0.0f);
}

void SystemAudioStreamMix::take(std::int64_t firstFrame, std::int64_t frames, float* out) {
    if (frames <= 0)
        return;
    if (!m_started) {
        m_started = true;
        m_next = firstFrame;
    }
    if (firstFrame > m_next)
        clear(m_next, firstFrame);
    // Frames before m_next were given out earlier, and their slots may now hold sums of later
    // frames, so they come out silent and untouched. With m_next 100 and capacity 10, taking 8
    // frames from 95 gives silence for 95 to 99 and sums for 100 to 102; m_next becomes 103.
    const std::int64_t keptFrom = std::max(firstFrame, m_next);
    const std::int64_t keptTo = std::min(firstFrame + frames, std::max(firstFrame, m_next) + m_capacity);
    for (std::int64_t frame = firstFrame; frame < firstFrame + frames; ++frame) {
        float* into = out + std::size_t(frame - firstFrame) * std::size_t(m_channels);
        if (frame < keptFrom || frame >= keptTo) {
            std::fill_n(into, m_channels, 0.0f);
            continue;
        }
        float* sum = m_sums.data() + slot(frame);
        std::copy_n(sum, m_channels, into);
        std::fill_n(sum, m_channels, 0.0f);
    }
    // Never moves back, even when the whole request lay in the past.
    m_next = std::max(m_next, firstFrame + frames);
}
