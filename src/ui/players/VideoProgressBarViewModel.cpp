/*
 * Turns pointer positions on the bar into a seek request, and the published time back into the
 * fraction, fill and thumb offset to draw. A drag outranks a pending seek, which outranks the
 * published time. Releasing the pointer records the target and starts a repeating timer;
 * setCurrentTime or timerTick then ends the wait, whichever first finds a reason. Changed inputs
 * finish in updateDisplay, which signals only when a drawn figure differs.
 */
#include "ui/players/VideoProgressBarViewModel.h"

#include "core/Log.h"
#include "ui/players/MinuteClockFormat.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Equal, counting two NaNs as one value.
bool sameBarValue(double a, double b) {
    // NaN differs from itself, so without the second half a repeated NaN would count as a change
    // and signal each time.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

VideoProgressBarViewModel::VideoProgressBarViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(services) {}

VideoProgressBarViewModel::~VideoProgressBarViewModel() = default;

double VideoProgressBarViewModel::fractionAt(double x) const {
    // Written as a negation so that a NaN width also gives 0, as does a bar without a width yet;
    // the division below needs a positive one.
    if (!(m_barWidth > 0) || std::isnan(x))
        return 0;
    // On a bar 200 wide, x = 50 gives 0.25 and x = 230, dragged past the end, gives 1.
    return std::clamp(x / m_barWidth, 0.0, 1.0);
}

void VideoProgressBarViewModel::dragChanged(double x) {
    setDragging(true);
    m_dragProgress = fractionAt(x);
    updateDisplay();
}

void VideoProgressBarViewModel::dragEnded(double x) {
    const double fraction = fractionAt(x);
    // A video without a length seeks to its beginning.
    const double time = m_duration > 0 ? m_duration * fraction : 0.0;
    logLine(u"📍 [PROGRESSBAR] User clicked at progress: "_s + QString::number(fraction * 100, 'f', 2) + u"%"_s
            + u", calculated time: "_s + formatMinuteClockWithMillis(time) + u", duration used: "_s
            + formatMinuteClockWithMillis(m_duration));
    m_seekStartTime = m_services.clock.monotonicSeconds();
    // The target is in place before the drag flag falls, so a slot on isDraggingChanged reads the
    // new time and not the old published one.
    setSeekTarget(time);
    setDragging(false);
    updateDisplay();
    // Comes last because the callback may report a new time at once, and setCurrentTime must then
    // find the target to end it.
    requestSeek(time);
}

void VideoProgressBarViewModel::dragCancelled() {
    setDragging(false);
    updateDisplay();
}

void VideoProgressBarViewModel::scrubberSeek(double seconds) {
    requestSeek(seconds);
}

void VideoProgressBarViewModel::requestSeek(double seconds) {
    if (onSeek) {
        // A copy: the callback may replace itself.
        const std::function<void(double)> seek = onSeek;
        seek(seconds);
    }
}

void VideoProgressBarViewModel::disappear() {
    m_timer.reset();
}

void VideoProgressBarViewModel::setCurrentTime(double seconds) {
    if (sameBarValue(seconds, m_currentTime))
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
    if (m_seekTargetTime) {
        // Far from the video's end, a target of 40 is reached at 39.6 but not yet at 39.5.
        const bool caughtUp = std::abs(seconds - *m_seekTargetTime) < kSeekCatchUpTolerance;
        const bool atTheEnd = m_duration > 0 && seconds >= m_duration - kEndMargin;
        if (caughtUp || seekIsStale() || atTheEnd)
            endPendingSeek();
    }
    updateDisplay();
}

void VideoProgressBarViewModel::setDuration(double seconds) {
    if (sameBarValue(seconds, m_duration))
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
    updateDisplay();
}

void VideoProgressBarViewModel::setBarWidth(double width) {
    if (sameBarValue(width, m_barWidth))
        return;
    m_barWidth = width;
    Q_EMIT barWidthChanged();
    updateDisplay();
}

bool VideoProgressBarViewModel::seekIsStale() const {
    return !m_seekStartTime || m_services.clock.monotonicSeconds() - *m_seekStartTime > kSeekTimeout;
}

void VideoProgressBarViewModel::setSeekTarget(std::optional<double> seconds) {
    m_seekTargetTime = seconds;
    if (!seconds) {
        m_timer.reset();
        return;
    }
    // Without it a seek that never moves the published time (a paused
    // video) would show its target for good. Each new target starts anew.
    m_timer = m_services.timers.repeating(kTimeoutCheckInterval, this, [this] { timerTick(); });
}

void VideoProgressBarViewModel::timerTick() {
    // The timer runs only while a seek is pending.
    if (seekIsStale())
        endPendingSeek();
}

void VideoProgressBarViewModel::endPendingSeek() {
    m_seekStartTime.reset();
    setSeekTarget(std::nullopt);
    updateDisplay();
}

void VideoProgressBarViewModel::setDragging(bool dragging) {
    if (dragging == m_isDragging)
        return;
    m_isDragging = dragging;
    Q_EMIT isDraggingChanged();
}

double VideoProgressBarViewModel::displayedFraction() const {
    if (!(m_duration > 0))
        return 0;
    if (m_isDragging)
        return m_dragProgress;
    return m_seekTargetTime.value_or(m_currentTime) / m_duration;
}

double VideoProgressBarViewModel::fillWidth() const {
    return std::max(0.0, m_barWidth * displayedFraction());
}

double VideoProgressBarViewModel::thumbOffset() const {
    return thumbOffsetFor(m_barWidth, displayedFraction());
}

// On a bar 200 wide, p = 0.5 gives 95, p = 1 is held at 190 and p = 0 at 0; a bar narrower than 10
// gives 0.
double VideoProgressBarViewModel::thumbOffsetFor(double width, double p) {
    // The resting thumb's size also while it is enlarged, so that it grows
    // around the same place.
    return std::max(0.0, std::min(width * p - kRestingThumbDiameter / 2, width - kRestingThumbDiameter));
}

void VideoProgressBarViewModel::updateDisplay() {
    const double fraction = displayedFraction();
    const double fill = fillWidth();
    const double offset = thumbOffset();
    if (sameBarValue(fraction, m_shownFraction) && sameBarValue(fill, m_shownFill)
        && sameBarValue(offset, m_shownThumbOffset))
        return;
    // Stored before the signal, so a slot that leads back here compares with the new figures and
    // does not signal again.
    m_shownFraction = fraction;
    m_shownFill = fill;
    m_shownThumbOffset = offset;
    Q_EMIT displayChanged();
}
