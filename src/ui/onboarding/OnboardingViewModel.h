#pragma once

#include "core/Clock.h"
#include "voicetyping/AccessibilityManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class AudioLevelMonitor;
class FnKeyMonitor;
class MicrophonePermissionCoordinator;
class OnboardingFnKeyPageViewModel;
class OnboardingMicrophonePageViewModel;
class SettingsStore;

// The steps of the welcome, in their order.
enum class OnboardingStep { microphone = 0, fnKey = 1, done = 2 };
inline constexpr int kOnboardingStepCount = 3;
// No step for a value outside 0...2.
std::optional<OnboardingStep> onboardingStepFromRaw(int raw);

// The first-run welcome in the main window: microphone, hold-to-talk key,
// done. It owns the page of the current step (a new one per visit) and writes
// the completion once, when it finishes outside review mode. GUI thread.
class OnboardingViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_MOC_INCLUDE("ui/onboarding/OnboardingMicrophonePageViewModel.h")
    Q_MOC_INCLUDE("ui/onboarding/OnboardingFnKeyPageViewModel.h")
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool isReviewMode READ isReviewMode CONSTANT)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY isFinishedChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY stepChanged)
    // The page of the current step; null on the other steps.
    Q_PROPERTY(OnboardingMicrophonePageViewModel* microphonePage READ microphonePage NOTIFY stepChanged)
    Q_PROPERTY(OnboardingFnKeyPageViewModel* fnKeyPage READ fnKeyPage NOTIFY stepChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString doneSubtitle READ doneSubtitle CONSTANT)
    Q_PROPERTY(QString startTitle READ startTitle CONSTANT)
    Q_PROPERTY(QString backTitle READ backTitle CONSTANT)
    Q_PROPERTY(QString closeTitle READ closeTitle CONSTANT)

public:
    enum Step { Microphone = 0, FnKey = 1, Done = 2 };
    Q_ENUM(Step)

    struct Services {
        SettingsStore& settings;
        TimerSource& timers;
        MicrophonePermissionCoordinator& microphonePermission;
        AudioLevelMonitor& levels;
        AccessibilityManager& accessibility;
        FnKeyMonitor& keyMonitor;
        AccessibilityTrust& trust;
        ApplicationBundleInfo bundle;
        std::function<void()> installFnKeyHandlers;
        // "fnKeyDictationEnabled" was written, for the views that read it.
        std::function<void()> fnKeyDictationSettingChanged;
        // The meeting recording's own completion: its derived switch becomes
        // the stored choice, then its onboarding counts as done.
        std::function<void()> completeMeetingOnboarding;
        // Calls the function each time the application becomes active, for
        // as long as the context lives.
        std::function<void(QObject* context, std::function<void()>)> observeActivation;
    };

    OnboardingViewModel(Services services, bool isReviewMode, std::function<void()> onFinished,
                        QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    int step() const { return static_cast<int>(m_step); }
    OnboardingStep currentStep() const { return m_step; }
    bool isReviewMode() const { return m_isReviewMode; }
    bool isFinished() const { return m_isFinished; }
    bool showsBack() const { return !m_isFinished && m_step == OnboardingStep::fnKey; }
    static int stepCount() { return kOnboardingStepCount; }
    QString stepLabel() const;
    // A page just left stays readable until it is deleted, a turn later, so
    // its view, which goes then too, never reads null.
    OnboardingMicrophonePageViewModel* microphonePage() const;
    OnboardingFnKeyPageViewModel* fnKeyPage() const;
    static QString doneTitle();
    static QString doneSubtitle();
    static QString startTitle();
    static QString backTitle();
    static QString closeTitle();

    Q_INVOKABLE void advance();
    Q_INVOKABLE void goBack();
    // The close button, Escape and Start: writes the completion (outside
    // review mode) and hides the welcome, once.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void stepChanged();
    void isFinishedChanged();

private:
    void moveTo(OnboardingStep step);
    void leaveCurrentPage();
    void makePage();

    Services m_services;
    bool m_isReviewMode;
    std::function<void()> m_onFinished;
    OnboardingStep m_step = OnboardingStep::microphone;
    bool m_isFinished = false;
    std::unique_ptr<OnboardingMicrophonePageViewModel> m_microphonePage;
    std::unique_ptr<OnboardingFnKeyPageViewModel> m_fnKeyPage;
    QPointer<OnboardingMicrophonePageViewModel> m_leftMicrophonePage;
    QPointer<OnboardingFnKeyPageViewModel> m_leftFnKeyPage;
};
