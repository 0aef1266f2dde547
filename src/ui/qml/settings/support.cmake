# The Feedback & Support section and the acknowledgements page.
murmur_qml_files(ui_qml
    QML_FILES
        settings/FeedbackSupportSection.qml
        settings/SupportExportRow.qml
        settings/SupportShareRow.qml
        settings/AcknowledgementsView.qml
        settings/AcknowledgementsHeading.qml
        settings/AcknowledgementsNoticeGroup.qml
        settings/AcknowledgementsNoticeRow.qml
        settings/AcknowledgementsLicenseGroup.qml)
