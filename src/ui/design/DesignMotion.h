#pragma once

#include <QEasingCurve>

// The animation tokens. Springs are damped oscillators written as easing
// curves over the time they take to settle, since Qt Quick's animations are
// curves over a fixed duration.
struct AnimationSpec {
    enum class Curve { easeOut, easeInOut, spring };
    Curve curve = Curve::easeInOut;
    // Seconds, for the two eased curves.
    double duration = 0;
    // Seconds for one undamped period, and the damping fraction (below 1).
    double response = 0;
    double dampingFraction = 1;
    // The spring as an easing function over its settling time (QEasingCurve
    // takes a plain function, so each spring token has its own).
    QEasingCurve::EasingFunction springFunction = nullptr;

    // The spring's settling time: until its swing stays within 0.1 %.
    int durationMilliseconds() const;
    QEasingCurve easingCurve() const;
};

// Quick feedback: hover highlights, small state flips.
AnimationSpec hoverAnimation();
AnimationSpec standardAnimation();
// Selection and layout changes.
AnimationSpec springAnimation();
// Floating pills and toasts coming and going.
AnimationSpec gentleSpringAnimation();
// The pressed state of the press style only.
AnimationSpec pressAnimation();
// A dragged item settling where it was dropped, or going back.
AnimationSpec dropSpringAnimation();
// A counter's digits changing, such as a playback clock ticking on.
AnimationSpec numericTextAnimation();

QEasingCurve easeOutCurve();
QEasingCurve easeInOutCurve();

// Progress 0...1 of a spring from rest at 0 towards 1 at time t seconds.
double springProgress(double response, double dampingFraction, double seconds);
