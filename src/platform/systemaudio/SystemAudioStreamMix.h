#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The other side as one signal: every playback stream recorded on its own,
// each already numbered on the monotonic frame count by its own clock
// steering, summed frame by frame. The stream's own clock (the monitor's
// steering) decides which frames are given out and when; the mix only
// answers what was played in them. Frames are kept from the next one given
// out on, at most `capacityFrames` ahead: a run for time already given out,
// or further ahead than that, loses those frames. One thread at a time;
// never allocates after construction.
class SystemAudioStreamMix {
public:
    SystemAudioStreamMix(int channels, std::int64_t capacityFrames);

    int channels() const noexcept { return m_channels; }
    // The frame the next `take` begins at, once one has been given out.
    std::int64_t nextFrame() const noexcept { return m_next; }
    // Nothing before `frame` is kept from now on. Only before the first take.
    void startAt(std::int64_t frame);

    // One stream's interleaved frames from `firstFrame` on, added to what
    // the others played there.
    void add(std::int64_t firstFrame, std::span<const float> samples);
    // Frames [firstFrame, firstFrame + frames) into `out` (frames × channels
    // values): what was added for them, silence where nothing was. What was
    // kept before `firstFrame` is let go.
    void take(std::int64_t firstFrame, std::int64_t frames, float* out);

private:
    std::size_t slot(std::int64_t frame) const noexcept;
    void clear(std::int64_t from, std::int64_t to);

    const int m_channels;
    const std::int64_t m_capacity;
    std::vector<float> m_sums;
    bool m_started = false;
    std::int64_t m_next = 0;
};
