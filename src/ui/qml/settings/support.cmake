# The Feedback & Support section and the acknowledgements page.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/FeedbackSupportSection.qml
        settings/AcknowledgementsView.qml)
