# The Meeting Recording section.
murmur_qml_files(ui_qml
    QML_FILES
        settings/MeetingRecordingSection.qml
        settings/MeetingRecordingPermissionRow.qml
        settings/MeetingRecordingAppRow.qml
        settings/MeetingRecordingAppBlock.qml)
