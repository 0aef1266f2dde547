# The shortcut recorders: the key-combination button with its two rows, and
# the hold-to-record key's button, and the shortcuts page with its rows.
murmur_qml_files(ui_qml
    QML_FILES
        shortcuts/ModifierKeyRecorderButton.qml
        shortcuts/OptionalShortcutRecorderView.qml
        shortcuts/RecorderPushButton.qml
        shortcuts/ShortcutRecorderButton.qml
        shortcuts/ShortcutRecorderRow.qml
        shortcuts/ShortcutRecorderView.qml
        shortcuts/CopyLastTranscriptionShortcutSection.qml
        shortcuts/CopyLastTranscriptionSummaryRow.qml
        shortcuts/PermissionWarningView.qml
        shortcuts/ShortcutSettingRow.qml
        shortcuts/ShortcutSettingsCard.qml
        shortcuts/ShortcutSummaryRow.qml
        shortcuts/ShortcutsContentView.qml
        shortcuts/ShortcutsDivider.qml)
