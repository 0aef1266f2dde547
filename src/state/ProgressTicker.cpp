#include "state/ProgressTicker.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Exact comparisons: a tick of 0.50000001 after 0.5 is a change.
void ProgressTicker::setTranscriptionProgress(double value) {
    if (m_transcriptionProgress == value)
        return;
    m_transcriptionProgress = value;
    Q_EMIT transcriptionProgressChanged();
}

void ProgressTicker::setEstimatedRemainingTime(const QString& text) {
    if (m_estimatedRemainingTime == text)
        return;
    m_estimatedRemainingTime = text;
    Q_EMIT estimatedRemainingTimeChanged();
}

void ProgressTicker::setModelLoadingProgress(double value) {
    if (m_modelLoadingProgress == value)
        return;
    m_modelLoadingProgress = value;
    Q_EMIT modelLoadingProgressChanged();
}

QString formatShortDuration(double seconds) {
    // Callers pass finite durations; a non-finite one reads as 0s and a huge
    // one is clamped, so the integer conversion never overflows.
    constexpr double kLargest = 1e15;
    const double truncated = std::trunc(seconds);
    const qint64 whole =
        std::isfinite(truncated) && truncated > 0 ? static_cast<qint64>(std::fmin(truncated, kLargest)) : 0;
    if (whole > 59)
        return u"%1m %2s"_s.arg(whole / 60).arg(whole % 60);
    return u"%1s"_s.arg(whole);
}

void PlaybackClock::setCurrentTime(double seconds) {
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}
