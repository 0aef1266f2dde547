/*
 * Computes where the video, divider and list go on the page, and carries the user's split through
 * drags, switches and saved settings. The free functions are pure geometry: splitLayout turns a
 * state and a page size into frames. VideoPageSplit owns that state. During a drag it holds an
 * unsaved size in pixels that overrides the saved share; ending the drag either stores a new share
 * or switches the layout.
 */
#include "ui/video/VideoPageLayout.h"

#include <algorithm>
#include <cmath>

using namespace VideoPageLayout;

namespace {

// Both ends are excluded, so 0 can stand for no stored share.
bool isUsableVideoShare(double value) {
    return std::isfinite(value) && value > 0 && value < 1;
}

// A proposed size held between the bounds; one that is not finite takes the
// upper bound, as a drag or a share beyond any window would.
double heldWithin(double proposed, double lower, double upper) {
    return std::isfinite(proposed) ? std::min(upper, std::max(proposed, lower)) : upper;
}

} // namespace

// The ratio is later used as a divisor, so zero, negative and non-finite values are replaced
// before the clamp.
double videoSizingAspectRatio(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0)
        return kFallbackAspectRatio;
    return std::clamp(ratio, kNarrowestAspectRatio, kWidestAspectRatio);
}

StackedVideoHeightBounds stackedVideoHeightBounds(double width, double height, double aspectRatio) {
    // What is left after the divider and the list's minimum, or 0 on a page too short for them.
    const double maxHeight = std::max(height - kDividerThickness - kMinListHeight, 0.0);
    const double base = std::min(std::min(width, kMinVideoWidth) / videoSizingAspectRatio(aspectRatio),
                                 kAspectMinVideoHeightCap);
    // The cap by maxHeight keeps the lower bound from exceeding the upper one on short pages,
    // where the list's minimum wins over the video's.
    const double minHeight = std::min(std::max(base, kMinVideoHeightFloor), maxHeight);
    return {minHeight, maxHeight};
}

double defaultStackedVideoHeight(double width, double height, double aspectRatio) {
    const StackedVideoHeightBounds bounds = stackedVideoHeightBounds(width, height, aspectRatio);
    return heldWithin(width / videoSizingAspectRatio(aspectRatio), bounds.minHeight, bounds.maxHeight);
}

// The share is of the full page height, divider included, unlike the side-by-side share.
double stackedVideoHeight(double storedFraction, double width, double height, double aspectRatio) {
    if (!isUsableVideoShare(storedFraction))
        return defaultStackedVideoHeight(width, height, aspectRatio);
    const StackedVideoHeightBounds bounds = stackedVideoHeightBounds(width, height, aspectRatio);
    return heldWithin(storedFraction * height, bounds.minHeight, bounds.maxHeight);
}

double sideBySideVideoWidth(double draggedWidth, double pageWidth) {
    const double largest = pageWidth - kDividerThickness - kMinListWidth;
    // On a page too narrow for both minimums the video keeps its own and the list gives way.
    const double upper = std::max(largest, kMinVideoWidth);
    if (!std::isfinite(draggedWidth))
        return upper;
    // Past the list's edge the width still grows, but only by a share of the excess: 40 too far
    // adds kRubberBandShare times 40, and the excess stops counting at kRubberBandReach.
    double width = std::min(upper, std::max(draggedWidth, kMinVideoWidth));
    // Elastic only at the list's edge: the video's own minimum is hard.
    if (largest >= kMinVideoWidth && draggedWidth > largest)
        width += kRubberBandShare * std::min(draggedWidth - largest, kRubberBandReach);
    return width;
}

VideoPageSplitFrames splitLayout(const VideoPageSplitState& state, double width, double height) {
    const double a = std::max(width, 0.0);
    const double b = std::max(height, 0.0);
    VideoPageSplitFrames frames;
    frames.wide = width >= kMinSideBySideWidth;
    // A narrow page is stacked whatever the preference, which stays in the state and applies again
    // once the page is wide.
    frames.stacked = !frames.wide || state.prefersStackedLayout;
    if (!frames.stacked) {
        double videoWidth = 0;
        if (state.dividerDragVideoWidth) {
            videoWidth = sideBySideVideoWidth(*state.dividerDragVideoWidth, a);
        } else {
            const double fraction =
                isUsableVideoShare(state.splitFraction) ? state.splitFraction : kDefaultSplitFraction;
            // The share is of the width without the divider: with 1000 left, 0.6 proposes 600
            // before the bounds apply.
            const double proposed = (a - kDividerThickness) * fraction;
            const double upper = std::max(a - kDividerThickness - kMinListWidth, kMinVideoWidth);
            videoWidth = heldWithin(proposed, kMinVideoWidth, upper);
        }
        const double listWidth = std::max(a - videoWidth - kDividerThickness, 0.0);
        frames.video = QRectF(0, 0, videoWidth, b);
        frames.divider = QRectF(videoWidth, 0, kDividerThickness, b);
        frames.list = QRectF(videoWidth + kDividerThickness, 0, listWidth, b);
        return frames;
    }
    const StackedVideoHeightBounds bounds = stackedVideoHeightBounds(a, b, state.videoAspectRatio);
    double videoHeight = 0;
    if (state.stackedDragVideoHeight) {
        const double proposed = *state.stackedDragVideoHeight;
        videoHeight = heldWithin(proposed, bounds.minHeight, bounds.maxHeight);
        // The elastic edge is at the video's minimum here: a drag below it shrinks the video by a
        // share of the shortfall, never below 0. At the maximum the stop is hard.
        if (proposed < bounds.minHeight)
            videoHeight = std::max(
                videoHeight - kRubberBandShare * std::min(bounds.minHeight - proposed, kRubberBandReach), 0.0);
    } else {
        videoHeight = stackedVideoHeight(state.stackedVideoFraction, a, b, state.videoAspectRatio);
    }
    const double listHeight = std::max(b - videoHeight - kDividerThickness, 0.0);
    frames.video = QRectF(0, 0, a, videoHeight);
    frames.divider = QRectF(0, videoHeight, a, kDividerThickness);
    frames.list = QRectF(0, videoHeight + kDividerThickness, a, listHeight);
    return frames;
}

// Stored shares are taken as read; splitLayout checks them on use and falls back to defaults.
VideoPageSplit::VideoPageSplit(SettingsStore& settings) : m_settings(settings) {
    m_state.splitFraction = VideoPageSettings::splitFraction.read(settings);
    m_state.prefersStackedLayout = VideoPageSettings::stacked.read(settings);
    m_state.stackedVideoFraction = VideoPageSettings::stackedVideoFraction.read(settings);
}

void VideoPageSplit::updateDividerDrag(QPointF translation, const VideoPageSplitFrames& frames) {
    if (frames.stacked) {
        // The first update fixes the start and later ones reuse it, since a translation counts
        // from the drag's beginning: from 400, moves of 10 and then 25 give 410 and 425, not 435.
        const double start = m_state.stackedDragStartVideoHeight.value_or(frames.video.height());
        m_state.stackedDragStartVideoHeight = start;
        m_state.stackedDragVideoHeight = start + translation.y();
    } else {
        const double start = m_state.dividerDragStartVideoWidth.value_or(frames.video.width());
        m_state.dividerDragStartVideoWidth = start;
        m_state.dividerDragVideoWidth = start + translation.x();
    }
}

VideoPageSplitChange VideoPageSplit::endDividerDrag(QPointF translation, const VideoPageSplitFrames& frames,
                                                    double width, double height) {
    if (frames.stacked) {
        // Without an earlier update, the height in the given frames is the start.
        const double start = m_state.stackedDragStartVideoHeight.value_or(frames.video.height());
        return finishStackedDrag(frames.wide, start + translation.y(), width, height);
    }
    const double start = m_state.dividerDragStartVideoWidth.value_or(frames.video.width());
    return finishSideBySideDrag(start + translation.x(), width);
}

VideoPageSplitChange VideoPageSplit::finishSideBySideDrag(double proposedWidth, double width) {
    m_state.dividerDragStartVideoWidth.reset();
    const double available = width - kDividerThickness;
    // Switches only when the list would fall short of its minimum by more than kSwitchThreshold; a
    // smaller overshoot settles back at the bound. The saved share is not touched on this path.
    if (available - proposedWidth < kMinListWidth - kSwitchThreshold) {
        m_state.dividerDragVideoWidth.reset();
        switchToStacked();
        return change();
    }
    const double upper = std::max(available - kMinListWidth, kMinVideoWidth);
    const double videoWidth = heldWithin(proposedWidth, kMinVideoWidth, upper);
    // The inverse of the sum in splitLayout: 600 of 1000 available is stored as 0.6. The clamp
    // keeps the share strictly between 0 and 1, so it stays usable when read back.
    m_state.splitFraction = available > 0 && std::isfinite(videoWidth)
                                ? std::clamp(videoWidth / available, 0.05, 0.95)
                                : kDefaultSplitFraction;
    VideoPageSettings::splitFraction.write(m_settings, m_state.splitFraction);
    // Dropped once the share is set, because a drag width left behind would keep overriding it in
    // splitLayout.
    m_state.dividerDragVideoWidth.reset();
    return change();
}

VideoPageSplitChange VideoPageSplit::finishStackedDrag(bool wide, double proposedHeight, double width,
                                                       double height) {
    m_state.stackedDragStartVideoHeight.reset();
    const StackedVideoHeightBounds bounds = stackedVideoHeightBounds(width, height, m_state.videoAspectRatio);
    // Both the frames' flag and the width passed in must allow side by side, as the frames may
    // date from the drag's start.
    if (wide && width >= kMinSideBySideWidth && proposedHeight < bounds.minHeight - kSwitchThreshold) {
        m_state.stackedDragVideoHeight.reset();
        switchToSideBySide();
        return change();
    }
    const double videoHeight = heldWithin(proposedHeight, bounds.minHeight, bounds.maxHeight);
    // The fallback of 0 is not a usable share, so the next layout takes the default height for the
    // video's aspect ratio.
    m_state.stackedVideoFraction =
        height > 0 && std::isfinite(videoHeight) ? std::clamp(videoHeight / height, 0.01, 0.99) : 0.0;
    VideoPageSettings::stackedVideoFraction.write(m_settings, m_state.stackedVideoFraction);
    m_state.stackedDragVideoHeight.reset();
    return change();
}

// Reports no change on a narrow page, where the preference could not take effect, and leaves the
// settings alone.
VideoPageSplitChange VideoPageSplit::toggleSplitLayout(bool wide, bool stacked) {
    if (!wide)
        return VideoPageSplitChange::Unchanged;
    if (stacked) {
        switchToSideBySide();
    } else {
        switchToStacked();
    }
    return change();
}

void VideoPageSplit::switchToStacked() {
    m_state.prefersStackedLayout = true;
    VideoPageSettings::stacked.write(m_settings, true);
}

// Returns to the default share, discarding any earlier one, in both state and settings. The
// stacked share is kept for the next switch back.
void VideoPageSplit::switchToSideBySide() {
    m_state.splitFraction = kDefaultSplitFraction;
    m_state.prefersStackedLayout = false;
    VideoPageSettings::splitFraction.write(m_settings, kDefaultSplitFraction);
    VideoPageSettings::stacked.write(m_settings, false);
}
