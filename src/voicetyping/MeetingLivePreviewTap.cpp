/*
 * Passes captured audio from the capture threads to the preview through one fixed ring per track.
 * Appending overwrites the oldest samples when a ring is full, and draining hands out all that is
 * stored and empties the ring. One mutex guards the heads, counts, positions and the accepting
 * flag of both tracks.
 */
#include "voicetyping/MeetingLivePreviewTap.h"

#include <algorithm>

namespace {

std::size_t tapTrackIndex(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::system ? 0 : 1;
}

} // namespace

MeetingLivePreviewTap::MeetingLivePreviewTap(qint64 capacitySamples)
    : m_capacitySamples(std::max(capacitySamples, kMinimumCapacitySamples)) {
    // Filled to full size here so that append() only ever copies.
    for (std::vector<float>& ring : m_rings)
        ring.assign(static_cast<std::size_t>(m_capacitySamples), 0.0f);
}

void MeetingLivePreviewTap::append(std::span<const float> samples, MeetingAudioStream stream) {
    if (samples.empty())
        return;
    const std::size_t track = tapTrackIndex(stream);
    const qint64 n = static_cast<qint64>(samples.size());
    const std::lock_guard<std::mutex> hold(m_lock);
    // Counted before the accepting test, so samples turned away still move the position on.
    m_received[track] += n;
    if (!m_accepting)
        return;

    // Only the newest samples of a buffer longer than the ring can be kept.
    const qint64 stored = std::min(n, m_capacitySamples);
    const std::span<const float> kept = samples.last(static_cast<std::size_t>(stored));
    // The oldest samples make room. With a capacity of 16000, 15000 stored and 3000 arriving, the
    // overflow is 2000: the head moves on by 2000, the count drops to 13000 and ends at 16000.
    const qint64 overflow = m_count[track] + stored - m_capacitySamples;
    if (overflow > 0) {
        m_head[track] = (m_head[track] + overflow) % m_capacitySamples;
        m_count[track] -= overflow;
    }

    float* const ring = m_rings[track].data();
    const qint64 writeAt = (m_head[track] + m_count[track]) % m_capacitySamples;
    // The part that does not fit before the ring's end wraps to its beginning.
    const qint64 firstPart = std::min(stored, m_capacitySamples - writeAt);
    std::copy_n(kept.data(), firstPart, ring + writeAt);
    std::copy_n(kept.data() + firstPart, stored - firstPart, ring);
    m_count[track] += stored;
}

void MeetingLivePreviewTap::reset(bool accepting) {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_head = {};
    m_count = {};
    m_received = {};
    m_accepting = accepting;
}

MeetingLivePreviewTap::Drained MeetingLivePreviewTap::drain(MeetingAudioStream stream) {
    const std::size_t track = tapTrackIndex(stream);
    // The copy is sized before the lock is taken, so the capture threads
    // never wait on an allocation: first for what is stored now and a second
    // more, and should appends outrun that, for the whole ring.
    qint64 wanted = 0;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        wanted = std::min(m_count[track] + kMinimumCapacitySamples, m_capacitySamples);
    }
    Drained drained;
    for (;;) {
        drained.samples.reserve(static_cast<std::size_t>(wanted));
        const std::lock_guard<std::mutex> hold(m_lock);
        const qint64 n = m_count[track];
        // The lock is released before the larger reserve. A second retry cannot happen, as the
        // count never exceeds the capacity.
        if (n > static_cast<qint64>(drained.samples.capacity())) {
            wanted = m_capacitySamples;
            continue;
        }
        // What is stored is the newest n samples received, so the first one sits n before the
        // total.
        drained.start = m_received[track] - n;
        if (n <= 0)
            return drained;
        const float* const ring = m_rings[track].data();
        const qint64 head = m_head[track];
        const qint64 firstPart = std::min(n, m_capacitySamples - head);
        drained.samples.insert(drained.samples.end(), ring + head, ring + head + firstPart);
        drained.samples.insert(drained.samples.end(), ring, ring + (n - firstPart));
        m_head[track] = (head + n) % m_capacitySamples;
        m_count[track] = 0;
        return drained;
    }
}

void MeetingLivePreviewTap::stopAccepting() {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_accepting = false;
    // The heads may stay where they are; an empty ring can start anywhere.
    m_count = {};
}

void MeetingLivePreviewTap::resumeAccepting() {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_accepting = true;
}
