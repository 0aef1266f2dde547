pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The Translation section.
SettingsSection {
    id: root
    required property TranslationSettingsViewModel viewModel
    objectName: "translationSettingsSection"
}
