# The settings' styled dropdowns: the generic one, the microphone's and the
# searchable language dropdown, with the field, rows and popover they share.
murmur_qml_files(ui_qml
    QML_FILES
        sidebar/DropdownField.qml
        sidebar/DropdownOptionRow.qml
        sidebar/DropdownPopover.qml
        sidebar/LanguageDropdown.qml
        sidebar/LanguagePickerRow.qml
        sidebar/LanguageRow.qml
        sidebar/StyledDropdown.qml
        sidebar/StyledMicrophoneDropdown.qml
        sidebar/StyledMicrophonePickerRow.qml
        sidebar/StyledPickerRow.qml)
