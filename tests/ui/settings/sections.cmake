# The General, Transcription, Behavior and Recording sections.
target_sources(settings_tests PRIVATE
    GeneralSettingsViewModelTest.cpp
    TranscriptionSettingsViewModelTest.cpp
    BehaviorRecordingSettingsTest.cpp
    SettingsSectionsViewTest.cpp)
