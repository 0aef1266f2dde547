pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The General section.
SettingsSection {
    id: root
    required property GeneralSettingsViewModel viewModel
    objectName: "generalSettingsSection"
}
