#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Slices of a monitor between the sound server's real-time read callback,
// the only writer, and the stream's worker, the only reader. Each slice keeps
// the connection it came from and two CLOCK_MONOTONIC stamps: when it
// arrived, and when its first frame was played (arrival minus the stream's
// latency). Lock-free and allocation-free on both sides: a slice that finds
// no room is dropped whole and counted, never half written.
class SystemAudioSliceRing {
public:
    struct Slice {
        std::uint32_t connection = 0;
        std::uint32_t frames = 0;
        double arrival = 0;
        double firstFrameTime = 0;
    };

    // Allocates both rings: never on the real-time thread.
    SystemAudioSliceRing(int channels, std::size_t sampleCapacity, std::size_t sliceCapacity);

    int channels() const noexcept { return m_channels; }

    // The callback's whole work for one slice of interleaved floats.
    void deliver(std::uint32_t connection, const float* samples, std::size_t frames, double arrival,
                 double firstFrameTime) noexcept;

    // Reader side: the next slice's description, or false when none is there.
    bool peek(Slice& slice) const noexcept;
    // Reader side: copies the peeked slice's samples (frames × channels
    // values) into `destination` and removes the slice.
    void take(const Slice& slice, float* destination) noexcept;

    std::uint64_t droppedSliceCount() const noexcept { return m_dropped.load(std::memory_order_relaxed); }

private:
    const int m_channels;
    const std::size_t m_sampleCapacity;
    const std::size_t m_sliceCapacity;
    std::unique_ptr<float[]> m_samples;
    std::unique_ptr<Slice[]> m_slices;
    // Positions count values (or slices) since creation; the slot is the
    // count modulo the capacity.
    std::atomic<std::uint64_t> m_sampleWrite {0};
    std::atomic<std::uint64_t> m_sampleRead {0};
    std::atomic<std::uint64_t> m_sliceWrite {0};
    std::atomic<std::uint64_t> m_sliceRead {0};
    std::atomic<std::uint64_t> m_dropped {0};
};
