#pragma once

#include "state/hud/FloatingRecorderControl.h"

#include <QRectF>
#include <QString>

#include <optional>

// The floating recorder's window size and place. Rectangles are top-down
// (Qt's screen coordinates); text is measured with the kit's font at 12
// pixels, medium weight, made once. GUI thread.
namespace FloatingRecorderFrames {

// The gap between the panel and the bottom of the screen's work area.
inline constexpr double kBottomGap = 20;
inline constexpr double kToastCap = 460;
inline constexpr double kLiveTextWidth = 420;

bool isResultState(const FloatingRecorderState& state);
// How long a result state stays at least, in seconds; 0 for the others.
double minimumDisplaySeconds(const FloatingRecorderState& state);
double minimumWidth(const FloatingRecorderState& state, bool hasDetail);
// What the capsule adds to its text: the icon, the padding.
double textAllowance(const FloatingRecorderState& state);

// The width of one line of text, and the height of the text wrapped at a
// width, in the measuring font.
double singleLineWidth(const QString& text);
double wrappedHeight(const QString& text, double width);

// The capsule's width for the state's text, at most 420.
double hudPillWidth(const QString& text, const FloatingRecorderState& state);

struct FrameInput {
    FloatingRecorderState state;
    // The state's own text, as the content shows it; none for recording,
    // transcribing and done.
    std::optional<QString> stateText;
    std::optional<QString> toast;
    bool hasDetail = false;
    bool showsLiveText = false;
    // One line of the live text, in points.
    double liveTextLineHeight = 0;
};

// Width and height of the panel.
QSizeF hudWindowSize(const FrameInput& input);
// The panel's frame on a screen: centred on the whole screen, 20 above the
// bottom of its work area.
QRectF hudWindowFrame(const FrameInput& input, const QRectF& screenFrame, const QRectF& visibleFrame);
// A new size about the current frame's centre and bottom edge, kept inside
// the work area when one is known (the bottom and right edges win when the
// panel is larger).
QRectF clampedHUDFrame(const std::optional<QRectF>& visibleFrame, const QRectF& currentFrame, double width,
                       double height);

// "(1512.0, 40.0, 112.0, 60.0)": every number with at least one decimal.
QString rectText(const QRectF& rect);
QString numberText(double value);

} // namespace FloatingRecorderFrames
