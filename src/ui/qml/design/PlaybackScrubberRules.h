#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The screen reader's playback scrubber's rules as an object the slider binds
// to: each output tells its own change, and only when it changes. The player
// moves the position four times a second; a rules value made anew for each
// position had the slider's bindings read fresh copies and strings off the
// QML heap every time, and its collector run over them in the middle of a
// tick.
class PlaybackScrubberRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY inputsChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY inputsChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY inputsChanged)
    Q_PROPERTY(double upperBound READ upperBound NOTIFY upperBoundChanged)
    Q_PROPERTY(double effectiveStep READ effectiveStep NOTIFY effectiveStepChanged)
    Q_PROPERTY(double displayedValue READ displayedValue NOTIFY displayedValueChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY accessibilityLabelChanged)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityValueChanged)
public:
    explicit PlaybackScrubberRules(QObject* parent = nullptr);

    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    double step() const { return m_step; }
    void setStep(double seconds);

    double upperBound() const { return m_upperBound; }
    double effectiveStep() const { return m_effectiveStep; }
    double displayedValue() const { return m_displayedValue; }
    bool enabled() const { return m_enabled; }
    QString accessibilityLabel() const { return m_accessibilityLabel; }
    QString accessibilityValue() const { return m_accessibilityValue; }
    // Where moving the slider to the value seeks.
    Q_INVOKABLE double seekTarget(double value) const;

Q_SIGNALS:
    void inputsChanged();
    void upperBoundChanged();
    void effectiveStepChanged();
    void displayedValueChanged();
    void enabledChanged();
    void accessibilityLabelChanged();
    void accessibilityValueChanged();

private:
    void setInput(double& input, double seconds);
    void update();

    double m_currentTime = 0;
    double m_duration = 0;
    double m_step = 15;
    double m_upperBound = 0;
    double m_effectiveStep = 0;
    double m_displayedValue = 0;
    bool m_enabled = false;
    QString m_accessibilityLabel;
    QString m_accessibilityValue;
};
