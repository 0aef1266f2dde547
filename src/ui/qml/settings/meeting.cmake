# The Meeting Recording section.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/MeetingRecordingSection.qml
        settings/MeetingRecordingPermissionRow.qml
        settings/MeetingRecordingAppRow.qml
        settings/MeetingRecordingAppBlock.qml)
