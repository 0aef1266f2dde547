/*
 * Holds the recorder's published values and signals their changes to the bindings that read them;
 * reset goes through the same setters.
 */
#include "ui/hud/FloatingAudioLevelState.h"

FloatingAudioLevelState::FloatingAudioLevelState(const Clock& clock, QObject* parent)
    : QObject(parent), m_meter(clock, /*reduceMotion=*/false) {}

void FloatingAudioLevelState::setLevel(float level) {
    // Signals even when the level is the same as before, as the two durations do.
    m_level = level;
    Q_EMIT levelChanged();
}

void FloatingAudioLevelState::setRecordingDuration(double seconds) {
    m_recordingDuration = seconds;
    Q_EMIT recordingDurationChanged();
}

void FloatingAudioLevelState::setTranscriptionEstimatedDuration(double seconds) {
    m_transcriptionEstimatedDuration = seconds;
    Q_EMIT transcriptionEstimatedDurationChanged();
}

void FloatingAudioLevelState::setAppleSpeechVolatilePreview(const QString& text) {
    // Unlike the numbers, an unchanged text sends no signal.
    if (text == m_appleSpeechVolatilePreview)
        return;
    m_appleSpeechVolatilePreview = text;
    Q_EMIT appleSpeechVolatilePreviewChanged();
}

void FloatingAudioLevelState::reset() {
    // Using the setters lets bindings see the reset; the preview signals only if it held text.
    setLevel(0);
    setRecordingDuration(0);
    setTranscriptionEstimatedDuration(kDefaultTranscriptionEstimate);
    setAppleSpeechVolatilePreview(QString());
}
