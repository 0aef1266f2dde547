#pragma once

#include "core/Clock.h"
#include "voicetyping/AccessibilityManager.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AccessibilityTrust;
class FnKeyMonitor;
class SettingsStore;

// The welcome's hold-to-talk step: waits for the keyboard grant (XInput2 and
// XTEST on the display), switches hold-to-record dictation on once when it
// sees the grant, and lets the keycap follow the trigger key. One per visit
// of the step. GUI thread.
class OnboardingFnKeyPageViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the welcome")
    Q_PROPERTY(bool isGranted READ isGranted NOTIFY stateChanged)
    Q_PROPERTY(bool isKeyPressed READ isKeyPressed NOTIFY isKeyPressedChanged)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY stateChanged)
    // The keycap's label and the key's spoken name: both "Right Control".
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY stateChanged)
    Q_PROPERTY(QString keycapName READ keycapName NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stateChanged)
    // Empty while no link shows.
    Q_PROPERTY(QString linkTitle READ linkTitle NOTIFY stateChanged)
    Q_PROPERTY(QString tryPlaceholder READ tryPlaceholder CONSTANT)

public:
    static constexpr std::chrono::milliseconds kPollInterval{500};

    struct Services {
        SettingsStore& settings;
        TimerSource& timers;
        AccessibilityManager& accessibility;
        FnKeyMonitor& monitor;
        AccessibilityTrust& trust;
        ApplicationBundleInfo bundle;
        bool isReviewMode = false;
        std::function<void()> installFnKeyHandlers;
        // "fnKeyDictationEnabled" was written, for the views that read it.
        std::function<void()> fnKeyDictationSettingChanged;
        std::function<void()> onContinue;
    };

    explicit OnboardingFnKeyPageViewModel(Services services, QObject* parent = nullptr);
    ~OnboardingFnKeyPageViewModel() override;

    bool isGranted() const;
    bool isKeyPressed() const { return m_isKeyPressed; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    QString keyLabel() const;
    QString keycapName() const;
    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    QString linkTitle() const;
    static QString tryPlaceholder();
    bool didEnableFn() const { return m_didEnableFn; }

    // Continue when granted, else ask for the grant and watch for it.
    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void skip();
    // The step is left: the poll ends.
    void leave();

Q_SIGNALS:
    void stateChanged();
    void isKeyPressedChanged();

private:
    void requestAccessibility();
    void enableFnKeyDictation();
    void pollOnce();
    void updateKeyPressed();
    QString keyName() const;

    Services m_services;
    std::unique_ptr<TimerSource::Timer> m_pollTimer;
    bool m_didEnableFn = false;
    bool m_isKeyPressed = false;
    bool m_isLeft = false;
};
