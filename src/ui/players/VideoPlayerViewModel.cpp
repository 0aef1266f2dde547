/*
 * Joins the playback controller, the subtitle settings and the available space into one object for
 * the player's view. User actions go out to the controller, the settings or the controls'
 * visibility; changes come back as signals, which the constructor turns into this class's own.
 * Getters compute their values on demand, so a new dependency of a getter also needs the matching
 * signal emitted wherever it changes. The subtitle's place depends on the picture size, the
 * controls' visibility, the text height, the stored offset and a drag in progress.
 */
#include "ui/players/VideoPlayerViewModel.h"

#include "ui/players/SubtitleOverlayLayout.h"
#include "ui/players/VideoControlsVisibility.h"
#include "ui/players/VideoHoverCursor.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/players/VideoPlayerTexts.h"
#include "ui/players/VideoProgressBarViewModel.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/players/VideoSubtitleSize.h"

#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace Layout = VideoPlayerLayout;

// The controls object gets two callbacks: one answers whether playback is running, the other
// reports a change of visibility. The latter emits subtitlePlaceChanged as well, because both the
// subtitle's bottom padding and its offset range depend on whether the controls show.
VideoPlayerViewModel::VideoPlayerViewModel(const VideoPlayerViewServices& services, VideoPlayerViewInputs inputs,
                                           QObject* parent)
    : QObject(parent), m_services(services), m_inputs(std::move(inputs)),
      m_progressBar(new VideoProgressBarViewModel({services.timers, services.clock}, this)),
      m_controls(std::make_unique<VideoControlsVisibility>(
          services.timers, this, services.announcer,
          [this] { return showsPause(); },
          [this] { Q_EMIT controlsVisibleChanged(); Q_EMIT subtitlePlaceChanged(); })),
      m_subtitleCursor(std::make_unique<VideoHoverCursor>(services.cursors, Qt::OpenHandCursor)),
      m_currentTimeText(formatPlaybackClock(services.controller.currentTime())) {
    VideoPlayerController& controller = m_services.controller;
    m_progressBar->setDuration(m_inputs.duration);
    m_progressBar->setCurrentTime(controller.currentTime());
    // The QPointer turns null when the controller is destroyed, so a late seek from the progress
    // bar then does nothing.
    m_progressBar->onSeek = [controller = QPointer<VideoPlayerController>(&controller)](double seconds) {
        if (controller)
            controller->seek(seconds);
    };
    connect(&controller, &VideoPlayerController::currentTimeChanged, this, &VideoPlayerViewModel::updateCurrentTime);
    // Shared by the playing and paused signals, since showsPause() combines both flags and either
    // one can change the button.
    const auto playbackStateMoved = [this] {
        Q_EMIT playbackStateChanged();
        m_controls->revealControls();
    };
    connect(&controller, &VideoPlayerController::isPlayingChanged, this, playbackStateMoved);
    connect(&controller, &VideoPlayerController::isPausedChanged, this, playbackStateMoved);
    // Only the start of a seek reveals the controls; its end passes without effect here.
    connect(&controller, &VideoPlayerController::isSeekingChanged, this, [this] {
        if (m_services.controller.isSeeking())
            m_controls->revealControls();
    });
    connect(&controller, &VideoPlayerController::playbackRateChanged, this, &VideoPlayerViewModel::rateChanged);
    // The text is looked up again at once: switching subtitles off must clear it, and switching
    // them on while paused cannot wait for the next time change.
    connect(&controller, &VideoPlayerController::showsSubtitlesChanged, this, [this] {
        Q_EMIT showsSubtitlesChanged();
        updateSubtitleText();
    });
    VideoSubtitleSettings& settings = m_services.subtitleSettings;
    // The stored offset decides both where the text sits and whether there is anything to reset.
    connect(&settings, &VideoSubtitleSettings::subtitleOffsetChanged, this, [this] {
        Q_EMIT subtitlePlaceChanged();
        Q_EMIT canResetSubtitlePositionChanged();
    });
    // Font size and outline width are computed from the size setting, so the style changes along
    // with the menu's choice.
    connect(&settings, &VideoSubtitleSettings::subtitleSizeChanged, this, [this] {
        Q_EMIT subtitleSizeChanged();
        Q_EMIT subtitleStyleChanged();
    });
    // Gives the first text for the current position; the connections above act only on later
    // changes.
    updateSubtitleText();
}

// Defined here, where the types held by unique_ptr are complete, as their deletion requires.
VideoPlayerViewModel::~VideoPlayerViewModel() = default;

// --- Layout --------------------------------------------------------------------------------------

double VideoPlayerViewModel::areaCornerRadius() const {
    return Layout::areaCornerRadius(m_inputs.displayMode);
}

double VideoPlayerViewModel::pictureCornerRadius() const {
    return Layout::pictureCornerRadius(m_inputs.displayMode);
}

// In full screen the control bar is measured against the whole space, otherwise against the
// picture. A 16:9 video in 1000 × 225 is 400 wide, so its inline bar is compact, while the
// full-screen one is not.
double VideoPlayerViewModel::layoutWidth() const {
    return isFullScreen() ? m_available.width() : m_fitted.width();
}

Layout::ControlBarMetrics VideoPlayerViewModel::metrics() const {
    return Layout::controlBarMetrics(m_inputs.displayMode, layoutWidth());
}

// Both sizes are stored before any signal, so listeners read the new values. QSizeF compares with
// a tolerance, which keeps rounding noise from causing a new layout.
void VideoPlayerViewModel::setAvailableSize(double width, double height) {
    const QSizeF available(width, height);
    if (available == m_available)
        return;
    m_available = available;
    const QSizeF fitted = Layout::fittedVideoSize(available, m_inputs.aspectRatio);
    const bool pictureChanged = fitted != m_fitted;
    m_fitted = fitted;
    Q_EMIT layoutChanged();
    // The space can change while the picture stays: at 16:9, going from 1000 × 500 to 1200 × 500
    // leaves it about 888.9 × 500, and the subtitle needs no update.
    if (pictureChanged) {
        Q_EMIT subtitleStyleChanged();
        Q_EMIT subtitlePlaceChanged();
    }
}

// --- Controls ------------------------------------------------------------------------------------

bool VideoPlayerViewModel::areControlsVisible() const {
    return m_controls->areControlsVisible();
}

bool VideoPlayerViewModel::hasPendingControlsHide() const {
    return m_controls->hasPendingHide();
}

bool VideoPlayerViewModel::isPointerOverControls() const {
    return m_controls->isPointerOverControls();
}

bool VideoPlayerViewModel::isMenuTracking() const {
    return m_controls->isMenuTracking();
}

void VideoPlayerViewModel::appeared() {
    m_services.controller.load(m_inputs.videoURL);
    m_controls->revealControls();
}

void VideoPlayerViewModel::disappeared() {
    m_controls->disappeared();
    // The view may go in the middle of a drag; the last known translation then counts as its end,
    // so the move is kept and the dragging state is cleared.
    if (m_isDraggingSubtitle)
        commitSubtitleDrag(m_subtitleDragTranslation);
    m_subtitleCursor->releaseHoverCursor();
}

// Copies the controller's frames to a further output, so several outputs can show one playback.
// Without an output or a source, or when both are the same sink, there is nothing to connect. Qt
// drops the connection when either sink is destroyed.
void VideoPlayerViewModel::showVideoOn(QVideoSink* output) {
    QVideoSink* source = m_services.controller.videoSink();
    if (!output || !source || output == source)
        return;
    // Null entries go first; the lookup then keeps an output from being connected twice, which
    // would deliver each frame to it twice.
    m_outputs.removeAll(nullptr);
    if (m_outputs.contains(output))
        return;
    m_outputs.append(output);
    // A paused video shows its picture on a new output at once.
    output->setVideoFrame(source->videoFrame());
    connect(source, &QVideoSink::videoFrameChanged, output, &QVideoSink::setVideoFrame);
}

void VideoPlayerViewModel::pointerMovedInside() {
    m_controls->pointerMovedInside();
}

void VideoPlayerViewModel::pointerLeft() {
    m_controls->pointerLeft();
}

void VideoPlayerViewModel::pointerOverControlsChanged(bool over) {
    m_controls->pointerOverControlsChanged(over);
}

void VideoPlayerViewModel::menuTrackingBegan() {
    m_controls->menuTrackingBegan();
}

void VideoPlayerViewModel::menuTrackingEnded() {
    m_controls->menuTrackingEnded();
}

// --- Playback ------------------------------------------------------------------------------------

QString VideoPlayerViewModel::durationText() const {
    return formatPlaybackClock(m_inputs.duration);
}

// Both flags count: a controller that is playing and paused at once shows Play. The controls'
// visibility asks this too, through the callback given in the constructor.
bool VideoPlayerViewModel::showsPause() const {
    return m_services.controller.isPlaying() && !m_services.controller.isPaused();
}

QString VideoPlayerViewModel::playPauseLabel() const {
    return showsPause() ? VideoPlayerTexts::pauseLabel() : VideoPlayerTexts::playLabel();
}

QString VideoPlayerViewModel::rateText() const {
    return formatPlaybackRate(m_services.controller.playbackRate());
}

QString VideoPlayerViewModel::rateAccessibilityValue() const {
    return VideoPlayerTexts::playbackSpeedValue(m_services.controller.playbackRate());
}

// Gives the position in kVideoPlaybackRates, or -1 for a rate outside it, such as 1.1. Exact
// comparison works because chooseRate() passes on the table's own values.
int VideoPlayerViewModel::currentRateIndex() const {
    const float rate = m_services.controller.playbackRate();
    for (std::size_t index = 0; index < kVideoPlaybackRates.size(); ++index) {
        if (kVideoPlaybackRates[index] == rate)
            return int(index);
    }
    return -1;
}

int VideoPlayerViewModel::rateCount() const {
    return int(kVideoPlaybackRates.size());
}

bool VideoPlayerViewModel::showsSubtitles() const {
    return m_services.controller.showsSubtitles();
}

void VideoPlayerViewModel::togglePlayPause() {
    m_services.controller.togglePlayPause();
}

void VideoPlayerViewModel::skipBackward() {
    m_services.controller.skip(-5, m_inputs.duration);
}

void VideoPlayerViewModel::skipForward() {
    m_services.controller.skip(15, m_inputs.duration);
}

// The index follows the order of rateTexts(). Values outside the table, including the -1 of
// currentRateIndex(), are ignored.
void VideoPlayerViewModel::chooseRate(int index) {
    if (index < 0 || index >= rateCount())
        return;
    m_services.controller.setPlaybackRate(kVideoPlaybackRates[std::size_t(index)]);
}

void VideoPlayerViewModel::seek(double seconds) {
    m_services.controller.seek(seconds);
}

// Nothing is stored here: the change comes back through the controller's showsSubtitlesChanged,
// which also refreshes the text.
void VideoPlayerViewModel::setShowsSubtitles(bool shows) {
    m_services.controller.setShowsSubtitles(shows);
}

void VideoPlayerViewModel::toggleFullScreen() {
    if (m_inputs.onToggleFullScreen)
        m_inputs.onToggleFullScreen();
}

// Runs on each time change of the controller. The progress bar gets the exact time, while the
// clock label signals only when its formatted text differs.
void VideoPlayerViewModel::updateCurrentTime() {
    const double time = m_services.controller.currentTime();
    m_progressBar->setCurrentTime(time);
    const QString text = formatPlaybackClock(time);
    if (text != m_currentTimeText) {
        m_currentTimeText = text;
        Q_EMIT currentTimeTextChanged();
    }
    // Outside the condition above, because a subtitle can begin or end while the clock text stays
    // the same.
    updateSubtitleText();
}

// --- Subtitle ------------------------------------------------------------------------------------

SubtitleOverlayDisplayMode VideoPlayerViewModel::overlayMode() const {
    return subtitleOverlayDisplayMode(m_inputs.displayMode);
}

// Subtitles switched off, no lookup function and no subtitle at this time all lead to an empty
// text. An unchanged text returns early, so frequent time changes cause no signals.
void VideoPlayerViewModel::updateSubtitleText() {
    QString text;
    if (m_services.controller.showsSubtitles() && m_inputs.subtitleAtTime)
        text = m_inputs.subtitleAtTime(m_services.controller.currentTime()).value_or(QString());
    if (text == m_subtitleText)
        return;
    const bool disappears = text.isEmpty();
    m_subtitleText = text;
    Q_EMIT subtitleTextChanged();
    // One text following another leaves a drag and the cursor alone; only an empty text ends them.
    if (!disappears)
        return;
    // The overlay goes: a drag in progress ends where it was, and the hand
    // goes with it.
    if (m_isDraggingSubtitle)
        commitSubtitleDrag(m_subtitleDragTranslation);
    // Comes after the commit, which itself sets the cursor back to the open hand.
    m_subtitleCursor->setHovered(false);
    m_subtitleCursor->releaseHoverCursor();
}

double VideoPlayerViewModel::subtitleSizeScale() const {
    return m_services.subtitleSettings.subtitleSizeScale();
}

double VideoPlayerViewModel::subtitleFontSize() const {
    return SubtitleOverlayLayout::fontSize(m_fitted, overlayMode(), subtitleSizeScale());
}

double VideoPlayerViewModel::subtitleLineSpacing() const {
    return SubtitleOverlayLayout::lineSpacing(overlayMode());
}

double VideoPlayerViewModel::subtitleOutlineWidth() const {
    return SubtitleOverlayLayout::outlineWidth(m_fitted, overlayMode(), subtitleSizeScale());
}

QList<QPointF> VideoPlayerViewModel::subtitleOutlineOffsets() const {
    return SubtitleOverlayLayout::outlineOffsets(subtitleOutlineWidth());
}

// The outline's offsets split into two parallel lists: entry i here and entry i of
// subtitleOutlineYs() belong to one point, so both must walk the same source in the same order.
QList<double> VideoPlayerViewModel::subtitleOutlineXs() const {
    QList<double> xs;
    for (const QPointF& offset : subtitleOutlineOffsets())
        xs.append(offset.x());
    return xs;
}

QList<double> VideoPlayerViewModel::subtitleOutlineYs() const {
    QList<double> ys;
    for (const QPointF& offset : subtitleOutlineOffsets())
        ys.append(offset.y());
    return ys;
}

double VideoPlayerViewModel::subtitleMaximumWidth() const {
    return SubtitleOverlayLayout::maximumWidth(m_fitted, overlayMode());
}

double VideoPlayerViewModel::subtitleMinimumScaleFactor() const {
    return SubtitleOverlayLayout::kMinimumScaleFactor;
}

// Moves with the controls: an inline picture 400 points high has 94 while they show and 18 once
// they hide.
double VideoPlayerViewModel::subtitleBottomPadding() const {
    return Layout::subtitleBottomPadding(m_inputs.displayMode, m_fitted.height(), areControlsVisible());
}

double VideoPlayerViewModel::subtitleHorizontalPadding() const {
    return Layout::subtitleHorizontalPadding(m_fitted.width());
}

Layout::OffsetRange VideoPlayerViewModel::subtitleOffsetRange() const {
    return Layout::subtitleOffsetRange(m_fitted.height(), subtitleBottomPadding(), m_subtitleHeight,
                                       areControlsVisible());
}

// Clamping touches only what is shown. The setting keeps its value, so a subtitle held back by
// raised controls or a taller text returns to its stored place when the range widens.
double VideoPlayerViewModel::subtitleDisplayedOffset() const {
    return Layout::displayedSubtitleOffset(m_fitted.height(), m_services.subtitleSettings.subtitleOffset(),
                                           m_subtitleDragTranslation, subtitleOffsetRange());
}

QString VideoPlayerViewModel::subtitleSizeRaw() const {
    return m_services.subtitleSettings.subtitleSizeRaw();
}

// An exact test is enough, since a drop near the default place and a reset both store exactly 0.
bool VideoPlayerViewModel::canResetSubtitlePosition() const {
    return m_services.subtitleSettings.subtitleOffset() != 0;
}

const std::optional<Qt::CursorShape>& VideoPlayerViewModel::pushedSubtitleCursor() const {
    return m_subtitleCursor->pushedCursor();
}

void VideoPlayerViewModel::chooseSubtitleSize(const QString& raw) {
    m_services.subtitleSettings.setSubtitleSizeRaw(raw);
}

// The height of the laid-out text, reported from outside; a taller text has less room to rise, so
// the offset range changes with it.
void VideoPlayerViewModel::setSubtitleHeight(double height) {
    if (height == m_subtitleHeight)
        return;
    m_subtitleHeight = height;
    Q_EMIT subtitlePlaceChanged();
}

void VideoPlayerViewModel::subtitleHoverChanged(bool hovered) {
    m_subtitleCursor->setHovered(hovered);
}

// The translation is the total since the drag began, not a step, as it replaces the previous one.
// Dragging is marked first so that the hand closes even when the subtitle has not moved yet.
void VideoPlayerViewModel::subtitleDragChanged(double translation) {
    setDraggingSubtitle(true);
    if (translation == m_subtitleDragTranslation)
        return;
    m_subtitleDragTranslation = translation;
    Q_EMIT subtitlePlaceChanged();
}

void VideoPlayerViewModel::subtitleDragEnded(double translation) {
    commitSubtitleDrag(translation);
}

// Ends a drag from any of three causes: the user's release, the text disappearing or the view
// going away. The new fraction is worked out first, from the old stored offset plus the
// translation.
void VideoPlayerViewModel::commitSubtitleDrag(double translation) {
    const double offset = Layout::committedSubtitleOffset(
        m_fitted.height(), m_services.subtitleSettings.subtitleOffset(), translation, subtitleOffsetRange());
    setDraggingSubtitle(false);
    // Must be 0 before the setting changes, or listeners would count the drag twice. With a height
    // of 400, a stored -0.25 and a drag of -40, the new offset is -0.35, or -140 points; a
    // leftover translation would show -180.
    m_subtitleDragTranslation = 0;
    m_services.subtitleSettings.setSubtitleOffset(offset);
    // Needed even if the stored value stays the same: a short drag that snaps back to 0 must still
    // return the text to its place.
    Q_EMIT subtitlePlaceChanged();
}

// Clears the translation before the setting, so a listener woken by the setting already reads the
// default place.
void VideoPlayerViewModel::resetSubtitlePosition() {
    m_subtitleDragTranslation = 0;
    m_services.subtitleSettings.setSubtitleOffset(0);
    Q_EMIT subtitlePlaceChanged();
}

// Drag events arrive repeatedly, but the cursor and the signal change only at the start and the
// end.
void VideoPlayerViewModel::setDraggingSubtitle(bool dragging) {
    if (dragging == m_isDraggingSubtitle)
        return;
    m_isDraggingSubtitle = dragging;
    // The hand closes while the subtitle is held, and stays while the drag
    // leaves it.
    m_subtitleCursor->setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    m_subtitleCursor->setKeepsCursor(dragging);
    Q_EMIT isDraggingSubtitleChanged();
}

// --- Texts ---------------------------------------------------------------------------------------

QString VideoPlayerViewModel::skipBackwardLabel() const {
    return VideoPlayerTexts::skipBackwardLabel();
}

QString VideoPlayerViewModel::skipForwardLabel() const {
    return VideoPlayerTexts::skipForwardLabel();
}

QString VideoPlayerViewModel::fullScreenLabel() const {
    return isFullScreen() ? VideoPlayerTexts::exitFullScreenLabel() : VideoPlayerTexts::enterFullScreenLabel();
}

QString VideoPlayerViewModel::subtitlesLabel() const {
    return VideoPlayerTexts::subtitlesLabel();
}

QString VideoPlayerViewModel::showSubtitlesLabel() const {
    return VideoPlayerTexts::showSubtitlesLabel();
}

QString VideoPlayerViewModel::subtitleSizeLabel() const {
    return VideoPlayerTexts::subtitleSizeLabel();
}

QString VideoPlayerViewModel::resetSubtitlePositionLabel() const {
    return VideoPlayerTexts::resetSubtitlePositionLabel();
}

QString VideoPlayerViewModel::playbackSpeedLabel() const {
    return VideoPlayerTexts::playbackSpeedLabel();
}

// Runs parallel to subtitleSizeRawTexts(): both follow kAllVideoSubtitleSizes, so a label's index
// finds the raw text that chooseSubtitleSize() takes.
QStringList VideoPlayerViewModel::subtitleSizeLabels() const {
    QStringList labels;
    for (const VideoSubtitleSize size : kAllVideoSubtitleSizes)
        labels.append(videoSubtitleSizeDisplayName(size));
    return labels;
}

QStringList VideoPlayerViewModel::subtitleSizeRawTexts() const {
    QStringList raws;
    for (const VideoSubtitleSize size : kAllVideoSubtitleSizes)
        raws.append(videoSubtitleSizeRawText(size));
    return raws;
}

// Keeps the table's order, because the index of a text here is what chooseRate() expects.
QStringList VideoPlayerViewModel::rateTexts() const {
    QStringList texts;
    for (const float rate : kVideoPlaybackRates)
        texts.append(formatPlaybackRate(rate));
    return texts;
}
