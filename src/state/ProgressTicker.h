#pragma once

#include <QObject>
#include <QString>

// The progress of the running transcription and model load, published apart
// from the app-wide state so that a tick re-renders only the views that show
// progress, never the note list. Each setter notifies only on a real change
// (exact comparison). GUI thread.
class ProgressTicker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionProgressChanged)
    Q_PROPERTY(QString estimatedRemainingTime READ estimatedRemainingTime NOTIFY estimatedRemainingTimeChanged)
    Q_PROPERTY(double modelLoadingProgress READ modelLoadingProgress NOTIFY modelLoadingProgressChanged)

public:
    using QObject::QObject;

    // 0 to 1.
    double transcriptionProgress() const { return m_transcriptionProgress; }
    void setTranscriptionProgress(double value);
    // The remaining-time text beside the progress.
    const QString& estimatedRemainingTime() const { return m_estimatedRemainingTime; }
    void setEstimatedRemainingTime(const QString& text);
    // 0 to 1.
    double modelLoadingProgress() const { return m_modelLoadingProgress; }
    void setModelLoadingProgress(double value);

Q_SIGNALS:
    void transcriptionProgressChanged();
    void estimatedRemainingTimeChanged();
    void modelLoadingProgressChanged();

private:
    double m_transcriptionProgress = 0;
    QString m_estimatedRemainingTime;
    double m_modelLoadingProgress = 0;
};

// The remaining-time text: whole seconds (truncated, never negative) as "45s"
// below a minute, else minutes and seconds as "2m 5s". Pure; any thread.
QString formatShortDuration(double seconds);

// The playback position of the note being played, in seconds, published
// apart from the app-wide state for the same reason. GUI thread.
class PlaybackClock final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)

public:
    using QObject::QObject;

    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);

Q_SIGNALS:
    void currentTimeChanged();

private:
    double m_currentTime = 0;
};
