#pragma once

#include <QRect>
#include <QString>

#include <vector>

// One on-screen window of any application, as floating windows are placed
// next to it: its owner's name, its stacking layer (0 for normal application
// windows) and its bounds in screen coordinates, Y growing downwards.
struct ScreenWindow {
    QString ownerName;
    int layer = 0;
    QRect bounds;
    bool operator==(const ScreenWindow&) const = default;
};

// The windows on screen now, desktop elements left out. GUI thread.
class ScreenWindowList {
public:
    virtual ~ScreenWindowList() = default;
    virtual std::vector<ScreenWindow> onScreenWindows() const = 0;
};

// No window system that tells other applications' windows (Wayland, no
// display): nothing to place next to.
class NullScreenWindowList final : public ScreenWindowList {
public:
    std::vector<ScreenWindow> onScreenWindows() const override { return {}; }
};
