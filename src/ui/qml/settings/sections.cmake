# The General, Transcription, Behavior and Recording sections.
murmur_qml_files(ui_qml
    QML_FILES
        settings/GeneralSettingsSection.qml
        settings/TranscriptionSettingsSection.qml
        settings/BehaviorSettingsSection.qml
        settings/RecordingSettingsSection.qml)
