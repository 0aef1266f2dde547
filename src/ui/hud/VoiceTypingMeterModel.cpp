#include "ui/hud/VoiceTypingMeterModel.h"

#include "core/Clock.h"

#include <algorithm>
#include <cmath>

VoiceTypingMeterModel::VoiceTypingMeterModel(const Clock& clock, bool reduceMotion, QObject* parent)
    : QObject(parent), m_clock(clock), m_engine(reduceMotion) {}

double VoiceTypingMeterModel::currentTime() const {
    return m_clock.nowSeconds();
}

VoiceTypingMeterFrame VoiceTypingMeterModel::nextFrame(float level, bool processing, bool reduceMotion, double now) {
    // A level that is not a number would stay in the smoothed bars for good.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(static_cast<double>(level), 0.0, 1.0);
    if (reduceMotion != m_engine.reduceMotion || (!processing && m_engine.processingStart))
        m_engine = VoiceTypingMeterEngine(reduceMotion);
    m_engine.inputLevel = clamped;
    if (processing && !m_engine.processingStart) {
        // An engine that has not stepped yet starts long ago, so the
        // collapse shows as finished.
        m_engine.processingStart = m_engine.time.value_or(0);
        m_engine.collapseFrom = m_engine.lastHeights;
    }
    return m_engine.step(now);
}
