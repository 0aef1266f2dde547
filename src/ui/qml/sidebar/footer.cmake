# The sidebar's foot: the feedback button and the update badge with its ring.
qt_target_qml_sources(ui_qml
    QML_FILES
        sidebar/SidebarFeedbackButton.qml
        sidebar/SidebarUpdateBadge.qml
        sidebar/UpdateDownloadRing.qml)
