#pragma once

// Complete for the meta-object, which returns the type to QML.
#include "ui/hud/VoiceTypingMeterModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Clock;

// What the floating recorder's content reads while a state shows: the
// microphone level, the elapsed recording time, the expected transcription
// time, the transcribing detail and the level meter's own model. The window
// controller keeps the one instance for the whole process and resets it
// whenever the panel hides at once; the meter model is never replaced, so
// its animation carries on when the content is built anew. GUI thread.
// Not final: QML wraps a default-constructible element type.
class FloatingAudioLevelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("kept by the floating recorder's controller")
    Q_PROPERTY(float level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration WRITE setRecordingDuration NOTIFY
                   recordingDurationChanged)
    Q_PROPERTY(double transcriptionEstimatedDuration READ transcriptionEstimatedDuration WRITE
                   setTranscriptionEstimatedDuration NOTIFY transcriptionEstimatedDurationChanged)
    Q_PROPERTY(QString appleSpeechVolatilePreview READ appleSpeechVolatilePreview WRITE setAppleSpeechVolatilePreview
                   NOTIFY appleSpeechVolatilePreviewChanged)
    Q_PROPERTY(VoiceTypingMeterModel* meter READ meter CONSTANT)
public:
    // The estimate a transcription gets when none is valid.
    static constexpr double kDefaultTranscriptionEstimate = 1.4;

    // The meter's frames are timed by `clock`.
    explicit FloatingAudioLevelState(const Clock& clock, QObject* parent = nullptr);

    float level() const { return m_level; }
    void setLevel(float level);
    double recordingDuration() const { return m_recordingDuration; }
    void setRecordingDuration(double seconds);
    double transcriptionEstimatedDuration() const { return m_transcriptionEstimatedDuration; }
    void setTranscriptionEstimatedDuration(double seconds);
    QString appleSpeechVolatilePreview() const { return m_appleSpeechVolatilePreview; }
    void setAppleSpeechVolatilePreview(const QString& text);
    VoiceTypingMeterModel* meter() { return &m_meter; }

    // The published values back to their first ones; the meter stays.
    void reset();

Q_SIGNALS:
    void levelChanged();
    void recordingDurationChanged();
    void transcriptionEstimatedDurationChanged();
    void appleSpeechVolatilePreviewChanged();

private:
    float m_level = 0;
    double m_recordingDuration = 0;
    double m_transcriptionEstimatedDuration = kDefaultTranscriptionEstimate;
    QString m_appleSpeechVolatilePreview;
    VoiceTypingMeterModel m_meter;
};
