#include "ui/design/WorkingCardSheen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kIncreasedContrastFactor = 1.5;
// Width changes up to this are layout noise, not a new card width.
constexpr double kWidthTolerance = 0.5;
// The band reaches this far past its slanted rectangle on each side, so that
// it rests fully off the card between passes.
constexpr double kSweepMargin = 120;

double bandAngleRadians() {
    return kSheenBandAngleDegrees * std::numbers::pi / 180;
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::min(alpha, 1.0)));
}

} // namespace

WorkingCardSheenColors workingCardSheenColors(bool dark, bool increasedContrast) {
    const double c = increasedContrast ? kIncreasedContrastFactor : 1;
    WorkingCardSheenColors colors;
    // In the dark appearance the band is meant to be composited in screen
    // mode. For a white source, screen(backdrop, white at alpha a) gives
    // backdrop + a × (1 − backdrop), exactly white drawn over the backdrop at
    // alpha a, so plain source-over draws the same and needs no blend shader.
    double peak = 0;
    if (dark) {
        colors.dim = QColor::fromRgbF(0, 0, 0, static_cast<float>(std::min(0.12 * c, 1.0)));
        colors.reflection = {white(0.08 * c), white(0.03 * c), white(0)};
        peak = std::min(0.12 * c, 1.0);
    } else {
        colors.dim = QColor::fromRgbF(0.2f, 0.17f, 0.13f, static_cast<float>(std::min(0.08 * c, 1.0)));
        colors.reflection = {white(0.4 * c), white(0.12 * c), white(0)};
        peak = std::min(0.72 * c, 1.0);
    }
    for (std::size_t i = 0; i < colors.band.size(); ++i)
        colors.band[i] = white(peak * kSheenBandProfile[i]);
    return colors;
}

WorkingCardSheenGeometry workingCardSheenGeometry(QSizeF size) {
    const double width = size.width();
    const double height = size.height();
    const double angle = bandAngleRadians();
    const double travel = height * 0.5 * std::tan(angle) + kSweepMargin;
    WorkingCardSheenGeometry geometry;
    geometry.dimFrame = QRectF(0, 0, width, height);
    geometry.reflectionFrame = QRectF(0, 0, width, std::min(height, kSheenReflectionMaxHeight));
    geometry.bandSize = QSizeF(kSheenBandWidth * std::cos(angle), height / std::cos(angle) + kSheenBandWidth);
    geometry.bandCenterY = height / 2;
    geometry.sweepFrom = -travel;
    geometry.sweepTo = width + travel;
    geometry.passSeconds = (width + 2 * travel) / kSheenBandSpeed;
    geometry.cycleSeconds = geometry.passSeconds + kSheenPauseSeconds;
    return geometry;
}

WorkingCardSheenModel::WorkingCardSheenModel(TimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers), m_geometry(workingCardSheenGeometry(m_size)) {}

WorkingCardSheenModel::~WorkingCardSheenModel() = default;

void WorkingCardSheenModel::update(bool animates, bool increasedContrast, double cornerRadius) {
    const bool changed = animates != m_animates || increasedContrast != m_increasedContrast;
    m_animates = animates;
    m_increasedContrast = increasedContrast;
    if (cornerRadius != m_cornerRadius) {
        m_cornerRadius = cornerRadius;
        Q_EMIT cornerRadiusChanged();
    }
    if (!changed && m_colors)
        return;
    applyColors();
    restartAnimation();
}

void WorkingCardSheenModel::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    // Before the first update there is nothing drawn to recolour; the update
    // colours for the appearance stored here.
    if (m_colors)
        applyColors();
}

void WorkingCardSheenModel::layout(QSizeF size) {
    const bool widthMoved = size.width() != m_size.width();
    if (size != m_size) {
        m_size = size;
        m_geometry = workingCardSheenGeometry(size);
        Q_EMIT geometryChanged();
    }
    if (m_settle) {
        if (widthMoved)
            m_settle = m_timers.singleShot(kResizeSettleDelay, this, [this] { resizeSettled(); });
        return;
    }
    if (!needsRestart())
        return;
    if (m_sweep && std::abs(size.width() - m_animatedSize.width()) > kWidthTolerance) {
        m_settle = m_timers.singleShot(kResizeSettleDelay, this, [this] { resizeSettled(); });
        return;
    }
    restartAnimation();
}

void WorkingCardSheenModel::sweepRemoved() {
    m_settle.reset();
    m_sweep.reset();
}

bool WorkingCardSheenModel::needsRestart() const {
    if (std::abs(m_size.width() - m_animatedSize.width()) > kWidthTolerance)
        return true;
    if (!m_animates)
        return false;
    return !m_sweep;
}

void WorkingCardSheenModel::applyColors() {
    const WorkingCardSheenColors colors = workingCardSheenColors(m_dark, m_increasedContrast);
    if (m_colors == colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
}

void WorkingCardSheenModel::restartAnimation() {
    m_settle.reset();
    m_sweep.reset();
    m_bandVisible = m_animates;
    m_animatedSize = m_size;
    if (m_animates && m_size.width() > 0 && m_size.height() > 0) {
        m_sweep = WorkingCardSheenSweep{m_geometry.sweepFrom, m_geometry.sweepTo, m_geometry.passSeconds,
                                        m_geometry.cycleSeconds};
    }
    Q_EMIT sweepRestarted();
}

void WorkingCardSheenModel::resizeSettled() {
    m_settle.reset();
    if (needsRestart())
        restartAnimation();
}
