// The progress of a running transcription: the time-based estimate of a run
// that reports nothing on its way, the measured progress of a streamed run,
// and the reset at every end of a run. GUI thread only.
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

void VirevidState::startTranscriptionProgress(double estimatedDuration) {
    estimatedTranscriptionDuration = estimatedDuration;
    logLine(u"estimatedTranscriptionDuration: %1"_s.arg(durationLogText(estimatedDuration)));
    setShowPercentage(estimatedDuration > kPercentageThresholdSeconds);
    transcriptionStartTime = m_services.clock.monotonicSeconds();
    setTranscribing(true);
    setTranscriptionProgress(0);
    setSmoothedETA(std::nullopt);
    progressTimer.reset();
    // The remaining-time text stays as it was: the first tick writes it.
    if (showPercentage() && estimatedDuration > 0) {
        // The timer dies with the state object, so a tick never finds it gone.
        progressTimer = m_services.timers.repeating(kTickInterval, this, [this] { tickTranscriptionProgress(); });
    }
}

void VirevidState::tickTranscriptionProgress() {
    if (!isTranscribing()) {
        progressTimer.reset();
        return;
    }
    // The stream publishes measured progress instead; the timer keeps running
    // so that a run whose stream closes early still moves.
    if (isStreamingTranscription())
        return;
    const double now = m_services.clock.monotonicSeconds();
    const double elapsed = now - transcriptionStartTime.value_or(now);
    setTranscriptionProgress(std::min(elapsed / estimatedTranscriptionDuration, 1.0));
    const double remaining = estimatedTranscriptionDuration - elapsed;
    setEstimatedRemainingTime(formatShortDuration(remaining > 0 ? remaining : 0));
    // Destroying the timer from its own action is safe with every timer source.
    if (progressTicker->transcriptionProgress() >= 1)
        progressTimer.reset();
}

void VirevidState::applyMeasuredTranscriptionProgress(qint64 segmentEnd) {
    const double processed = static_cast<double>(segmentEnd) / 100.0;
    const double candidate = currentAudioDuration > 0 ? std::min(processed / currentAudioDuration, 1.0) : 0.0;
    engineRuns().pendingProgress = std::max(engineRuns().pendingProgress, candidate);

    const double now = m_services.clock.monotonicSeconds();
    const double elapsed = now - transcriptionStartTime.value_or(now);
    if (elapsed > 0 && processed > 0 && processed < currentAudioDuration) {
        const double speed = processed / elapsed;
        if (speed > kSlowestMeasuredSpeed) {
            const double raw = (currentAudioDuration - processed) / speed;
            if (const std::optional<double> previous = engineRuns().pendingSmoothedETA) {
                engineRuns().pendingSmoothedETA = std::min(kLargestETAGrowth * *previous,
                                              etaSmoothingFactor * raw + (1 - etaSmoothingFactor) * *previous);
            } else {
                engineRuns().pendingSmoothedETA = raw;
            }
        }
    }
    if (engineRuns().pendingSmoothedETA)
        engineRuns().pendingRemainingTime = formatShortDuration(*engineRuns().pendingSmoothedETA);
}

void VirevidState::resetTranscriptionProgress() {
    setTranscribing(false);
    setTranscriptionProgress(0);
    setShowPercentage(false);
    setSmoothedETA(std::nullopt);
    setEstimatedRemainingTime(QString());
    currentAudioDuration = 0;
    setCanCancelTranscription(false);
    progressTimer.reset();
    prewarmActiveRecorder();
}

void VirevidState::prewarmActiveRecorder() {
    QPointer<VirevidState> self(this);
    postToEventLoop([self] {
        if (self)
            self->m_services.modelLifecycle.prewarmRecorder(self->useAUHALRecorder());
    });
}
