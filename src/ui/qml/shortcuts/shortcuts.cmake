# The shortcut recorders: the key-combination button with its two rows, and
# the hold-to-record key's button.
qt_target_qml_sources(ui_qml
    QML_FILES
        shortcuts/ModifierKeyRecorderButton.qml
        shortcuts/OptionalShortcutRecorderView.qml
        shortcuts/RecorderPushButton.qml
        shortcuts/ShortcutRecorderButton.qml
        shortcuts/ShortcutRecorderRow.qml
        shortcuts/ShortcutRecorderView.qml)
