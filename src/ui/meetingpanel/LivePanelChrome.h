#pragma once

#include <QRectF>

#include <array>
#include <optional>

class QWindow;

// The two measures of the panel window's title bar that the panel's header
// fits itself to, taken once when the panel is built.
struct LivePanelChrome {
    // Never negative.
    double titlebarHeight = 0;
    // What the header keeps free at its leading edge for the window buttons;
    // 0 when the window shows none.
    double leadingInset = 0;
    bool operator==(const LivePanelChrome&) const = default;

    // What the rule reads of a window, in its own coordinates.
    struct WindowMeasures {
        double frameHeight = 0;
        double contentLayoutHeight = 0;
        // The close, miniaturise and zoom buttons in that order; a button
        // that does not exist or is hidden is absent.
        std::array<std::optional<QRectF>, 3> buttons{};
    };

    // The title bar is what the frame has above the content's layout
    // rectangle (0 when it has less); the inset keeps 12 points after the
    // right-most button, when one lies right of the window's edge.
    static LivePanelChrome measure(const WindowMeasures& window);
    // The panel keeps the window manager's own frame: its title bar and
    // buttons lie outside the window's client area, so no content lies under
    // them and both measures are 0.
    static LivePanelChrome measure(const QWindow& window);

    // The panel header's place, by these measures: as high as the title bar
    // when that is at least 22 points, else 22; the leading inset, else 14
    // points, before it; 10 points after it; no vertical padding when it
    // sits in a title bar, else 8 points above and below.
    double headerHeight() const;
    double headerLeadingPadding() const;
    static constexpr double kHeaderTrailingPadding = 10;
    double headerVerticalPadding() const;
    // Whether the panel's content reaches up under the title bar.
    bool extendsUnderTitlebar() const { return titlebarHeight > 0; }
};
