#include "meeting/coordinator/MeetingWindowPlacement.h"

#include "meeting/detection/MeetingAppWindowOwner.h"

#include <QtMath>

#include <algorithm>

namespace {

constexpr int kMinimumMeetingWindowWidth = 400;
constexpr int kMinimumMeetingWindowHeight = 300;
constexpr double kGapAboveMeetingWindow = 8;
constexpr double kInset = 10;
constexpr double kDropBelowTop = 60;

// QRect's right() and bottom() are the last pixel inside; the edges used
// here are the first pixel outside, as the frames are spans.
double rightEdge(const QRect& r) { return double(r.x()) + r.width(); }
double bottomEdge(const QRect& r) { return double(r.y()) + r.height(); }

} // namespace

QPoint meetingWindowOrigin(MeetingApp app, const MeetingAppDetectionState& detection, QSize size,
                           const std::vector<ScreenWindow>& windows, const std::optional<MeetingPlacementScreen>& screen) {
    if (!screen)
        return {100, 100};
    const double width = size.width();
    const double height = size.height();
    const QRect& visible = screen->available;

    const ScreenWindow* candidate = nullptr;
    for (const ScreenWindow& window : windows) {
        if (window.layer != 0 || window.bounds.width() <= kMinimumMeetingWindowWidth ||
            window.bounds.height() <= kMinimumMeetingWindowHeight)
            continue;
        if (!meetingAppMatchesWindowTitle(app, window.ownerName, detection))
            continue;
        const qint64 area = qint64(window.bounds.width()) * window.bounds.height();
        // The first of equal areas stays.
        if (!candidate || area > qint64(candidate->bounds.width()) * candidate->bounds.height())
            candidate = &window;
    }

    double x = 0;
    double y = 0;
    if (candidate) {
        const QRect& bounds = candidate->bounds;
        x = std::min(bounds.x() + bounds.width() / 2.0 - width / 2, rightEdge(visible) - width - kInset);
        x = std::max(x, visible.x() + kInset);
        // Y grows downwards here: the indicator's bottom sits the gap above
        // the meeting window's top, but never closer than the inset to the
        // top of the free area.
        y = std::max(visible.y() + kInset, bounds.y() - kGapAboveMeetingWindow - height);
    } else {
        x = screen->frame.x() + (screen->frame.width() - width) / 2;
        y = visible.y() + kDropBelowTop;
    }
    return {qFloor(x), qFloor(y)};
}

QRect frameKeepingTopCenter(const QRect& current, QSize size, const std::optional<QRect>& visible) {
    double x = current.x() + current.width() / 2.0 - size.width() / 2.0;
    double y = current.y();
    if (visible) {
        const QRect inset = visible->adjusted(int(kInset), int(kInset), -int(kInset), -int(kInset));
        x = std::max(x, double(inset.x()));
        x = std::min(x, rightEdge(inset) - size.width());
        // The top limit last: a window taller than the free area keeps its
        // top, and its controls, on screen.
        y = std::min(y, bottomEdge(inset) - size.height());
        y = std::max(y, double(inset.y()));
    }
    return {QPoint(qFloor(x), qFloor(y)), size};
}
