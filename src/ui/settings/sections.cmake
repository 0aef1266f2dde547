# The General, Transcription, Behavior and Recording sections.
target_sources(ui PRIVATE
    settings/GeneralSettingsViewModel.h settings/GeneralSettingsViewModel.cpp
    settings/TranscriptionSettingsViewModel.h settings/TranscriptionSettingsViewModel.cpp
    settings/BehaviorSettingsViewModel.h settings/BehaviorSettingsViewModel.cpp
    settings/RecordingSettingsViewModel.h settings/RecordingSettingsViewModel.cpp
    settings/SettingsSectionTexts.h)
