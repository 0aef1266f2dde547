#pragma once

#include "platform/settings/SettingKey.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// The video page's stored split; they hold for every video page.
namespace VideoPageSettings {

// Side by side: the video's share of the width beside the divider.
inline const SettingKey<double> splitFraction{QStringLiteral("videoPlayer.splitFraction"), 0.7};
// The user wants the video above the list even on a wide page.
inline const SettingKey<bool> stacked{QStringLiteral("videoPlayer.stacked"), false};
// Stacked: the video's share of the page height; 0 (or anything not strictly
// between 0 and 1) sizes the video from its aspect ratio.
inline const SettingKey<double> stackedVideoFraction{QStringLiteral("videoPlayer.stackedVideoFraction"), 0.0};

} // namespace VideoPageSettings

namespace VideoPageLayout {

inline constexpr double kDividerThickness = 12;
inline constexpr double kMinVideoWidth = 360;
inline constexpr double kMinListWidth = 300;
// The narrowest page that still fits the video and the list side by side.
inline constexpr double kMinSideBySideWidth = kMinVideoWidth + kDividerThickness + kMinListWidth;
inline constexpr double kDefaultSplitFraction = 0.7;
inline constexpr double kMinListHeight = 140;
inline constexpr double kMinVideoHeightFloor = 200;
inline constexpr double kAspectMinVideoHeightCap = 360;
inline constexpr double kNarrowestAspectRatio = 0.5625;
inline constexpr double kWidestAspectRatio = 2.3333333333333335;
inline constexpr double kFallbackAspectRatio = 1.7777777777777777;
// Past a limit the pane follows the pointer by this share of the overshoot,
// up to kRubberBandReach of it: the limit feels elastic, not hard.
inline constexpr double kRubberBandShare = 0.35;
inline constexpr double kRubberBandReach = 48;
// How far past a limit a released drag must go to switch the layout.
inline constexpr double kSwitchThreshold = 48;

} // namespace VideoPageLayout

// Where the page puts its panes for one size.
struct VideoPageSplitFrames {
    QRectF video;
    QRectF divider;
    QRectF list;
    bool stacked = false;
    // Wide enough for side by side (whether or not the user wants it).
    bool wide = false;
    bool operator==(const VideoPageSplitFrames&) const = default;
};

struct StackedVideoHeightBounds {
    double minHeight = 0;
    double maxHeight = 0;
    bool operator==(const StackedVideoHeightBounds&) const = default;
};

// What the layout reads of the page.
struct VideoPageSplitState {
    double splitFraction = VideoPageLayout::kDefaultSplitFraction;
    bool prefersStackedLayout = false;
    double stackedVideoFraction = 0;
    // Proposed by a drag in progress, and the size when it began.
    std::optional<double> dividerDragVideoWidth;
    std::optional<double> dividerDragStartVideoWidth;
    std::optional<double> stackedDragVideoHeight;
    std::optional<double> stackedDragStartVideoHeight;
    // 16:9 until the video's metadata says otherwise.
    double videoAspectRatio = 16.0 / 9.0;
};

// The aspect ratio used for sizing: within 9:16 to 7:3, 16:9 when unknown.
double videoSizingAspectRatio(double ratio);
StackedVideoHeightBounds stackedVideoHeightBounds(double width, double height, double aspectRatio);
double defaultStackedVideoHeight(double width, double height, double aspectRatio);
double stackedVideoHeight(double storedFraction, double width, double height, double aspectRatio);
double sideBySideVideoWidth(double draggedWidth, double pageWidth);
VideoPageSplitFrames splitLayout(const VideoPageSplitState& state, double width, double height);

// How the page applies a change of its split: with its spring, at once
// (reduced motion), or not at all.
enum class VideoPageSplitChange { Unchanged, Animated, Instant };

// The page's split: its state, read from the settings once and written back
// only when a drag ends or the layout is switched by hand. GUI thread.
class VideoPageSplit {
public:
    explicit VideoPageSplit(SettingsStore& settings);

    const VideoPageSplitState& state() const { return m_state; }
    void setVideoAspectRatio(double ratio) { m_state.videoAspectRatio = ratio; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool isDragging() const { return m_state.dividerDragVideoWidth || m_state.stackedDragVideoHeight; }

    VideoPageSplitFrames layout(double width, double height) const { return splitLayout(m_state, width, height); }

    // The drag moved by `translation` since it began over `frames`.
    void updateDividerDrag(QPointF translation, const VideoPageSplitFrames& frames);
    VideoPageSplitChange endDividerDrag(QPointF translation, const VideoPageSplitFrames& frames, double width, double height);
    VideoPageSplitChange finishSideBySideDrag(double proposedWidth, double width);
    VideoPageSplitChange finishStackedDrag(bool wide, double proposedHeight, double width, double height);
    // The double click and the screen reader's action: only a wide page has
    // two layouts to switch between.
    VideoPageSplitChange toggleSplitLayout(bool wide, bool stacked);

private:
    VideoPageSplitChange change() const {
        return m_reduceMotion ? VideoPageSplitChange::Instant : VideoPageSplitChange::Animated;
    }
    // The switches between the layouts, stored at once; side by side starts
    // again from its default share.
    void switchToStacked();
    void switchToSideBySide();

    SettingsStore& m_settings;
    VideoPageSplitState m_state;
    bool m_reduceMotion = false;
};
