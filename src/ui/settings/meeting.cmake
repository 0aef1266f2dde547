# The Meeting Recording section.
target_sources(ui PRIVATE
    settings/MeetingRecordingSettingsViewModel.h settings/MeetingRecordingSettingsViewModel.cpp)
