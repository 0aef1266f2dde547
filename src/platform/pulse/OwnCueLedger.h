#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// Where and when this program's own cues sound, so that the system audio
// capture can keep them out of a meeting's far side: a sink's monitor
// carries every client of the sink, this program included, and the sound
// server cannot leave one out. The cue players write it, on their own
// thread and on the client library's; system audio streams read it on their
// workers. Every member may be called from any thread.
class OwnCueLedger {
public:
    // The frame rate of a play's samples.
    static constexpr int kRate = 48'000;
    static constexpr double kNotYet = std::numeric_limits<double>::infinity();
    // How long a play is remembered after it began.
    static constexpr double kKeepSeconds = 60;

    struct Play {
        std::uint64_t id = 0;
        // The server's name of the sink the stream plays on; empty until the
        // server has placed it.
        QString sink;
        // The cue as it sounds: one channel at kRate.
        std::shared_ptr<const std::vector<float>> samples;
        // CLOCK_MONOTONIC seconds of the play.
        double begunAt = 0;
        // CLOCK_MONOTONIC seconds: the cue's first frame reaches the sink's
        // mix no earlier than `earliest` and is played by `latest`. Until
        // the server has told the stream's timing, `earliest` is the moment
        // of the play and `latest` is kNotYet.
        double earliest = 0;
        double latest = kNotYet;
        // When the play was ended before its end (stopped, or replaced by
        // the next play of the same cue); kNotYet while it plays on.
        double cutAt = kNotYet;

        bool timed() const { return latest != kNotYet; }
        // Seconds of the cue that can sound.
        double seconds() const;
    };

    // A play that starts now; its id for the calls below.
    std::uint64_t begin(std::shared_ptr<const std::vector<float>> samples, double now);
    void place(std::uint64_t play, const QString& sink);
    void time(std::uint64_t play, double earliest, double latest);
    void cut(std::uint64_t play, double at);
    // The play never reached the server: nothing of it sounds.
    void forget(std::uint64_t play);

    // The plays that began at or after `since`, oldest first.
    std::vector<Play> playsSince(double since) const;
    // When the latest play began, without the lock: a reader on an audio
    // thread asks this first and mostly finds no play near.
    double lastBegunAt() const { return m_lastBegunAt.load(std::memory_order_acquire); }

private:
    mutable std::mutex m_lock;
    std::vector<Play> m_plays;
    std::uint64_t m_lastId = 0;
    std::atomic<double> m_lastBegunAt{-std::numeric_limits<double>::infinity()};
};
