#pragma once

#include <QUuid>

#include <mutex>
#include <optional>
#include <utility>

// The levels a side published and the activity they carried: the published
// level is the loudest reading since the last test, the activity the loudest
// since the last publication, so a burst between two publications still
// counts. At most one publication per 50 ms, at least one per second while
// readings arrive. Not thread-safe: its meter guards it.
struct MeetingLevelPublishCoalescer {
    struct Publication {
        float level = 0;
        float activity = 0;
        bool operator==(const Publication&) const = default;
    };

    float lastPublishedLevel = 0;
    std::optional<double> lastPublishTime;
    float pendingMax = 0;
    float pendingActivityMax = 0;
    bool operator==(const MeetingLevelPublishCoalescer&) const = default;

    // `now`: monotonic seconds.
    std::optional<Publication> offer(float level, double now);
};

// One side's level meter, shared by the start's callbacks on the capture
// queue and the manager on the GUI thread. Readings count only for the
// generation it was begun with.
class MeetingCaptureSourceMeter {
public:
    struct Totals {
        float peak = 0;
        qint64 sampleCount = 0;
    };

    void begin(const QUuid& generation);
    // The stop's end: readings are refused, the totals stay for the last drain.
    void deactivate();
    std::optional<MeetingLevelPublishCoalescer::Publication> offer(const std::optional<QUuid>& generation, float level,
                                                                   double now);
    void addSamples(qint64 count);
    // The peak and count since the last drain, both reset to 0.
    Totals drain();

private:
    std::mutex m_lock;
    MeetingLevelPublishCoalescer m_coalescer;
    float m_peak = 0;
    qint64 m_sampleCount = 0;
    std::optional<QUuid> m_activeGeneration;
};

// The door of one capture start, shared by every callback it installed.
// Closing waits for a sample delivery in progress, and none starts after it;
// level readings only ever wait for a flag's read, never for a delivery.
class MeetingCaptureCallbackGate {
public:
    bool isLive() const;
    // `deliver` runs under the gate's lock, only while it is active; false
    // when it was closed.
    template <typename F>
    bool whileActive(F&& deliver) {
        std::lock_guard lock(m_lock);
        if (!m_active)
            return false;
        std::forward<F>(deliver)();
        return true;
    }
    bool isActive() const;
    // Liveness first, then activity.
    void close();

private:
    mutable std::mutex m_lock;
    bool m_active = true;
    mutable std::mutex m_livenessLock;
    bool m_live = true;
};
