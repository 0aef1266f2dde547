# The sidebar's foot: the feedback button with its support copies menu and the update badge with
# its ring.
qt_target_qml_sources(ui_qml
    QML_FILES
        sidebar/SidebarFeedbackButton.qml
        sidebar/SidebarUpdateBadge.qml
        sidebar/SupportCopyMenu.qml
        sidebar/UpdateDownloadRing.qml)
