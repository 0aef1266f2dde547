#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AudioLevelMonitor;
class MicrophonePermissionCoordinator;
class OnboardingWaveformViewModel;

// The welcome's microphone step: whether the sound server lets us record,
// the waveform that follows the microphone once it does, and the one request
// that may run at a time. One per visit of the step. GUI thread.
class OnboardingMicrophonePageViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the welcome")
    Q_MOC_INCLUDE("ui/onboarding/OnboardingWaveformViewModel.h")
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY stateChanged)
    Q_PROPERTY(bool isDenied READ isDenied NOTIFY stateChanged)
    Q_PROPERTY(bool isRequesting READ isRequesting NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stateChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged)
    // Empty while no link shows.
    Q_PROPERTY(QString linkTitle READ linkTitle NOTIFY stateChanged)
    // Empty while no hint shows.
    Q_PROPERTY(QString hintText READ hintText NOTIFY stateChanged)
    Q_PROPERTY(OnboardingWaveformViewModel* waveform READ waveform CONSTANT)

public:
    struct Services {
        MicrophonePermissionCoordinator& permission;
        AudioLevelMonitor& levels;
        TimerSource& timers;
        std::function<void()> onContinue;
    };

    explicit OnboardingMicrophonePageViewModel(Services services, QObject* parent = nullptr);
    ~OnboardingMicrophonePageViewModel() override;

    bool isAuthorized() const { return m_isAuthorized; }
    bool isDenied() const { return m_isDenied; }
    bool isRequesting() const { return m_isRequesting; }
    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    bool primaryEnabled() const { return !m_isRequesting; }
    QString linkTitle() const;
    QString hintText() const;
    OnboardingWaveformViewModel* waveform() const { return m_waveform.get(); }

    // Continue when granted; read the status again when no server answered
    // (there is no settings pane to open); otherwise ask once.
    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void skip();
    // The application became active: the server may have come or gone.
    Q_INVOKABLE void refreshAuthorization();
    // The step is left: the waveform lets the level monitor go at once.
    void leave();

Q_SIGNALS:
    void stateChanged();

private:
    void applyRequestResult(bool granted);
    void setFlags(bool authorized, bool denied, bool requesting);

    Services m_services;
    std::unique_ptr<OnboardingWaveformViewModel> m_waveform;
    bool m_isAuthorized = false;
    bool m_isDenied = false;
    bool m_isRequesting = false;
};
