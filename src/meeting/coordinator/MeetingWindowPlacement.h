#pragma once

#include "meeting/detection/MeetingApp.h"
#include "platform/windows/ScreenWindowList.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// The screen a floating meeting window goes on: its whole frame and the part
// that panels and docks leave free, both in screen coordinates, Y downwards.
struct MeetingPlacementScreen {
    QRect frame;
    QRect available;
};

// The top-left corner of a floating meeting window of `size`: centred 8 px
// above the meeting app's largest normal window (wider than 400, taller than
// 300), kept 10 px inside the free area; without one, centred 60 px below
// the top of the free area; without a screen, (100, 100).
QPoint meetingWindowOrigin(MeetingApp app, const MeetingAppDetectionState& detection, QSize size,
                           const std::vector<ScreenWindow>& windows, const std::optional<MeetingPlacementScreen>& screen);

// The frame of `size` that keeps `current`'s top edge and horizontal centre,
// moved to stay at least 10 px inside `visible` when one is given.
QRect frameKeepingTopCenter(const QRect& current, QSize size, const std::optional<QRect>& visible);
