# The settings rows every settings page is built from: toggle, picker,
# action, external link and support e-mail, with the parts they share.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/SettingsActionRow.qml
        settings/SettingsClickableRow.qml
        settings/SettingsEmailRow.qml
        settings/SettingsEmailTrailing.qml
        settings/SettingsExternalLinkRow.qml
        settings/SettingsPickerRow.qml
        settings/SettingsRowDescription.qml
        settings/SettingsRowIcon.qml
        settings/SettingsToggleRow.qml)
