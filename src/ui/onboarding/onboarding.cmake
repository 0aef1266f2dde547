# The first-run welcome: its flow, the microphone and trigger-key pages and their parts.
target_sources(ui PRIVATE
    onboarding/OnboardingTexts.h
    onboarding/OnboardingWaveformViewModel.h onboarding/OnboardingWaveformViewModel.cpp
    onboarding/OnboardingMicrophonePageViewModel.h onboarding/OnboardingMicrophonePageViewModel.cpp
    onboarding/OnboardingFnKeyPageViewModel.h onboarding/OnboardingFnKeyPageViewModel.cpp
    onboarding/OnboardingViewModel.h onboarding/OnboardingViewModel.cpp
    onboarding/WelcomeOnboarding.h)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE onboarding)
