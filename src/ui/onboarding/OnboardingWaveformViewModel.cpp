/*
 * Turns the monitor's level into bar heights on every timer tick. The two setters record whether
 * the view is live and whether it is on screen, and the meter starts only once both hold. The
 * timer and the lease on the monitor are taken together and given up together, so a running timer
 * implies a held lease.
 */
#include "ui/onboarding/OnboardingWaveformViewModel.h"

#include <algorithm>
#include <cmath>

OnboardingWaveformViewModel::OnboardingWaveformViewModel(AudioLevelMonitor& monitor, TimerSource& timers,
                                                         QObject* parent)
    : QObject(parent), m_monitor(monitor), m_timers(timers), m_heights(kBarCount, kMinimumHeight) {}

OnboardingWaveformViewModel::~OnboardingWaveformViewModel() {
    // The lease is released against the monitor here, so the monitor must outlive this object.
    stopMeter();
}

QList<qreal> OnboardingWaveformViewModel::barHeights(float level, double phase) {
    QList<qreal> heights;
    heights.reserve(kBarCount);
    for (int i = 0; i < kBarCount; ++i) {
        // The factor swings between 0.3 and 1.0. At level 0.5 and phase 0, bar 0 gets 0.5 × 64 ×
        // 0.65 = 20.8.
        const double height = double(level) * kMaximumHeight * (0.65 + 0.35 * std::sin(phase + 0.55 * i));
        // A level outside 0...1 or not a number still draws within the row.
        heights.append(std::isnan(height) ? kMinimumHeight : std::clamp<qreal>(height, kMinimumHeight, kMaximumHeight));
    }
    return heights;
}

void OnboardingWaveformViewModel::setLive(bool live) {
    if (live == m_isLive)
        return;
    m_isLive = live;
    Q_EMIT isLiveChanged();
    // Called for both values: startMeter stops the meter when live has just turned false.
    if (m_isOnScreen)
        startMeter();
}

void OnboardingWaveformViewModel::setOnScreen(bool onScreen) {
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    if (onScreen)
        startMeter();
    else
        stopMeter();
}

void OnboardingWaveformViewModel::startMeter() {
    if (!m_isLive) {
        stopMeter();
        return;
    }
    if (m_timer)
        return;
    m_lease.acquire(m_monitor);
    m_phase = 0;
    m_timer = m_timers.repeating(kTickInterval, this, [this] { tick(); });
}

void OnboardingWaveformViewModel::stopMeter() {
    m_timer.reset();
    m_lease.release(m_monitor);
}

void OnboardingWaveformViewModel::tick() {
    m_phase += 0.25;
    QList<qreal> next = barHeights(m_monitor.audioLevel(), m_phase);
    // In silence every bar stays at the minimum, so the view is not told to redraw.
    if (next == m_heights)
        return;
    m_heights = std::move(next);
    Q_EMIT heightsChanged();
}
