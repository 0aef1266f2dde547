/*
 * Carries 16-bit samples from a record stream's callback to the recorder through a single-writer,
 * single-reader ring. deliver() drops paused slices, writes the rest and counts those that did not
 * fit whole; the recorder drains with read(). Each side stores only its own position and loads the
 * other's with acquire, so the sample copies need no lock. resetForRecording() moves the read
 * position, so it belongs to the reader's side.
 */
#include "platform/pulse/RecorderContext.h"

#include <algorithm>
#include <cmath>

// At least two slots: one stays empty, so a capacity of 2 still holds one sample, and the modulo
// never divides by zero.
AUHALRingBuffer::AUHALRingBuffer(std::size_t capacity)
    : m_buffer(std::make_unique<qint16[]>(std::max<std::size_t>(capacity, 2))),
      m_capacity(std::max<std::size_t>(capacity, 2)) {}

std::size_t AUHALRingBuffer::write(const qint16* samples, std::size_t count) noexcept {
    const std::uint64_t write = m_writePos.load(std::memory_order_relaxed);
    const std::uint64_t read = m_readPos.load(std::memory_order_acquire);
    // With capacity 8, write 14 and read 10, 4 are held and the room is 3. Three samples then
    // start at slot 6: two fill slots 6 and 7, the third goes to slot 0.
    const std::size_t room = m_capacity - 1 - std::size_t(write - read);
    const std::size_t stored = std::min(room, count);
    std::size_t slot = std::size_t(write % m_capacity);
    std::size_t done = 0;
    while (done < stored) {
        const std::size_t run = std::min(stored - done, m_capacity - slot);
        std::copy_n(samples + done, run, m_buffer.get() + slot);
        done += run;
        slot = 0;
    }
    // Release after the copy: a reader that sees the new position also sees the samples behind it.
    m_writePos.store(write + stored, std::memory_order_release);
    return stored;
}

std::size_t AUHALRingBuffer::read(qint16* destination, std::size_t maximum) noexcept {
    const std::uint64_t read = m_readPos.load(std::memory_order_relaxed);
    const std::uint64_t write = m_writePos.load(std::memory_order_acquire);
    const std::size_t taken = std::min(std::size_t(write - read), maximum);
    std::size_t slot = std::size_t(read % m_capacity);
    std::size_t done = 0;
    while (done < taken) {
        const std::size_t run = std::min(taken - done, m_capacity - slot);
        std::copy_n(m_buffer.get() + slot, run, destination + done);
        done += run;
        slot = 0;
    }
    m_readPos.store(read + taken, std::memory_order_release);
    return taken;
}

std::size_t AUHALRingBuffer::availableCount() const noexcept {
    return std::size_t(m_writePos.load(std::memory_order_acquire) - m_readPos.load(std::memory_order_relaxed));
}

void AUHALRingBuffer::discardAll() noexcept {
    m_readPos.store(m_writePos.load(std::memory_order_acquire), std::memory_order_release);
}

std::size_t RecorderContext::ringCapacityFor(double sampleRate) {
    // 44100.7 gives 44100 × 5 = 220500; a negative rate gives 0, which the ring raises to 2.
    return std::size_t(std::max(0.0, std::trunc(sampleRate))) * 5;
}

RecorderContext::RecorderContext(std::size_t ringCapacity) : ringBuffer(ringCapacity) {}

void RecorderContext::deliver(const qint16* samples, std::size_t count) noexcept {
    if (isPaused.load(std::memory_order_acquire))
        return;
    // A slice that fits only in part keeps its start and counts once, however many samples were
    // lost.
    if (ringBuffer.write(samples, count) < count)
        droppedSliceCount.fetch_add(1, std::memory_order_relaxed);
    if (count > 0 && !hasWrittenFrames.load(std::memory_order_relaxed))
        hasWrittenFrames.store(true, std::memory_order_release);
}

void RecorderContext::renderFailed(int status) noexcept {
    renderErrorCount.fetch_add(1, std::memory_order_relaxed);
    lastRenderErrorStatus.store(status, std::memory_order_relaxed);
}

void RecorderContext::resetForRecording() noexcept {
    ringBuffer.discardAll();
    isPaused.store(false, std::memory_order_release);
    hasWrittenFrames.store(false, std::memory_order_release);
    renderErrorCount.store(0, std::memory_order_relaxed);
    lastRenderErrorStatus.store(0, std::memory_order_relaxed);
    droppedSliceCount.store(0, std::memory_order_relaxed);
}
