# The General, Transcription, Behavior and Recording sections.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/GeneralSettingsSection.qml
        settings/TranscriptionSettingsSection.qml
        settings/BehaviorSettingsSection.qml
        settings/RecordingSettingsSection.qml)
