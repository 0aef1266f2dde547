#include "meeting/detection/MeetingStartStopActivity.h"

void MeetingStartStopActivity::beginStart() {
    ++m_starts;
    publish();
}

void MeetingStartStopActivity::endStart() {
    if (m_starts > 0)
        --m_starts;
    publish();
}

void MeetingStartStopActivity::beginStop() {
    ++m_stops;
    publish();
}

void MeetingStartStopActivity::endStop() {
    if (m_stops > 0)
        --m_stops;
    publish();
}

void MeetingStartStopActivity::publish() {
    const bool inFlight = m_starts > 0 || m_stops > 0;
    if (inFlight == m_inFlight)
        return;
    m_inFlight = inFlight;
    Q_EMIT inFlightChanged(inFlight);
}
