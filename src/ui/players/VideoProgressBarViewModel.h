#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The thin seek bar of the video player's controls, one per bar: the
// fraction it draws, where its fill ends and its thumb sits, and the seek it
// asks for when a press or drag ends. After that seek it shows the requested
// time until the published time comes within half a second of it, or the
// seek is older than two seconds (noticed at the latest on the next
// half-second tick). It knows nothing of the player. GUI thread.
class VideoProgressBarViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the video player's controls")
    // The player's published position and the video's length, seconds.
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    // The bar's width, given by the view.
    Q_PROPERTY(double barWidth READ barWidth WRITE setBarWidth NOTIFY barWidthChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(double thumbDiameter READ thumbDiameter NOTIFY isDraggingChanged)
    // The fraction drawn (not clamped), the fill's width and the thumb's
    // distance from the bar's leading edge.
    Q_PROPERTY(double displayedFraction READ displayedFraction NOTIFY displayChanged)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY displayChanged)
    Q_PROPERTY(double thumbOffset READ thumbOffset NOTIFY displayChanged)
public:
    struct Services {
        TimerSource& timers;
        const Clock& clock;
    };

    // A published time this close to the target ends the pending seek.
    static constexpr double kSeekCatchUpTolerance = 0.5;
    // A pending seek older than this is dropped.
    static constexpr double kSeekTimeout = 2.0;
    // Ends a pending seek at the end of the video, whatever the tolerance.
    static constexpr double kEndMargin = 0.5;
    static constexpr std::chrono::milliseconds kTimeoutCheckInterval{500};
    static constexpr double kRestingThumbDiameter = 10;
    static constexpr double kDraggingThumbDiameter = 14;

    explicit VideoProgressBarViewModel(Services services, QObject* parent = nullptr);
    ~VideoProgressBarViewModel() override;

    // The pointer at `x` in the bar while pressed: the thumb follows it,
    // nothing seeks yet.
    Q_INVOKABLE void dragChanged(double x);
    // The press or drag ends at `x`: logs, keeps the time as the pending
    // target and asks for the seek.
    Q_INVOKABLE void dragEnded(double x);
    // The press was taken away (another item grabbed the pointer): the drag
    // ends without a seek.
    Q_INVOKABLE void dragCancelled();
    // The screen reader's scrubber seeks directly, without a target.
    Q_INVOKABLE void scrubberSeek(double seconds);
    // The bar goes off screen: its timer stops; the pending target stays.
    Q_INVOKABLE void disappear();

    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    double barWidth() const { return m_barWidth; }
    void setBarWidth(double width);
    bool isDragging() const { return m_isDragging; }
    double dragProgress() const { return m_dragProgress; }
    double thumbDiameter() const { return m_isDragging ? kDraggingThumbDiameter : kRestingThumbDiameter; }
    double displayedFraction() const;
    double fillWidth() const;
    double thumbOffset() const;
    const std::optional<double>& seekTargetTime() const { return m_seekTargetTime; }
    bool isTimerRunning() const { return m_timer != nullptr; }

    // Where a finished press or drag seeks, seconds.
    std::function<void(double seconds)> onSeek;

    // The thumb's distance from the leading edge at fraction `p` on a bar
    // `width` wide: inside the bar once it is at least as wide as the thumb.
    static double thumbOffsetFor(double width, double p);

Q_SIGNALS:
    void currentTimeChanged();
    void durationChanged();
    void barWidthChanged();
    void isDraggingChanged();
    void displayChanged();

private:
    double fractionAt(double x) const;
    void requestSeek(double seconds);
    void setSeekTarget(std::optional<double> seconds);
    void endPendingSeek();
    void timerTick();
    bool seekIsStale() const;
    void setDragging(bool dragging);
    void updateDisplay();

    Services m_services;
    double m_currentTime = 0;
    double m_duration = 0;
    double m_barWidth = 0;
    bool m_isDragging = false;
    double m_dragProgress = 0;
    std::optional<double> m_seekTargetTime;
    // Monotonic seconds of the pending seek's request.
    std::optional<double> m_seekStartTime;
    std::unique_ptr<TimerSource::Timer> m_timer;
    // What displayChanged last announced.
    double m_shownFraction = 0;
    double m_shownFill = 0;
    double m_shownThumbOffset = 0;
};
