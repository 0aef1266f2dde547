# The Meeting Recording section.
target_sources(settings_tests PRIVATE
    MeetingRecordingSettingsFakes.h
    MeetingRecordingSettingsViewModelTest.cpp
    MeetingRecordingSectionViewTest.cpp)
