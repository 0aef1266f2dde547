# The first-run welcome's views.
murmur_qml_files(ui_qml
    QML_FILES
        onboarding/OnboardingActions.qml
        onboarding/OnboardingBackground.qml
        onboarding/OnboardingCopy.qml
        onboarding/OnboardingFnKeyPage.qml
        onboarding/OnboardingHintLine.qml
        onboarding/OnboardingKeycap.qml
        onboarding/OnboardingMicrophonePage.qml
        onboarding/OnboardingPalette.qml
        onboarding/OnboardingStage.qml
        onboarding/OnboardingTextButton.qml
        onboarding/OnboardingView.qml
        onboarding/OnboardingWaveform.qml)
