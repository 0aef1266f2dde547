#pragma once

#include <optional>

// Where a live list's content lies in its viewport, in points: `top` is the
// content's top edge, which grows as the user scrolls back up; `bottom` is
// the top of the end marker under the last row. Either may be unknown.
struct MeetingTranscriptScrollEdges {
    std::optional<double> top;
    std::optional<double> bottom;
    bool operator==(const MeetingTranscriptScrollEdges&) const = default;

    // Each edge from `next` where it has one, else this one's.
    MeetingTranscriptScrollEdges merged(const MeetingTranscriptScrollEdges& next) const;
};

// Whether a live list follows new text, and what it measured last. The two
// lists share the rule: a pinned list unpins only when the content moved
// down (the user scrolled back) by more than half a point outside the short
// window after the list's own scroll and the end marker left the slack
// below the visible area; an unpinned list pins again as soon as a report
// finds the marker within the slack. Changing it redraws nothing. GUI thread.
class MeetingTranscriptScrollTracker {
public:
    static constexpr double kPinningSlack = 24;
    static constexpr double kSmallestUserMove = 0.5;
    static constexpr double kProgrammaticWindowSeconds = 0.3;

    bool isPinned() const { return m_isPinned; }
    std::optional<double> lastContentTop() const { return m_lastContentTop; }
    double programmaticScrollUntil() const { return m_programmaticScrollUntil; }

    // A report of both edges and the visible height at `uptime` (seconds of
    // the monotonic clock); true when it changed `isPinned`.
    bool edgesChanged(const MeetingTranscriptScrollEdges& edges, double visibleHeight, double uptime);
    // Before the list scrolls itself to its end: true when it should (it is
    // pinned), and then the window in which content moves are its own opens.
    bool beginFollowing(double uptime);

private:
    bool m_isPinned = true;
    std::optional<double> m_lastContentTop;
    double m_programmaticScrollUntil = 0;
};
