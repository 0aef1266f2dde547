#include "app/state/ProgressTicker.h"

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

void PlaybackClock::setCurrentTime(double seconds) {
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}
