#pragma once

#include "audio/levels/AudioLevelMonitor.h"
#include "core/Clock.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The microphone page's ripple of 24 bars: while it is live and on screen it
// holds the shared level monitor and recomputes the bars every 60 ms from the
// level; otherwise it is idle and holds nothing. GUI thread.
class OnboardingWaveformViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the microphone page")
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)
    Q_PROPERTY(QList<qreal> heights READ heights NOTIFY heightsChanged)

public:
    static constexpr int kBarCount = 24;
    static constexpr qreal kMinimumHeight = 4;
    static constexpr qreal kMaximumHeight = 64;
    static constexpr std::chrono::milliseconds kTickInterval{60};

    OnboardingWaveformViewModel(AudioLevelMonitor& monitor, TimerSource& timers, QObject* parent = nullptr);
    ~OnboardingWaveformViewModel() override;

    bool isLive() const { return m_isLive; }
    const QList<qreal>& heights() const { return m_heights; }
    bool isMetering() const { return m_timer != nullptr; }

    void setLive(bool live);
    // The view came on screen or left it.
    Q_INVOKABLE void setOnScreen(bool onScreen);

    // Bar heights for one level at one phase: level × 64 × (0.65 + 0.35 ×
    // sin(phase + 0.55 i)), kept between 4 and 64.
    static QList<qreal> barHeights(float level, double phase);

Q_SIGNALS:
    void isLiveChanged();
    void heightsChanged();

private:
    void startMeter();
    void stopMeter();
    void tick();

    AudioLevelMonitor& m_monitor;
    TimerSource& m_timers;
    bool m_isLive = false;
    bool m_isOnScreen = false;
    QList<qreal> m_heights;
    std::unique_ptr<TimerSource::Timer> m_timer;
    AudioLevelMeterLease m_lease;
    double m_phase = 0;
};
