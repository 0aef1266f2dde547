/*
 * Holds the current frames of the video, divider and list, and refreshes them through relayout
 * whenever the size, the aspect ratio, a drag or a layout switch calls for it. The split decides
 * the geometry and keeps the drag state, while this model caches the result, matches the cursor to
 * it and signals the views. Grip changes have their own signal, since hovering moves no frame.
 */
#include "ui/video/VideoPageDividerModel.h"

#include "core/LocalizedText.h"
#include "ui/players/VideoHoverCursor.h"

namespace {

constexpr const char* kDividerContext = "VideoSubtitleEditorView";
constexpr const char* kDividerHelpComment = "Tooltip on the divider between the video and its subtitle list";
constexpr const char* kLayoutActionComment = "VoiceOver action: switch the video page layout";

constexpr LocalizedText kDividerHelp{
    kDividerContext, "video_divider_help", kDividerHelpComment,
    "Drag to resize. Drag past the edge or double-click to switch between side by side and stacked."};
// Shown when the page is not wide, where toggling the layout has no effect.
constexpr LocalizedText kDividerHelpResizeOnly{kDividerContext, "video_divider_help_resize_only", kDividerHelpComment,
                                               "Drag to resize the video and its subtitles."};
constexpr LocalizedText kDividerLabel{kDividerContext, "a11y_video_divider",
                                      "VoiceOver label of the divider between the video and its subtitle list",
                                      "Divider between video and subtitles"};
constexpr LocalizedText kLayoutSideBySide{kDividerContext, "a11y_video_layout_side_by_side", kLayoutActionComment,
                                          "Show video beside subtitles"};
constexpr LocalizedText kLayoutStacked{kDividerContext, "a11y_video_layout_stacked", kLayoutActionComment,
                                       "Show video above subtitles"};

Qt::CursorShape dividerResizeCursor(bool stacked) {
    return stacked ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

} // namespace

// The split is declared before the frames and so is built first, which the frames need because
// they are computed from it. The size is still 0 by 0 until setPageSize is called.
VideoPageDividerModel::VideoPageDividerModel(SettingsStore& settings, CursorStack& cursors, QObject* parent)
    : QObject(parent), m_split(settings), m_cursor(std::make_unique<VideoHoverCursor>(cursors, Qt::SizeHorCursor)),
      m_frames(m_split.layout(0, 0)) {
    updateCursor();
}

// The page closing during a drag takes the cursor with it.
VideoPageDividerModel::~VideoPageDividerModel() = default;

void VideoPageDividerModel::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_cursor->setHovered(hovered);
    Q_EMIT gripChanged();
}

void VideoPageDividerModel::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    // The split is told as well, because the change it returns decides whether relayout animates.
    m_split.setReduceMotion(reduce);
    Q_EMIT layoutChanged();
}

QString VideoPageDividerModel::toolTip() const {
    return (m_frames.wide ? kDividerHelp : kDividerHelpResizeOnly).text();
}

QString VideoPageDividerModel::accessibleName() {
    return kDividerLabel.text();
}

// Names the layout the action leads to, not the present one: a stacked page offers side by side.
QString VideoPageDividerModel::layoutActionName() const {
    return (m_frames.stacked ? kLayoutSideBySide : kLayoutStacked).text();
}

void VideoPageDividerModel::setPageSize(double width, double height) {
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    relayout(VideoPageSplitChange::Instant);
}

void VideoPageDividerModel::setVideoAspectRatio(double ratio) {
    m_split.setVideoAspectRatio(ratio);
    relayout(VideoPageSplitChange::Instant);
}

void VideoPageDividerModel::dragChanged(double translationX, double translationY) {
    // Read before the update below, which starts the drag; afterwards the first move could not be
    // told from later ones.
    const bool began = !m_split.isDragging();
    if (began)
        m_dragFrames = m_frames;
    // Passes the frames from the drag's start, because m_frames is replaced on each move.
    m_split.updateDividerDrag({translationX, translationY}, m_dragFrames);
    relayout(VideoPageSplitChange::Instant);
    if (began)
        Q_EMIT gripChanged();
}

void VideoPageDividerModel::dragEnded(double translationX, double translationY) {
    // An end with no move before it has no saved frames, so the current ones serve.
    const VideoPageSplitFrames frames = m_split.isDragging() ? m_dragFrames : m_frames;
    const VideoPageSplitChange change =
        m_split.endDividerDrag({translationX, translationY}, frames, m_width, m_height);
    // This does nothing for an unchanged split, so the grip signal is sent separately: the drag is
    // over either way.
    relayout(change);
    Q_EMIT gripChanged();
}

void VideoPageDividerModel::toggleLayout() {
    relayout(m_split.toggleSplitLayout(m_frames.wide, m_frames.stacked));
}

void VideoPageDividerModel::relayout(VideoPageSplitChange change) {
    if (change == VideoPageSplitChange::Unchanged)
        return;
    // Set before the signal, so views reading the new frames also know whether to animate to them.
    m_animatesLayout = change == VideoPageSplitChange::Animated;
    m_frames = m_split.layout(m_width, m_height);
    updateCursor();
    Q_EMIT layoutChanged();
}

// Runs after the split has been updated, so the cursor is held from a drag's first move and
// released at its end.
void VideoPageDividerModel::updateCursor() {
    m_cursor->setKeepsCursor(m_split.isDragging());
    m_cursor->setCursor(dividerResizeCursor(m_frames.stacked));
}
