#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QtGlobal>

#include <array>
#include <mutex>
#include <span>
#include <vector>

// The newest 16 kHz mono samples of both tracks, in one ring per track
// allocated at creation, between the capture threads that append and the
// live preview that drains on the GUI thread. Positions count every sample
// appended since the last reset, stored or not, so a reader sees what it
// lost as a jump in the start position. Every operation holds the lock for
// one or two copies and nothing else.
class MeetingLivePreviewTap {
public:
    struct Drained {
        // Position of the first drained sample.
        qint64 start = 0;
        std::vector<float> samples;
        bool operator==(const Drained&) const = default;
    };

    static constexpr qint64 kMinimumCapacitySamples = 16000;

    // The ring holds max(capacitySamples, 16000) samples per track; the tap
    // starts not accepting.
    explicit MeetingLivePreviewTap(qint64 capacitySamples);

    qint64 capacitySamples() const { return m_capacitySamples; }

    // Any thread; never allocates.
    void append(std::span<const float> samples, MeetingAudioStream stream);
    void reset(bool accepting);
    Drained drain(MeetingAudioStream stream);
    // Stops storing and empties both rings, keeping the positions.
    void stopAccepting();
    void resumeAccepting();

private:
    const qint64 m_capacitySamples;
    std::mutex m_lock;
    bool m_accepting = false;
    std::array<std::vector<float>, 2> m_rings;
    std::array<qint64, 2> m_head{};
    std::array<qint64, 2> m_count{};
    std::array<qint64, 2> m_received{};
};
