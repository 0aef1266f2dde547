# The first-run welcome: its flow, pages and parts.
target_sources(settings_tests PRIVATE
    OnboardingWaveformViewModelTest.cpp
    OnboardingPagesTest.cpp
    OnboardingViewModelTest.cpp
    OnboardingViewTest.cpp
    OnboardingMicrophoneOnSoundServerTest.cpp)
