/*
 * Fits the panel header to its window's title bar. A window is first reduced to plain measures,
 * from which one rule derives the title bar height and the leading inset. The header's sizes then
 * depend on these two values alone, with fixed sizes taking over where there is no title bar, too
 * low a one, or no inset.
 */
#include "ui/meetingpanel/LivePanelChrome.h"

#include <QWindow>

#include <algorithm>

namespace {

constexpr double kButtonTrailingGap = 12;
constexpr double kCompactHeaderHeight = 22;
constexpr double kPlainLeadingPadding = 14;
constexpr double kPlainVerticalPadding = 8;

} // namespace

LivePanelChrome LivePanelChrome::measure(const WindowMeasures& window) {
    LivePanelChrome chrome;
    chrome.titlebarHeight = std::max(window.frameHeight - window.contentLayoutHeight, 0.0);
    std::optional<double> rightmost;
    // The first button present seeds the maximum, so absent ones do not count: right edges at 20,
    // 40 and 60 give an inset of 72.
    for (const std::optional<QRectF>& button : window.buttons) {
        if (button)
            rightmost = std::max(rightmost.value_or(button->right()), button->right());
    }
    if (rightmost && *rightmost > 0)
        chrome.leadingInset = *rightmost + kButtonTrailingGap;
    return chrome;
}

LivePanelChrome LivePanelChrome::measure(const QWindow& window) {
    // The client area is both the frame and the layout rectangle the content
    // sees; the decorations are the window manager's and hold no buttons of
    // ours.
    WindowMeasures measures;
    // Equal heights give a title bar of 0, so the header is 22 high with 8 above and below.
    measures.frameHeight = window.height();
    measures.contentLayoutHeight = window.height();
    return measure(measures);
}

double LivePanelChrome::headerHeight() const {
    return titlebarHeight >= kCompactHeaderHeight ? titlebarHeight : kCompactHeaderHeight;
}

double LivePanelChrome::headerLeadingPadding() const {
    return leadingInset > 0 ? leadingInset : kPlainLeadingPadding;
}

double LivePanelChrome::headerVerticalPadding() const {
    return titlebarHeight > 0 ? 0 : kPlainVerticalPadding;
}
