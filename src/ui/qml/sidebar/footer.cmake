# The sidebar's foot: the feedback button with its support copies menu and the update badge with
# its ring.
murmur_qml_files(ui_qml
    QML_FILES
        sidebar/SidebarFeedbackButton.qml
        sidebar/SidebarUpdateBadge.qml
        sidebar/SupportCopyMenu.qml
        sidebar/UpdateDownloadRing.qml)
