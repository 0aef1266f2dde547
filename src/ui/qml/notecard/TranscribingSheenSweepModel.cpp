/*
 * Decides when the sweep starts, stops and starts over. Changes of style, motion, direction or
 * window rebuild it at once from the current state, while a width change during a sweep only arms
 * a timer and leaves the sweep running. Later widths are compared with the one the running sweep
 * was built for.
 */
#include "ui/qml/notecard/TranscribingSheenSweepModel.h"

#include "ui/design/WorkingCardSheen.h"

#include <cmath>

namespace {

// Width changes below this are layout noise, not a new width.
constexpr double kWidthTolerance = 0.5;

} // namespace

TranscribingSheenSweepModel::TranscribingSheenSweepModel(TimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers) {}

TranscribingSheenSweepModel::~TranscribingSheenSweepModel() = default;

void TranscribingSheenSweepModel::setStyle(const TranscribingSheenStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    restartSheenAnimation();
}

void TranscribingSheenSweepModel::update(bool animatesSheen, bool sweepsRightToLeft) {
    if (animatesSheen == m_animatesSheen && sweepsRightToLeft == m_sweepsRightToLeft)
        return;
    m_animatesSheen = animatesSheen;
    m_sweepsRightToLeft = sweepsRightToLeft;
    restartSheenAnimation();
}

// Restarts on every call, even when the window state is the same as before.
void TranscribingSheenSweepModel::moveToWindow(bool inWindow) {
    m_inWindow = inWindow;
    restartSheenAnimation();
}

void TranscribingSheenSweepModel::layout(double width) {
    const bool widthMoved = width != m_width;
    m_width = width;
    // While the timer runs, only a width that differs from the last one arms it again; repeated
    // layouts at one width let it run out.
    if (m_settle) {
        if (widthMoved)
            waitForResizeToSettle();
        return;
    }
    // Measured from the sweep's own width, so small steps add up: for a sweep built at 200, 200.3
    // is ignored and 200.6 counts.
    if (!widthMovedFromSweep())
        return;
    if (m_sweep) {
        waitForResizeToSettle();
        return;
    }
    restartSheenAnimation();
}

bool TranscribingSheenSweepModel::widthMovedFromSweep() const {
    // While no sweep runs the animated width is -1, so any width of 0 or
    // more counts as moved and tries to start one.
    return std::abs(m_width - m_animatedWidth) >= kWidthTolerance;
}

// Drops a pending timer too, so a restart made meanwhile is not repeated by it. The signal is sent
// even when no new sweep comes of it, so that listeners let go of the old one.
void TranscribingSheenSweepModel::restartSheenAnimation() {
    m_settle.reset();
    m_sweep.reset();
    m_animatedWidth = -1;
    if (m_inWindow && m_animatesSheen) {
        m_sweep = m_style.sweep(m_width, m_sweepsRightToLeft);
        if (m_sweep) {
            m_animatedWidth = m_width;
            ++m_restartCount;
        }
    }
    Q_EMIT sweepRestarted();
}

void TranscribingSheenSweepModel::waitForResizeToSettle() {
    // Replaces a timer already running, so the delay counts from the latest width change.
    m_settle = m_timers.singleShot(WorkingCardSheenModel::kResizeSettleDelay, this, [this] { resizeSettled(); });
}

void TranscribingSheenSweepModel::resizeSettled() {
    m_settle.reset();
    // A width that went from 200 to 260 and back to 200 leaves the running sweep untouched.
    if (widthMovedFromSweep())
        restartSheenAnimation();
}
