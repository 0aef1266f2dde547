#include "ui/meetingpanel/MeetingTranscriptScrollEdges.h"

MeetingTranscriptScrollEdges MeetingTranscriptScrollEdges::merged(const MeetingTranscriptScrollEdges& next) const {
    return {next.top ? next.top : top, next.bottom ? next.bottom : bottom};
}

bool MeetingTranscriptScrollTracker::edgesChanged(const MeetingTranscriptScrollEdges& edges, double visibleHeight,
                                                  double uptime) {
    if (!edges.top || !edges.bottom)
        return false;
    const std::optional<double> previous = m_lastContentTop;
    m_lastContentTop = edges.top;
    if (!previous)
        return false;
    // Content moving up is the list's own following or the user reading on:
    // neither unpins. A move inside the window is the list's own scroll
    // settling.
    if (m_isPinned && !(*edges.top - *previous > kSmallestUserMove && uptime >= m_programmaticScrollUntil))
        return false;
    const bool pinned = *edges.bottom <= visibleHeight + kPinningSlack;
    if (pinned == m_isPinned)
        return false;
    m_isPinned = pinned;
    return true;
}

bool MeetingTranscriptScrollTracker::beginFollowing(double uptime) {
    if (!m_isPinned)
        return false;
    m_programmaticScrollUntil = uptime + kProgrammaticWindowSeconds;
    return true;
}
