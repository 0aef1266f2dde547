pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The AI features section; the local language model page shows it.
SettingsSection {
    id: root
    required property AIFeaturesSettingsViewModel viewModel
    objectName: "aiFeaturesSection"
}
