#include "meeting/capture/MeetingTrackTransport.h"

#include <algorithm>
#include <cmath>

namespace {

// Shorter stretches are the ordinary jitter of buffer delivery.
constexpr double kShortestGap = 0.05;

} // namespace

void appendTransportGap(QList<MeetingTrackTransportReceipt::Gap>& gaps, double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end))
        return;
    if (!gaps.isEmpty() && start <= gaps.last().endOffsetSeconds + kShortestGap) {
        gaps.last().endOffsetSeconds = std::max(end, gaps.last().endOffsetSeconds);
        return;
    }
    gaps.append({start, end});
}

void MeetingTrackTransportAccumulator::reset(double epochUptime) {
    std::lock_guard lock(m_lock);
    m_epochUptime = epochUptime;
    m_firstSourceStart.reset();
    m_latestSourceEnd.reset();
    m_receipt = MeetingTrackTransportReceipt::empty();
}

void MeetingTrackTransportAccumulator::record(const MeetingAudioTransportEvent& event) {
    if (!std::isfinite(event.sourceStartSeconds) || !std::isfinite(event.sourceDurationSeconds) ||
        event.sourceDurationSeconds < 0 || !std::isfinite(event.callbackUptime) || event.normalizedSampleCount < 0)
        return;
    std::lock_guard lock(m_lock);
    if (!m_firstSourceStart) {
        m_firstSourceStart = event.sourceStartSeconds;
        m_receipt.firstCallbackOffsetSeconds = std::max(0.0, event.callbackUptime - m_epochUptime);
    }
    const double start =
        std::max(0.0, event.sourceStartSeconds + *m_receipt.firstCallbackOffsetSeconds - *m_firstSourceStart);
    const double end = std::max(start, start + event.sourceDurationSeconds);
    if (m_latestSourceEnd && start - *m_latestSourceEnd >= kShortestGap)
        appendTransportGap(m_receipt.gapIntervals, *m_latestSourceEnd, start);
    m_latestSourceEnd = m_latestSourceEnd ? std::max(end, *m_latestSourceEnd) : end;
    m_receipt.lastCallbackEndOffsetSeconds = m_latestSourceEnd;
    m_receipt.callbackBufferCount += 1;
    m_receipt.normalizedSampleCount += event.normalizedSampleCount;
    if (event.writerAccepted)
        m_receipt.writerAcceptedBufferCount += 1;
    else
        m_receipt.writerDroppedBufferCount += 1;
}

MeetingTrackTransportReceipt MeetingTrackTransportAccumulator::snapshot(bool withDuration, double duration) const {
    std::lock_guard lock(m_lock);
    if (!withDuration || !std::isfinite(duration) || !(duration > 0))
        return m_receipt;
    MeetingTrackTransportReceipt copy = m_receipt;
    copy.sessionDurationAtCheckpointSeconds = duration;
    copy.gapIntervals.clear();
    if (!m_receipt.firstCallbackOffsetSeconds) {
        copy.gapIntervals.append({0, duration});
        return copy;
    }
    const double first = *m_receipt.firstCallbackOffsetSeconds;
    if (first >= kShortestGap)
        appendTransportGap(copy.gapIntervals, 0, std::min(first, duration));
    for (const MeetingTrackTransportReceipt::Gap& gap : m_receipt.gapIntervals)
        appendTransportGap(copy.gapIntervals, gap.startOffsetSeconds, gap.endOffsetSeconds);
    const double last = m_receipt.lastCallbackEndOffsetSeconds.value_or(0);
    if (duration - last >= kShortestGap)
        appendTransportGap(copy.gapIntervals, std::max(0.0, last), duration);
    return copy;
}
