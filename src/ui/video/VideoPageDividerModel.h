#pragma once

#include "ui/video/VideoPageLayout.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CursorStack;
class VideoHoverCursor;

// The divider between the video and the cue list, as its view and the page
// read it: the page's size gives the frames, the divider's hover and drag
// move the split, a double click or the screen reader's action switches the
// layout. Its resize cursor shows while hovered and stays for a drag. GUI
// thread; owned by the page.
class VideoPageDividerModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the video page")
    Q_PROPERTY(QRectF videoFrame READ videoFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF dividerFrame READ dividerFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF listFrame READ listFrame NOTIFY layoutChanged)
    // The panes' frames, for the page's view.
    Q_PROPERTY(double videoX READ videoX NOTIFY layoutChanged)
    Q_PROPERTY(double videoY READ videoY NOTIFY layoutChanged)
    Q_PROPERTY(double videoWidth READ videoWidth NOTIFY layoutChanged)
    Q_PROPERTY(double videoHeight READ videoHeight NOTIFY layoutChanged)
    Q_PROPERTY(double listX READ listX NOTIFY layoutChanged)
    Q_PROPERTY(double listY READ listY NOTIFY layoutChanged)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY layoutChanged)
    Q_PROPERTY(double listHeight READ listHeight NOTIFY layoutChanged)
    // The divider's frame for its own view.
    Q_PROPERTY(double dividerX READ dividerX NOTIFY layoutChanged)
    Q_PROPERTY(double dividerY READ dividerY NOTIFY layoutChanged)
    Q_PROPERTY(double dividerWidth READ dividerWidth NOTIFY layoutChanged)
    Q_PROPERTY(double dividerHeight READ dividerHeight NOTIFY layoutChanged)
    Q_PROPERTY(bool stacked READ stacked NOTIFY layoutChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY layoutChanged)
    // Layout changes of a settling drag or a switch animate with the page's
    // spring unless the user asked for reduced motion.
    Q_PROPERTY(bool animatesLayout READ animatesLayout NOTIFY layoutChanged)
    Q_PROPERTY(bool showsGrip READ showsGrip NOTIFY gripChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY gripChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY layoutChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY layoutChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    Q_PROPERTY(QString layoutActionName READ layoutActionName NOTIFY layoutChanged)
public:
    VideoPageDividerModel(SettingsStore& settings, CursorStack& cursors, QObject* parent = nullptr);
    ~VideoPageDividerModel() override;

    const VideoPageSplit& split() const { return m_split; }
    QRectF videoFrame() const { return m_frames.video; }
    QRectF dividerFrame() const { return m_frames.divider; }
    QRectF listFrame() const { return m_frames.list; }
    double videoX() const { return m_frames.video.x(); }
    double videoY() const { return m_frames.video.y(); }
    double videoWidth() const { return m_frames.video.width(); }
    double videoHeight() const { return m_frames.video.height(); }
    double listX() const { return m_frames.list.x(); }
    double listY() const { return m_frames.list.y(); }
    double listWidth() const { return m_frames.list.width(); }
    double listHeight() const { return m_frames.list.height(); }
    double dividerX() const { return m_frames.divider.x(); }
    double dividerY() const { return m_frames.divider.y(); }
    double dividerWidth() const { return m_frames.divider.width(); }
    double dividerHeight() const { return m_frames.divider.height(); }
    bool stacked() const { return m_frames.stacked; }
    bool wide() const { return m_frames.wide; }
    bool animatesLayout() const { return m_animatesLayout; }
    bool showsGrip() const { return m_hovered || m_split.isDragging(); }
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    QString toolTip() const;
    static QString accessibleName();
    QString layoutActionName() const;

    // The page's size, on every layout pass.
    Q_INVOKABLE void setPageSize(double width, double height);
    // 16:9 until the video's metadata is loaded.
    Q_INVOKABLE void setVideoAspectRatio(double ratio);
    // The drag's translation from where it began, in the page's coordinates.
    Q_INVOKABLE void dragChanged(double translationX, double translationY);
    Q_INVOKABLE void dragEnded(double translationX, double translationY);
    // The double click and the screen reader's action.
    Q_INVOKABLE void toggleLayout();

Q_SIGNALS:
    void layoutChanged();
    void gripChanged();

private:
    void relayout(VideoPageSplitChange change);
    void updateCursor();

    VideoPageSplit m_split;
    std::unique_ptr<VideoHoverCursor> m_cursor;
    VideoPageSplitFrames m_frames;
    // The frames the drag began over: its translation counts from them.
    VideoPageSplitFrames m_dragFrames;
    double m_width = 0;
    double m_height = 0;
    bool m_hovered = false;
    bool m_reduceMotion = false;
    bool m_animatesLayout = false;
};
