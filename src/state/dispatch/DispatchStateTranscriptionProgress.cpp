// The progress of a running transcription: the time-based estimate of a run
// that reports nothing on its way, the measured progress of a streamed run,
// and the reset at every end of a run. GUI thread only.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "core/Log.h"
#include "recognition/ModelLifecycle.h"
#include "state/engines/EngineRunsState.h"

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kPercentageThresholdSeconds = 30;
constexpr std::chrono::milliseconds kTickInterval{100};
// The remaining time may grow by at most this factor from one segment to the next.
constexpr double kLargestETAGrowth = 1.2;
// Below this many audio seconds per second the run is taken as not moving.
constexpr double kSlowestMeasuredSpeed = 0.01;

// The shortest text that reads back as the same double, always with a
// decimal point ("30.0", "30.1"), in exponent form outside 1e-4 to 1e16.
QString durationLogText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

} // namespace

void DispatchState::startTranscriptionProgress(double estimatedDuration) {
    estimatedTranscriptionDuration = estimatedDuration;
    logLine(u"estimatedTranscriptionDuration: %1"_s.arg(durationLogText(estimatedDuration)));
    m_state.setShowPercentage(estimatedDuration > kPercentageThresholdSeconds);
    m_state.transcriptionStartTime = m_services.clock.monotonicSeconds();
    m_state.setTranscribing(true);
    m_state.setTranscriptionProgress(0);
    m_state.setSmoothedETA(std::nullopt);
    progressTimer.reset();
    // The remaining-time text stays as it was: the first tick writes it.
    if (m_state.showPercentage() && estimatedDuration > 0) {
        // The timer dies with the state object, so a tick never finds it gone.
        progressTimer = m_services.timers.repeating(kTickInterval, &m_state, [this] { tickTranscriptionProgress(); });
    }
}

void DispatchState::tickTranscriptionProgress() {
    if (!m_state.isTranscribing()) {
        progressTimer.reset();
        return;
    }
    // The stream publishes measured progress instead; the timer keeps running
    // so that a run whose stream closes early still moves.
    if (m_state.isStreamingTranscription())
        return;
    const double now = m_services.clock.monotonicSeconds();
    const double elapsed = now - m_state.transcriptionStartTime.value_or(now);
    m_state.setTranscriptionProgress(std::min(elapsed / estimatedTranscriptionDuration, 1.0));
    const double remaining = estimatedTranscriptionDuration - elapsed;
    m_state.setEstimatedRemainingTime(formatShortDuration(remaining > 0 ? remaining : 0));
    // Destroying the timer from its own action is safe with every timer source.
    if (m_state.progressTicker->transcriptionProgress() >= 1)
        progressTimer.reset();
}

void DispatchState::applyMeasuredTranscriptionProgress(qint64 segmentEnd) {
    const double processed = static_cast<double>(segmentEnd) / 100.0;
    const double candidate = m_state.currentAudioDuration > 0 ? std::min(processed / m_state.currentAudioDuration, 1.0) : 0.0;
    m_state.engineRuns().pendingProgress = std::max(m_state.engineRuns().pendingProgress, candidate);

    const double now = m_services.clock.monotonicSeconds();
    const double elapsed = now - m_state.transcriptionStartTime.value_or(now);
    if (elapsed > 0 && processed > 0 && processed < m_state.currentAudioDuration) {
        const double speed = processed / elapsed;
        if (speed > kSlowestMeasuredSpeed) {
            const double raw = (m_state.currentAudioDuration - processed) / speed;
            if (const std::optional<double> previous = m_state.engineRuns().pendingSmoothedETA) {
                m_state.engineRuns().pendingSmoothedETA = std::min(kLargestETAGrowth * *previous,
                                              etaSmoothingFactor * raw + (1 - etaSmoothingFactor) * *previous);
            } else {
                m_state.engineRuns().pendingSmoothedETA = raw;
            }
        }
    }
    if (m_state.engineRuns().pendingSmoothedETA)
        m_state.engineRuns().pendingRemainingTime = formatShortDuration(*m_state.engineRuns().pendingSmoothedETA);
}

void DispatchState::resetTranscriptionProgress() {
    m_state.setTranscribing(false);
    m_state.setTranscriptionProgress(0);
    m_state.setShowPercentage(false);
    m_state.setSmoothedETA(std::nullopt);
    m_state.setEstimatedRemainingTime(QString());
    m_state.currentAudioDuration = 0;
    m_state.setCanCancelTranscription(false);
    progressTimer.reset();
    prewarmActiveRecorder();
}

void DispatchState::prewarmActiveRecorder() {
    QPointer<VirevidState> self(&m_state);
    m_state.postToEventLoop([self] {
        if (self)
            self->services().modelLifecycle.prewarmRecorder(self->useAUHALRecorder());
    });
}
