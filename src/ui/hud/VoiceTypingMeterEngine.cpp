/*
 * Turns an input level into seven bar heights, one step per frame. A step works out the time
 * passed, converts inputLevel to loudness, eases the bars towards it and adds a slow wave once
 * silence has lasted. While processingStart is set, processingHeights then replaces those heights
 * with bars shrinking into dots. The heights drawn are kept in lastHeights, from which a later
 * collapse can start.
 */
#include "ui/hud/VoiceTypingMeterEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Loudness above this counts as sound: it holds the breathing wave off.
constexpr double kSoundLoudness = 0.06;
// Points: a bar at rest and at full loudness is its weight times this.
constexpr double kBarSpan = 18.75;
constexpr double kBarBase = 3.25;
// The processing dots, and how deep the dip sinks into one.
constexpr double kDotHeight = 7.25;
constexpr double kDipDepth = 5;

// Level 0.5 becomes about -36.6 dB with the default tuning, 0.71 of the way from floor to ceiling,
// and 0.65 after the curve.
double loudness(double level, const VoiceTypingMeterEngine::Tuning& tuning) {
    if (!(level > 0))
        return 0;
    const double amplitude = std::pow(level, 1 / 0.7) / 25;
    const double decibels = 20 * std::log10(std::max(amplitude, 0.0000001));
    const double unit = std::clamp((decibels - tuning.floorDB) / (tuning.ceilingDB - tuning.floorDB), 0.0, 1.0);
    return std::pow(unit, tuning.curve);
}

} // namespace

VoiceTypingMeterFrame VoiceTypingMeterEngine::step(double t) {
    double dt = 0;
    if (!time) {
        lastSound = t;
    } else if (t < *time || t - *time > tuning.restartGap) {
        // Read before the assignment, which clears processingStart along with time, bars and
        // inputLevel.
        const bool wasProcessing = processingStart.has_value();
        *this = VoiceTypingMeterEngine(reduceMotion);
        if (wasProcessing) {
            // The collapse starts again; with `collapseFrom` empty it starts
            // from this step's heights, the rest heights of the zeroed bars.
            processingStart = t;
        } else {
            lastSound = t;
        }
    } else {
        dt = std::clamp(t - *time, 0.0, 0.1);
    }
    time = t;

    const double level = loudness(inputLevel, tuning);
    if (level > kSoundLoudness)
        lastSound = t;
    const double silence = t - lastSound;

    Heights heights{};
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double n = static_cast<double>(heights.size() - 1 - i);
        // Each bar's swing trails its right neighbour's by 0.133 s, so the ripple runs leftwards.
        const double goal =
            reduceMotion ? std::min(level, 1.0) : std::min(1.0, level * (1 + 0.2 * std::sin(kTwoPi * (t - 0.133 * n))));
        double& bar = bars[i];
        if (dt > 0) {
            // Bars rise faster than they fall: a 1/60 s frame covers about 38% of the gap going up
            // and 11% going down.
            const double constant = bar < goal ? tuning.attack : tuning.release;
            bar += (goal - bar) * (1 - std::exp(-dt / constant));
        }
        // The middle bar goes from 6.25 at rest to 22 at full loudness.
        double height = barWeights[i] * kBarSpan * (0.16 + 0.84 * bar) + kBarBase;
        if (!reduceMotion && silence > tuning.idleDelay)
            height += std::min((silence - tuning.idleDelay) / 0.6, 1.0) * tuning.idleAmplitude *
                      (0.5 + 0.5 * std::sin(kTwoPi * (t / tuning.idlePeriod - n / 7)));
        heights[i] = height;
    }

    VoiceTypingMeterFrame frame;
    if (processingStart) {
        heights = processingHeights(heights, t - *processingStart);
        frame.processing = true;
    }
    lastHeights.assign(heights.begin(), heights.end());
    frame.heights = heights;
    return frame;
}

VoiceTypingMeterEngine::Heights VoiceTypingMeterEngine::processingHeights(const Heights& heights, double elapsed) {
    // Filled on the first frame of a collapse unless the caller did so, then left alone, so that
    // later frames ease from the same start.
    if (collapseFrom.size() != heights.size())
        collapseFrom.assign(heights.begin(), heights.end());
    // The outer bars start first and the middle one 0.09 s later, so the last is down after 0.31
    // s.
    const double collapsed = tuning.collapse + 3 * tuning.collapseStagger;
    const double fade = std::min((elapsed - collapsed) / 0.3, 1.0);
    Heights result{};
    for (std::size_t i = 0; i < result.size(); ++i) {
        const double fromCentre = std::abs(static_cast<double>(i) - 3);
        const double progress =
            reduceMotion ? 1 : std::clamp((elapsed - tuning.collapseStagger * (3 - fromCentre)) / tuning.collapse, 0.0, 1.0);
        const double eased = 1 - std::pow(1 - progress, 3);
        double target = kDotHeight;
        if (!reduceMotion && elapsed >= collapsed) {
            // The dip's centre runs from -1.5 to 8.5 in 0.9 s, so it enters and leaves beyond the
            // outer dots and the loop restarts without a visible jump.
            const double centre = std::fmod(elapsed - collapsed, 10 * tuning.dipStep) / tuning.dipStep - 1.5;
            const double offset = static_cast<double>(i) - centre;
            target = kDotHeight - kDipDepth * fade * std::exp(-offset * offset / 1.2);
        }
        result[i] = collapseFrom[i] + eased * (target - collapseFrom[i]);
    }
    return result;
}
