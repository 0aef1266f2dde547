/*
 * A ring of sample values and a ring of slice records advance together, each record telling how
 * many frames belong to one delivery. The writer stores samples first and the record last; the
 * reader peeks at the oldest record, then takes it, which frees both. Positions only grow and each
 * is moved by one side, so a subtraction gives the fill level.
 */
#include "platform/systemaudio/SystemAudioSliceRing.h"

#include <algorithm>

SystemAudioSliceRing::SystemAudioSliceRing(int channels, std::size_t sampleCapacity, std::size_t sliceCapacity)
    : m_channels(std::max(1, channels)), m_sampleCapacity(std::max<std::size_t>(sampleCapacity, 1)),
      m_sliceCapacity(std::max<std::size_t>(sliceCapacity, 1)),
      m_samples(std::make_unique<float[]>(m_sampleCapacity)), m_slices(std::make_unique<Slice[]>(m_sliceCapacity)) {}

void SystemAudioSliceRing::deliver(std::uint32_t connection, const float* samples, std::size_t frames,
                                   double arrival, double firstFrameTime) noexcept {
    const std::size_t count = frames * std::size_t(m_channels);
    if (frames == 0 || frames > UINT32_MAX)
        return;
    // Only this side moves the write positions, so relaxed loads are enough. The acquire loads of
    // the read positions pair with the release stores in take: a slot is reused only after the
    // reader has finished copying from it.
    const std::uint64_t sliceWrite = m_sliceWrite.load(std::memory_order_relaxed);
    const std::uint64_t sampleWrite = m_sampleWrite.load(std::memory_order_relaxed);
    const bool sliceRoom = sliceWrite - m_sliceRead.load(std::memory_order_acquire) < m_sliceCapacity;
    const bool sampleRoom = m_sampleCapacity - std::size_t(sampleWrite - m_sampleRead.load(std::memory_order_acquire))
                            >= count;
    if (!sliceRoom || !sampleRoom) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::size_t slot = std::size_t(sampleWrite % m_sampleCapacity);
    std::size_t done = 0;
    // Two passes at most, as count fits the ring: with capacity 8, position 6 and 4 values, 2 go
    // into slots 6 and 7, then 2 into 0 and 1.
    while (done < count) {
        const std::size_t run = std::min(count - done, m_sampleCapacity - slot);
        std::copy_n(samples + done, run, m_samples.get() + slot);
        done += run;
        slot = 0;
    }
    m_sampleWrite.store(sampleWrite + count, std::memory_order_release);
    m_slices[std::size_t(sliceWrite % m_sliceCapacity)] = Slice {connection, std::uint32_t(frames), arrival,
                                                                 firstFrameTime};
    // Once peek sees this count, the record and its samples are complete.
    m_sliceWrite.store(sliceWrite + 1, std::memory_order_release);
}

bool SystemAudioSliceRing::peek(Slice& slice) const noexcept {
    const std::uint64_t read = m_sliceRead.load(std::memory_order_relaxed);
    if (m_sliceWrite.load(std::memory_order_acquire) == read)
        return false;
    slice = m_slices[std::size_t(read % m_sliceCapacity)];
    return true;
}

// Needs the slice peek just returned, since its frame count moves the sample position. A null
// destination discards the samples but still frees their room.
void SystemAudioSliceRing::take(const Slice& slice, float* destination) noexcept {
    // The samples of a published slice are published before it.
    const std::size_t count = std::size_t(slice.frames) * std::size_t(m_channels);
    const std::uint64_t read = m_sampleRead.load(std::memory_order_relaxed);
    std::size_t slot = std::size_t(read % m_sampleCapacity);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t run = std::min(count - done, m_sampleCapacity - slot);
        if (destination)
            std::copy_n(m_samples.get() + slot, run, destination + done);
        done += run;
        slot = 0;
    }
    m_sampleRead.store(read + count, std::memory_order_release);
    m_sliceRead.store(m_sliceRead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
