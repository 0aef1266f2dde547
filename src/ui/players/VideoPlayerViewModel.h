#pragma once

#include "ui/players/VideoPlayerDisplayMode.h"
#include "ui/players/VideoPlayerLayout.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class Clock;
class CursorStack;
class QVideoSink;
class TimerSource;
class VideoControlsVisibility;
class VideoHoverCursor;
class VideoPlayerController;
class VideoProgressBarViewModel;
class VideoSubtitleSettings;

// What a video player works with: the page's one controller, the shared
// subtitle settings, time, the screen reader and the pointer's cursors.
struct VideoPlayerViewServices {
    VideoPlayerController& controller;
    VideoSubtitleSettings& subtitleSettings;
    TimerSource& timers;
    const Clock& clock;
    const Announcer* announcer = nullptr;
    CursorStack& cursors;
};

// What its creator hands one player.
struct VideoPlayerViewInputs {
    QUrl videoURL;
    // Seconds.
    double duration = 0;
    // Width over height of the picture.
    double aspectRatio = 16.0 / 9.0;
    // The subtitle at a playback time, none between cues.
    std::function<std::optional<QString>(double)> subtitleAtTime;
    VideoPlayerDisplayMode displayMode = VideoPlayerDisplayMode::inline_;
    std::function<void()> onToggleFullScreen;
};

// One video player, inline on the video page or as the full-screen
// window's content: the picture fitted to its space, the subtitle over it
// with its size, place and drag, and a control bar that hides while the
// video plays. Playback lives in the shared controller, so two players of
// one page show the same picture, time and rate. The view reports the
// space it has and the pointer; everything it shows comes from here.
// GUI thread.
class VideoPlayerViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows a video")
    Q_MOC_INCLUDE("ui/players/VideoProgressBarViewModel.h")
    Q_PROPERTY(bool isFullScreen READ isFullScreen CONSTANT)
    // The bar's own seek bar, with its own pending seek.
    Q_PROPERTY(VideoProgressBarViewModel* progressBar READ progressBar CONSTANT)
    // The fitted picture and the bar's figures.
    Q_PROPERTY(double videoWidth READ videoWidth NOTIFY layoutChanged)
    Q_PROPERTY(double videoHeight READ videoHeight NOTIFY layoutChanged)
    Q_PROPERTY(double areaCornerRadius READ areaCornerRadius CONSTANT)
    Q_PROPERTY(double pictureCornerRadius READ pictureCornerRadius CONSTANT)
    Q_PROPERTY(bool isCompact READ isCompact NOTIFY layoutChanged)
    Q_PROPERTY(double buttonSpacing READ buttonSpacing NOTIFY layoutChanged)
    Q_PROPERTY(double barStackSpacing READ barStackSpacing CONSTANT)
    Q_PROPERTY(double barHorizontalPadding READ barHorizontalPadding CONSTANT)
    Q_PROPERTY(double barTopPadding READ barTopPadding CONSTANT)
    Q_PROPERTY(double barBottomPadding READ barBottomPadding CONSTANT)
    Q_PROPERTY(double barGradientOpacity READ barGradientOpacity CONSTANT)
    Q_PROPERTY(bool areControlsVisible READ areControlsVisible NOTIFY controlsVisibleChanged)
    // Playback as the bar shows it.
    Q_PROPERTY(QString currentTimeText READ currentTimeText NOTIFY currentTimeTextChanged)
    Q_PROPERTY(QString durationText READ durationText CONSTANT)
    Q_PROPERTY(bool showsPause READ showsPause NOTIFY playbackStateChanged)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY playbackStateChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY rateChanged)
    Q_PROPERTY(QString rateAccessibilityValue READ rateAccessibilityValue NOTIFY rateChanged)
    Q_PROPERTY(int currentRateIndex READ currentRateIndex NOTIFY rateChanged)
    Q_PROPERTY(int rateCount READ rateCount CONSTANT)
    Q_PROPERTY(bool showsSubtitles READ showsSubtitles NOTIFY showsSubtitlesChanged)
    // The subtitle: its text (empty when none shows), how it is set, and
    // where it sits.
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    Q_PROPERTY(double subtitleFontSize READ subtitleFontSize NOTIFY subtitleStyleChanged)
    Q_PROPERTY(double subtitleLineSpacing READ subtitleLineSpacing CONSTANT)
    // The eight outline copies' offsets, x to the right and y down.
    Q_PROPERTY(QList<double> subtitleOutlineXs READ subtitleOutlineXs NOTIFY subtitleStyleChanged)
    Q_PROPERTY(QList<double> subtitleOutlineYs READ subtitleOutlineYs NOTIFY subtitleStyleChanged)
    Q_PROPERTY(double subtitleMaximumWidth READ subtitleMaximumWidth NOTIFY subtitleStyleChanged)
    Q_PROPERTY(double subtitleMinimumScaleFactor READ subtitleMinimumScaleFactor CONSTANT)
    Q_PROPERTY(double subtitleBottomPadding READ subtitleBottomPadding NOTIFY subtitlePlaceChanged)
    Q_PROPERTY(double subtitleHorizontalPadding READ subtitleHorizontalPadding NOTIFY subtitlePlaceChanged)
    Q_PROPERTY(double subtitleDisplayedOffset READ subtitleDisplayedOffset NOTIFY subtitlePlaceChanged)
    Q_PROPERTY(bool isDraggingSubtitle READ isDraggingSubtitle NOTIFY isDraggingSubtitleChanged)
    Q_PROPERTY(QString subtitleSizeRaw READ subtitleSizeRaw NOTIFY subtitleSizeChanged)
    Q_PROPERTY(bool canResetSubtitlePosition READ canResetSubtitlePosition NOTIFY canResetSubtitlePositionChanged)
    // Texts.
    Q_PROPERTY(QString skipBackwardLabel READ skipBackwardLabel CONSTANT)
    Q_PROPERTY(QString skipForwardLabel READ skipForwardLabel CONSTANT)
    Q_PROPERTY(QString fullScreenLabel READ fullScreenLabel CONSTANT)
    Q_PROPERTY(QString subtitlesLabel READ subtitlesLabel CONSTANT)
    Q_PROPERTY(QString showSubtitlesLabel READ showSubtitlesLabel CONSTANT)
    Q_PROPERTY(QString subtitleSizeLabel READ subtitleSizeLabel CONSTANT)
    Q_PROPERTY(QString resetSubtitlePositionLabel READ resetSubtitlePositionLabel CONSTANT)
    Q_PROPERTY(QString playbackSpeedLabel READ playbackSpeedLabel CONSTANT)
    Q_PROPERTY(QStringList subtitleSizeLabels READ subtitleSizeLabels CONSTANT)
    Q_PROPERTY(QStringList subtitleSizeRawTexts READ subtitleSizeRawTexts CONSTANT)
    Q_PROPERTY(QStringList rateTexts READ rateTexts CONSTANT)

public:
    VideoPlayerViewModel(const VideoPlayerViewServices& services, VideoPlayerViewInputs inputs,
                         QObject* parent = nullptr);
    ~VideoPlayerViewModel() override;

    VideoPlayerDisplayMode displayMode() const { return m_inputs.displayMode; }
    bool isFullScreen() const { return m_inputs.displayMode == VideoPlayerDisplayMode::fullScreen; }
    const QUrl& videoURL() const { return m_inputs.videoURL; }
    double duration() const { return m_inputs.duration; }
    VideoProgressBarViewModel* progressBar() const { return m_progressBar; }

    QSizeF availableSize() const { return m_available; }
    QSizeF fittedVideoSize() const { return m_fitted; }
    double videoWidth() const { return m_fitted.width(); }
    double videoHeight() const { return m_fitted.height(); }
    double areaCornerRadius() const;
    double pictureCornerRadius() const;
    // The bar's width: the picture's inline, the screen's in full screen.
    double layoutWidth() const;
    bool isCompact() const { return metrics().isCompact; }
    double buttonSpacing() const { return metrics().buttonSpacing; }
    double barStackSpacing() const { return metrics().stackSpacing; }
    double barHorizontalPadding() const { return metrics().horizontalPadding; }
    double barTopPadding() const { return metrics().topPadding; }
    double barBottomPadding() const { return metrics().bottomPadding; }
    double barGradientOpacity() const { return metrics().gradientOpacity; }
    bool areControlsVisible() const;
    bool hasPendingControlsHide() const;
    bool isPointerOverControls() const;
    bool isMenuTracking() const;

    QString currentTimeText() const { return m_currentTimeText; }
    QString durationText() const;
    bool showsPause() const;
    QString playPauseLabel() const;
    QString rateText() const;
    QString rateAccessibilityValue() const;
    int currentRateIndex() const;
    int rateCount() const;
    bool showsSubtitles() const;

    QString subtitleText() const { return m_subtitleText; }
    double subtitleSizeScale() const;
    double subtitleFontSize() const;
    double subtitleLineSpacing() const;
    double subtitleOutlineWidth() const;
    QList<QPointF> subtitleOutlineOffsets() const;
    QList<double> subtitleOutlineXs() const;
    QList<double> subtitleOutlineYs() const;
    double subtitleMaximumWidth() const;
    double subtitleMinimumScaleFactor() const;
    double subtitleBottomPadding() const;
    double subtitleHorizontalPadding() const;
    VideoPlayerLayout::OffsetRange subtitleOffsetRange() const;
    double subtitleDisplayedOffset() const;
    double subtitleHeight() const { return m_subtitleHeight; }
    double subtitleDragTranslation() const { return m_subtitleDragTranslation; }
    bool isDraggingSubtitle() const { return m_isDraggingSubtitle; }
    QString subtitleSizeRaw() const;
    bool canResetSubtitlePosition() const;
    const std::optional<Qt::CursorShape>& pushedSubtitleCursor() const;

    QString skipBackwardLabel() const;
    QString skipForwardLabel() const;
    QString fullScreenLabel() const;
    QString subtitlesLabel() const;
    QString showSubtitlesLabel() const;
    QString subtitleSizeLabel() const;
    QString resetSubtitlePositionLabel() const;
    QString playbackSpeedLabel() const;
    QStringList subtitleSizeLabels() const;
    QStringList subtitleSizeRawTexts() const;
    QStringList rateTexts() const;

    // Asks the subtitle at the current time again: the cue's text changed.
    void updateSubtitleText();
    // The view's life: it loads the video and brings the controls up; on
    // leaving, a drag in progress is kept where it was and the pending hide
    // goes.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // The space the player is given.
    Q_INVOKABLE void setAvailableSize(double width, double height);
    // Shows the picture on one of the view's video outputs too; the
    // controller's sink stays the one the frames arrive on.
    Q_INVOKABLE void showVideoOn(QVideoSink* output);

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void skipBackward();
    Q_INVOKABLE void skipForward();
    Q_INVOKABLE void chooseRate(int index);
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void setShowsSubtitles(bool shows);
    Q_INVOKABLE void chooseSubtitleSize(const QString& raw);
    Q_INVOKABLE void toggleFullScreen();

    // The pointer over the picture (inline) or the screen (full screen).
    Q_INVOKABLE void pointerMovedInside();
    Q_INVOKABLE void pointerLeft();
    Q_INVOKABLE void pointerOverControlsChanged(bool over);
    // A menu of the player opened or closed.
    Q_INVOKABLE void menuTrackingBegan();
    Q_INVOKABLE void menuTrackingEnded();

    // The subtitle as measured and handled by the pointer; translations are
    // vertical, in points, positive downwards.
    Q_INVOKABLE void setSubtitleHeight(double height);
    Q_INVOKABLE void subtitleHoverChanged(bool hovered);
    Q_INVOKABLE void subtitleDragChanged(double translation);
    Q_INVOKABLE void subtitleDragEnded(double translation);
    Q_INVOKABLE void resetSubtitlePosition();

Q_SIGNALS:
    void layoutChanged();
    void controlsVisibleChanged();
    void currentTimeTextChanged();
    void playbackStateChanged();
    void rateChanged();
    void showsSubtitlesChanged();
    void subtitleTextChanged();
    void subtitleStyleChanged();
    void subtitlePlaceChanged();
    void isDraggingSubtitleChanged();
    void subtitleSizeChanged();
    void canResetSubtitlePositionChanged();

private:
    VideoPlayerLayout::ControlBarMetrics metrics() const;
    SubtitleOverlayDisplayMode overlayMode() const;
    void updateCurrentTime();
    void commitSubtitleDrag(double translation);
    void setDraggingSubtitle(bool dragging);

    VideoPlayerViewServices m_services;
    VideoPlayerViewInputs m_inputs;
    VideoProgressBarViewModel* m_progressBar;
    std::unique_ptr<VideoControlsVisibility> m_controls;
    std::unique_ptr<VideoHoverCursor> m_subtitleCursor;
    QSizeF m_available;
    QSizeF m_fitted;
    QString m_currentTimeText;
    QString m_subtitleText;
    double m_subtitleHeight = 0;
    double m_subtitleDragTranslation = 0;
    bool m_isDraggingSubtitle = false;
    QList<QPointer<QVideoSink>> m_outputs;
};
