# The Meeting Recording section.
target_sources(ui PRIVATE
    settings/MeetingRecordingSettingsTexts.h
    settings/MeetingRecordingSettingsViewModel.h settings/MeetingRecordingSettingsViewModel.cpp)
