/*
 * Turns spring and Bézier timing into what Qt's animations take: a duration in milliseconds and a
 * QEasingCurve. A spring's duration is the time its swing needs to die down, and its easing
 * function stretches progress 0 to 1 over that same time before evaluating the oscillator. Both
 * sides therefore have to work from the same response and damping.
 */
#include "ui/design/DesignMotion.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace {

// The largest distance from the target that counts as settled, as a fraction of the whole
// movement.
constexpr double kSettledSwing = 0.001;

// The swing of an underdamped spring stays within its envelope
// e^(-zeta omega t) / sqrt(1 - zeta^2); settled once that is below the bound.
double settlingSeconds(double response, double damping) {
    const double omega = 2 * std::numbers::pi / response;
    const double amplitude = damping < 1 ? 1 / std::sqrt(1 - damping * damping) : 1;
    // The envelope set equal to the bound and solved for t. Response 0.3 and damping 0.7 give
    // omega 20.94 and amplitude 1.40, so ln(1400) / 14.66, about 0.494 s.
    return std::log(amplitude / kSettledSwing) / (damping * omega);
}

// Response and damping arrive in thousandths: 300 and 700 mean 0.3 s and 0.7.
template <int ResponseMs, int DampingPermille>
qreal springCurve(qreal progress) {
    constexpr double response = ResponseMs / 1000.0;
    constexpr double damping = DampingPermille / 1000.0;
    // At its settling time the spring is still a fraction off the target, so the end is pinned to
    // exactly 1.
    if (progress >= 1)
        return 1;
    return springProgress(response, damping, progress * settlingSeconds(response, damping));
}

} // namespace

// The desktop's standard timing curves, as cubic Béziers.
QEasingCurve easeOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeInOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

double springProgress(double response, double dampingFraction, double seconds) {
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    const double decay = std::exp(-zeta * omega * seconds);
    // At a damping of 1 the damped frequency below would be 0 and used as a divisor, so this
    // branch takes the critically damped form.
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

int AnimationSpec::durationMilliseconds() const {
    const double seconds = curve == Curve::spring ? settlingSeconds(response, dampingFraction) : duration;
    return static_cast<int>(std::lround(seconds * 1000));
}

QEasingCurve AnimationSpec::easingCurve() const {
    switch (curve) {
    case Curve::easeOut: return easeOutCurve();
    case Curve::easeInOut: return easeInOutCurve();
    case Curve::spring: break;
    }
    QEasingCurve spring;
    // Without a function the curve stays the default QEasingCurve, which is linear.
    if (springFunction)
        spring.setCustomType(springFunction);
    return spring;
}

AnimationSpec hoverAnimation() {
    return {AnimationSpec::Curve::easeOut, 0.15, 0, 1, nullptr};
}

AnimationSpec standardAnimation() {
    return {AnimationSpec::Curve::easeInOut, 0.2, 0, 1, nullptr};
}

AnimationSpec springAnimation() {
    // The template arguments repeat the response and damping in thousandths; change them together,
    // or the curve no longer fits the duration computed from the fields.
    return {AnimationSpec::Curve::spring, 0, 0.3, 0.7, &springCurve<300, 700>};
}

AnimationSpec gentleSpringAnimation() {
    return {AnimationSpec::Curve::spring, 0, 0.3, 0.85, &springCurve<300, 850>};
}

AnimationSpec dropSpringAnimation() {
    return {AnimationSpec::Curve::spring, 0, 0.35, 0.8, &springCurve<350, 800>};
}

AnimationSpec pressAnimation() {
    return {AnimationSpec::Curve::spring, 0, 0.25, 0.7, &springCurve<250, 700>};
}

AnimationSpec numericTextAnimation() {
    return {AnimationSpec::Curve::spring, 0, 0.167, 0.85, &springCurve<167, 850>};
}
