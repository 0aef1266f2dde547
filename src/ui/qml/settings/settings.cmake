# The settings page: the rows every settings page is built from (toggle,
# picker, action, external link and support e-mail, with the parts they
# share), the section layout, and the sections. Each group of sections lists
# its own views in a file of its own.
murmur_qml_files(ui_qml
    QML_FILES
        settings/SettingsActionRow.qml
        settings/SettingsClickableRow.qml
        settings/SettingsContentView.qml
        settings/SettingsEmailRow.qml
        settings/SettingsEmailTrailing.qml
        settings/SettingsExternalLinkRow.qml
        settings/SettingsPageScroll.qml
        settings/SettingsPickerRow.qml
        settings/SettingsRowDescription.qml
        settings/SettingsRowIcon.qml
        settings/SettingsSection.qml
        settings/SettingsToggleRow.qml)
include(settings/sections.cmake)
include(settings/storage.cmake)
include(settings/categories.cmake)
include(settings/meeting.cmake)
include(settings/textservices.cmake)
include(settings/support.cmake)
