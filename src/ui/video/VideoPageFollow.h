#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// While the video plays, the cue under the playhead is the active one and
// the list keeps it centred. A wheel turn over the list during playback, or
// a cue edit, stops that; the back-to-current pill then shows (while the
// video plays), pointing at the active cue, and brings the list back. The
// page feeds it the player's time, its window's wheel turns (only that
// window's: see WindowWheelMonitor) and the list's and the active row's
// frames in window coordinates, and scrolls when asked. GUI thread; owned
// by the page.
class VideoPageFollow final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the video page")
    // The active cue's index in the page's cues, -1 for none.
    Q_PROPERTY(int activeSegmentIndex READ activeSegmentIndexOrNone NOTIFY activeSegmentIndexChanged)
    Q_PROPERTY(bool followPaused READ followPaused WRITE setFollowPaused NOTIFY followPausedChanged)
    Q_PROPERTY(bool backToCurrentPointsUp READ backToCurrentPointsUp NOTIFY backToCurrentPointsUpChanged)
    Q_PROPERTY(QRectF subtitleListFrame READ subtitleListFrame WRITE setSubtitleListFrame NOTIFY
                   subtitleListFrameChanged)
public:
    // The index of the cue at a time, none between cues.
    using SegmentIndexAtTime = std::function<std::optional<int>(double seconds)>;
    using SegmentCount = std::function<int()>;

    static constexpr int kFollowScrollMilliseconds = 300;
    static constexpr int kReturnScrollMilliseconds = 200;
    // The pill's distance from the edge it stands at.
    static constexpr double kPillTopInset = 12;
    static constexpr double kPillBottomInset = 16;

    VideoPageFollow(SegmentIndexAtTime segmentIndexAt, SegmentCount segmentCount, QObject* parent = nullptr);

    const std::optional<int>& activeSegmentIndex() const { return m_activeSegmentIndex; }
    int activeSegmentIndexOrNone() const { return m_activeSegmentIndex.value_or(-1); }
    bool followPaused() const { return m_followPaused; }
    // Starting a cue edit pauses following; ending it, or clicking a cue,
    // resumes it (without a scroll of its own).
    void setFollowPaused(bool paused);
    bool backToCurrentPointsUp() const { return m_backToCurrentPointsUp; }
    const QRectF& subtitleListFrame() const { return m_subtitleListFrame; }
    void setSubtitleListFrame(const QRectF& frame);

    // The player's time (its onTimeUpdate, and the end of the cue load with
    // its current time). Writes only when the cue changes, so playback
    // within one cue redraws nothing; a new cue is scrolled to unless
    // following is paused.
    Q_INVOKABLE void updateActiveSegment(double seconds);
    // No cue is under the playhead (a new video): the next time marks one.
    void clearActiveSegment();
    // A wheel turn in the page's window: deltaY in pixels, negative moves
    // the content up; the position in the window's content, none when the
    // event belongs to no content. The event itself is never consumed.
    Q_INVOKABLE void scrollWheelMoved(double deltaY, const QPointF& position, bool isPlaying, bool isPaused);
    void handleScrollWheel(double deltaY, std::optional<QPointF> position, bool isPlaying, bool isPaused);
    // The active row's frame in window coordinates, whenever it changes:
    // with following paused the pill points at it.
    Q_INVOKABLE void updateBackToCurrentDirection(const QRectF& rowFrame);
    // The pill: following resumes and the list goes back to the active cue.
    Q_INVOKABLE void returnToCurrentSegment();

    // The pill shows while following is paused and the video plays.
    static bool showsBackToCurrent(bool followPaused, bool isPlaying, bool isPaused);

Q_SIGNALS:
    void activeSegmentIndexChanged();
    void followPausedChanged();
    void backToCurrentPointsUpChanged();
    void subtitleListFrameChanged();
    // Centre the row of cue `index`, animated ease-in-out over `milliseconds`.
    void scrollToSegmentRequested(int index, int milliseconds);

private:
    void setBackToCurrentPointsUp(bool pointsUp);
    bool isSegmentIndex(const std::optional<int>& index) const;

    SegmentIndexAtTime m_segmentIndexAt;
    SegmentCount m_segmentCount;
    std::optional<int> m_activeSegmentIndex;
    bool m_followPaused = false;
    bool m_backToCurrentPointsUp = false;
    QRectF m_subtitleListFrame;
};
