#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class OwnCueLedger;

// Keeps this program's own cues out of one system audio stream. A sink's
// monitor carries every client, so a cue the program plays on the monitored
// sink would become words of the meeting's far side. The ledger says which
// cue plays on which sink and roughly when; the monitor's frames around that
// time are held back until the cue's whole window has come in, the cue is
// found in them by its correlation with its own samples, and the frames
// during which it sounds (with a small margin, and short ramps so that the
// far side does not click) are replaced with silence. Frames away from a cue,
// and every frame while no cue plays on this sink, pass through untouched
// and are not held.
//
// A cue found nowhere in its window (the sink muted, the cue moved to
// another sink) leaves the frames as they are. Frames go on in the order
// they came, each slice with its own stamps. One thread.
class OwnCueSilencer {
public:
    // How far the cue's first frame may lie outside the ledger's bounds on
    // the monitor's stamps (on a private server it lay within 10 ms of them).
    static constexpr double kSearchSeconds = 0.1;
    // Silence around the cue: it covers the monitor's slight smear of the
    // cue and the coarse step of the search.
    static constexpr double kMarginSeconds = 0.02;
    static constexpr double kRampSeconds = 0.005;
    // The least normalised correlation with the cue's samples that counts
    // as the cue. Under espeak-ng speech as loud as the cue it stays above
    // 0.6; the same speech without a cue reached 0.26 at its worst lag.
    static constexpr double kLeastMatch = 0.35;
    // A play whose stream never told its timing is looked for this long
    // after it began.
    static constexpr double kUntimedSeconds = 1.0;
    // Frames held longer than this (by their arrival) go on as they are
    // found by then: a monitor that delivers in bursts still gets its burst.
    static constexpr double kLongestHoldSeconds = 4.0;

    struct Slice {
        // frames × channels interleaved values.
        const float* samples = nullptr;
        std::int64_t frames = 0;
        // CLOCK_MONOTONIC seconds: when its first frame was recorded, and
        // when it arrived.
        double firstFrameTime = 0;
        double arrival = 0;
    };
    using SliceSink = std::function<void(const Slice&)>;

    // The ledger must outlive the silencer. `rate` must be the ledger's.
    OwnCueSilencer(const OwnCueLedger& ledger, int rate, int channels);

    // The next slice of `sink`'s monitor. What may go on now goes to `out`
    // before the call returns: this slice at once when no cue of this sink
    // is near it, else the held frames a cue can no longer reach.
    void push(const QString& sink, const Slice& slice, const SliceSink& out);
    // Lets frames go that have been held too long by `now`.
    void poll(double now, const SliceSink& out);
    // Everything held goes on now, each cue silenced as far as the held
    // frames show it.
    void flush(const SliceSink& out);
    bool isHolding() const { return !m_held.empty(); }

private:
    struct Held {
        std::int64_t first = 0;
        std::int64_t frames = 0;
        double firstFrameTime = 0;
        double arrival = 0;
    };
    struct Pending;

    std::vector<Pending> pendingPlays(double now) const;
    void settle(double now, bool force, const SliceSink& out);
    void silence(const Pending& play, bool force);
    // The held frame that `time` falls on, clamped to the held frames.
    std::int64_t frameAt(double time) const;
    double timeAt(std::int64_t frame) const;
    double heldEndTime() const;
    void release(double before, const SliceSink& out);

    const OwnCueLedger& m_ledger;
    const int m_rate;
    const int m_channels;
    QString m_sink;
    std::vector<float> m_samples;
    std::deque<Held> m_held;
    // Plays already dealt with, so that each is silenced once.
    std::vector<std::uint64_t> m_done;
};
