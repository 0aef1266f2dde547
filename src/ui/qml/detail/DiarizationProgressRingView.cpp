/*
 * Turns a loosely typed progress value from QML into an optional fraction and derives from it the
 * arc to draw and the percentage to show. Two signals keep updates small: progressChanged for the
 * fraction, percentChanged for the text or its visibility.
 */
#include "ui/qml/detail/DiarizationProgressRingView.h"

#include "ui/design/DesignMotion.h"
#include "ui/detail/SpeakerProgressText.h"

#include <cmath>

DiarizationProgressRingView::DiarizationProgressRingView(QQuickItem* parent) : QQuickItem(parent) {}

// Decides by the stored type, not by whether a conversion would work, so a string such as "0.5" or
// a bool counts as no progress.
std::optional<double> DiarizationProgressRingView::fractionFrom(const QVariant& progress) {
    switch (progress.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return progress.toDouble();
    default: return std::nullopt;
    }
}

void DiarizationProgressRingView::setProgress(const QVariant& progress) {
    const std::optional<double> fraction = fractionFrom(progress);
    // NaN is unequal to itself, yet draws and reads the same each time.
    const bool bothNaN = fraction && m_fraction && std::isnan(*fraction) && std::isnan(*m_fraction);
    const bool sameFraction =
        fraction.has_value() == m_fraction.has_value() && (!fraction || *fraction == *m_fraction || bothNaN);
    // Stored even when the fraction is equal: an int 1 followed by a double 1.0 replaces the
    // variant without a signal.
    m_progress = progress;
    if (sameFraction)
        return;
    // Read before m_fraction changes, so that a step too small to alter the text emits only
    // progressChanged.
    const bool shownBefore = percentShown();
    const QString textBefore = percentText();
    m_fraction = fraction;
    Q_EMIT progressChanged();
    if (percentShown() != shownBefore || percentText() != textBefore)
        Q_EMIT percentChanged();
}

void DiarizationProgressRingView::setShowsPercent(bool shows) {
    if (shows == m_showsPercent)
        return;
    m_showsPercent = shows;
    Q_EMIT showsPercentChanged();
    Q_EMIT percentChanged();
}

double DiarizationProgressRingView::drawnFraction() const {
    return m_fraction ? diarizationRingFraction(*m_fraction) : indeterminateFraction();
}

QString DiarizationProgressRingView::percentText() const {
    return m_fraction ? formatSpeakerPercent(*m_fraction) : QString();
}

QEasingCurve DiarizationProgressRingView::progressEasing() {
    return easeInOutCurve();
}
