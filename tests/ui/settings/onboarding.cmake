# The first-run welcome: its flow, pages and parts.
target_sources(settings_tests PRIVATE
    OnboardingWaveformViewModelTest.cpp
    OnboardingPagesTest.cpp
    OnboardingViewModelTest.cpp
    OnboardingViewTest.cpp
    OnboardingMicrophoneOnSoundServerTest.cpp)
# The key step on a private X server, with keys posted over XTEST.
target_sources(settings_tests PRIVATE OnboardingFnKeyOnX11Test.cpp)
target_link_libraries(settings_tests PRIVATE PkgConfig::XCB PkgConfig::XCB_KEYBOARD)
