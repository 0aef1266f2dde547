#pragma once

#include "meeting/capture/MeetingAudioTransportEvent.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QList>

#include <mutex>
#include <optional>

// Adds the stretch (start, end) to `gaps`, which are in time order: ignored
// unless both ends are finite and start < end; merged into the last gap when
// it begins no more than 0.05 s after that gap's end.
void appendTransportGap(QList<MeetingTrackTransportReceipt::Gap>& gaps, double start, double end);

// One track's transport accounting: every buffer a capture handled, placed
// on the capture's epoch by the arrival of the first one. record() runs on
// the capture queue, snapshot() on the GUI thread.
class MeetingTrackTransportAccumulator {
public:
    // `epochUptime`: monotonic seconds of the capture start; offsets count
    // from it.
    void reset(double epochUptime);
    // Events with a non-finite time, a negative or non-finite duration or a
    // negative sample count are ignored whole.
    void record(const MeetingAudioTransportEvent& event);
    // The receipt so far. With a positive finite duration, a copy whose gaps
    // also cover the time before the first buffer and after the last one;
    // the stored receipt never changes.
    MeetingTrackTransportReceipt snapshot(bool withDuration, double duration) const;

private:
    mutable std::mutex m_lock;
    double m_epochUptime = 0;
    std::optional<double> m_firstSourceStart;
    std::optional<double> m_latestSourceEnd;
    MeetingTrackTransportReceipt m_receipt;
};
