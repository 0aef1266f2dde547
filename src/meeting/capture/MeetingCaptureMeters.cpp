/*
 * Thins the level readings of one side to a displayable rate and guards what capture threads share
 * with the GUI thread. A reading passes the generation check, raises the peak and then goes to the
 * coalescer, all under the meter's lock, while drain() hands over peak and sample count.
 */
#include "meeting/capture/MeetingCaptureMeters.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kShortestPublishInterval = 0.05;
constexpr double kHeartbeatInterval = 1.0;
// Changes at or below this are not worth a publication, and a window at or
// below it after a louder one is the side falling silent.
constexpr float kLevelStep = 0.002F;

} // namespace

std::optional<MeetingLevelPublishCoalescer::Publication> MeetingLevelPublishCoalescer::offer(float level, double now) {
    pendingMax = std::max(pendingMax, level);
    pendingActivityMax = std::max(pendingActivityMax, level);
    if (lastPublishTime && now - *lastPublishTime < kShortestPublishInterval)
        return std::nullopt;
    // The window is emptied even when nothing gets published, while the activity maximum is kept
    // for the next publication.
    const float window = pendingMax;
    pendingMax = 0;
    // The second test catches a small fall into silence: from 0.003 to 0.0015 the change is under
    // 0.002, yet it is published so that the meter does not stick.
    const bool publish = !lastPublishTime || now - *lastPublishTime >= kHeartbeatInterval ||
                         (window <= kLevelStep && lastPublishedLevel > kLevelStep) ||
                         std::fabs(window - lastPublishedLevel) > kLevelStep;
    if (!publish)
        return std::nullopt;
    lastPublishedLevel = window;
    lastPublishTime = now;
    const Publication publication{window, std::max(pendingActivityMax, window)};
    pendingActivityMax = 0;
    return publication;
}

void MeetingCaptureSourceMeter::begin(const QUuid& generation) {
    std::lock_guard lock(m_lock);
    m_coalescer = {};
    m_activeGeneration = generation;
    m_peak = 0;
    m_sampleCount = 0;
}

void MeetingCaptureSourceMeter::deactivate() {
    std::lock_guard lock(m_lock);
    m_coalescer = {};
    m_activeGeneration.reset();
}

std::optional<MeetingLevelPublishCoalescer::Publication>
MeetingCaptureSourceMeter::offer(const std::optional<QUuid>& generation, float level, double now) {
    std::lock_guard lock(m_lock);
    if (generation != m_activeGeneration)
        return std::nullopt;
    m_peak = std::max(m_peak, level);
    return m_coalescer.offer(level, now);
}

void MeetingCaptureSourceMeter::addSamples(qint64 count) {
    std::lock_guard lock(m_lock);
    m_sampleCount += count;
}

MeetingCaptureSourceMeter::Totals MeetingCaptureSourceMeter::drain() {
    std::lock_guard lock(m_lock);
    const Totals totals{m_peak, m_sampleCount};
    m_peak = 0;
    m_sampleCount = 0;
    return totals;
}

bool MeetingCaptureCallbackGate::isLive() const {
    std::lock_guard lock(m_livenessLock);
    return m_live;
}

bool MeetingCaptureCallbackGate::isActive() const {
    std::lock_guard lock(m_lock);
    return m_active;
}

// Refusing levels first keeps them from waiting on the second lock, which a running delivery may
// hold. A delivery must not call this itself: the mutex is not recursive and would deadlock.
void MeetingCaptureCallbackGate::close() {
    {
        std::lock_guard lock(m_livenessLock);
        m_live = false;
    }
    std::lock_guard lock(m_lock);
    m_active = false;
}
