#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Samples between a record stream's real-time read callback, the only
// writer, and the recorder, the only reader. Lock-free, so neither side ever
// waits for the other: the callback cannot be held up by a drain, however
// slow the file beneath it. One slot stays empty, so at most capacity − 1
// samples are held; when the reader is that far behind, the samples that do
// not fit are dropped and counted by the caller.
class AUHALRingBuffer {
public:
    // Allocates and zeroes the storage: never on the real-time thread.
    explicit AUHALRingBuffer(std::size_t capacity);

    std::size_t capacity() const noexcept { return m_capacity; }
    // Writer side; returns how many of the samples were stored.
    std::size_t write(const qint16* samples, std::size_t count) noexcept;
    // Reader side; returns how many samples were copied.
    std::size_t read(qint16* destination, std::size_t maximum) noexcept;
    std::size_t availableCount() const noexcept;
    // Reader side: empties the ring (a new recording starts from nothing).
    void discardAll() noexcept;

private:
    std::unique_ptr<qint16[]> m_buffer;
    const std::size_t m_capacity;
    // Positions count samples since creation; the slot is the count modulo
    // the capacity.
    std::atomic<std::uint64_t> m_writePos {0};
    std::atomic<std::uint64_t> m_readPos {0};
};

// What a record stream's callback shares with the recorder for one
// configured stream: the ring, two flags and counters, all lock-free. Kept by
// shared ownership, so that it outlives every callback of every stream it was
// handed to (a device switch hands the same context to a new stream).
struct RecorderContext {
    // Five seconds at the device's rate.
    static std::size_t ringCapacityFor(double sampleRate);

    explicit RecorderContext(std::size_t ringCapacity);

    // The callback's whole work for one slice of 16-bit mono samples: no
    // allocation, no lock, no log. Paused slices are dropped.
    void deliver(const qint16* samples, std::size_t count) noexcept;
    // The server could not hand a slice over.
    void renderFailed(int status) noexcept;
    // Before a recording (or after a device switch): an empty ring, not
    // paused, no first frame, counters at zero.
    void resetForRecording() noexcept;

    AUHALRingBuffer ringBuffer;
    std::atomic<bool> isPaused {false};
    // Set once a slice was appended while not paused.
    std::atomic<bool> hasWrittenFrames {false};
    std::atomic<std::uint64_t> renderErrorCount {0};
    std::atomic<int> lastRenderErrorStatus {0};
    // Slices the ring had no room for (the reader fell five seconds behind).
    std::atomic<std::uint64_t> droppedSliceCount {0};
};
